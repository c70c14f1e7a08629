#!/usr/bin/env bash
# End to end: the real app under Xvfb against the local fake server, signed in as the sample
# traveler. A real click opens the Ask AI lane, a question is typed with real key events and sent
# with Return; the answer must show with its card, and a real click on the card's trip link must
# open that trip's detail. Saves pictures of the answer and of the trip as artefacts.
#   assistant_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png"
click_middle() { xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1; }
e2e_start_server

printf '%s' '{"token":"fake-session-token","email":"traveler@example.com","account":"acc-sample"}' |
  secret-tool store --label="Wendlow session" service com.halvornstudios.wendlow account session ||
  fail "could not store the session"

WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

wait_for '^row trip '
read -r _ _ trip_id _ _ _ _ title <<<"$(grep -m1 '^row trip ' "$probe")"
wait_for '^row lane ask '
read -r _ _ _ x y w h _ <<<"$(grep -m1 '^row lane ask ' "$probe")"
click_middle "$x" "$y" "$w" "$h"
wait_for '^detail assistantDetail '
wait_for '^assistComposer '
read -r _ x y w h <<<"$(grep -m1 '^assistComposer ' "$probe")"
click_middle "$x" "$y" "$w" "$h"
xdotool type --delay 20 "What's my next trip?"
xdotool key Return
wait_for '^assistBubbles 2$'
wait_for '^assistCardLink '
wait_logged "$work/server.err" "POST /wendlow/api/assist" "no question reached the server"
cp "$probe.png" "$artefacts/assistant-answer.png" 2>/dev/null || fail "no window picture"

read -r _ x y w h <<<"$(grep -m1 '^assistCardLink ' "$probe")"
click_middle "$x" "$y" "$w" "$h"
wait_for '^detail tripDetail '
wait_for "^tripTitle $title\$"
cp "$probe.png" "$artefacts/assistant-trip.png" 2>/dev/null || fail "no window picture"
echo "asked, answered with a card, and opened trip $trip_id ($title) from it; pictures in $artefacts"
exit 0
