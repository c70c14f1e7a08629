#!/usr/bin/env bash
# End to end: the real app under Xvfb against the local fake server, signed in as the sample
# traveler. A real click opens the Ask AI lane, a question is typed with real key events and sent
# with Return; the answer must show with its card, and a real click on the card's trip link must
# open that trip's detail. Saves pictures of the answer and of the trip as artefacts.
#   assistant_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WL_E2E_INSIDE:-}" != 1 ]; then
  # A display of its own (-a: several runs at once) and a D-Bus session with a keyring of its own.
  export WL_E2E_INSIDE=1
  unset WL_IN_KEYRING_SESSION
  exec xvfb-run -a -s "-screen 0 1400x900x24" bash "$here/../../../scripts/with-keyring" bash "$0" "$@"
fi
app=$1 server=$2 artefacts=$3
mkdir -p "$artefacts"
[ "${WL_KEYRING_AVAILABLE:-}" = 1 ] || { echo "no keyring in this environment"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/install-deps installs it)"; exit 1; }
command -v secret-tool >/dev/null || { echo "secret-tool is missing (scripts/install-deps installs it)"; exit 1; }
export QT_QPA_PLATFORM=xcb VQ_UPDATE_OFF=1

work=$(mktemp -d)
server_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
probe="$artefacts/probe.txt"
fail() { echo "FAIL: $*"; [ -f "$probe" ] && cat "$probe"; [ -f "$work/app.err" ] && tail -20 "$work/app.err"; exit 1; }
rm -f "$probe" "$probe.png"
# Waits up to 20 s for a line of the probe report matching a pattern.
wait_for() {
  for _ in $(seq 1 200); do
    grep -qE -- "$1" "$probe" 2>/dev/null && return 0
    [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && fail "the app ended early"
    sleep 0.1
  done
  fail "no probe line matching: $1"
}
click_middle() { xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1; }

"$server" --port 0 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
origin=""
for _ in $(seq 1 100); do
  origin=$(sed -n 's/^fake-server: serving sample data on //p' "$work/server.out")
  [ -n "$origin" ] && break
  sleep 0.1
done
[ -n "$origin" ] || fail "the fake server did not start"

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
grep -q "POST /wendlow/api/assist" "$work/server.err" || fail "no question reached the server"
sleep 0.3  # the picture follows the report within one probe turn
cp "$probe.png" "$artefacts/assistant-answer.png" 2>/dev/null || fail "no window picture"

read -r _ x y w h <<<"$(grep -m1 '^assistCardLink ' "$probe")"
click_middle "$x" "$y" "$w" "$h"
wait_for '^detail tripDetail '
wait_for "^tripTitle $title\$"
sleep 0.3
cp "$probe.png" "$artefacts/assistant-trip.png" 2>/dev/null || fail "no window picture"
echo "asked, answered with a card, and opened trip $trip_id ($title) from it; pictures in $artefacts"
exit 0
