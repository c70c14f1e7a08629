#!/usr/bin/env bash
# End to end: the real app under Xvfb against the local fake server, signed in as the sample
# traveler through a session item in a private keyring. The sidebar must list the sample trip; a
# real mouse click on its row must open its detail. Saves the window's picture as an artefact and
# checks where things are, not how they look. With "midnight", the app starts in the dark appearance
# (as chosen in Settings before) and the opened trip's title must be in the dark appearance's ink.
#   main_window_e2e.sh <wendlow binary> <fake-server binary> <artefact folder> [daylight|midnight]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3 theme=${4:-daylight}
case "$theme" in
  daylight) ink='#2b2b2b' ;;
  midnight) ink='#f0e8d5' ;;
  *) echo "unknown appearance $theme"; exit 2 ;;
esac
probe="$artefacts/probe-$theme.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png"
e2e_start_server
mkdir -p "$XDG_CONFIG_HOME/Wendlow"
printf '{"themeSetting":"%s"}' "$theme" >"$XDG_CONFIG_HOME/Wendlow/standard.json"

printf '%s' '{"token":"fake-session-token","email":"traveler@example.com","account":"acc-sample"}' |
  secret-tool store --label="Wendlow session" service com.halvornstudios.wendlow account session ||
  fail "could not store the session"

WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

# The launch refresh fills the sidebar with the sample trip.
wait_for '^row trip '
row=$(grep -m1 '^row trip ' "$probe")
read -r _ _ trip_id x y w h title <<<"$row"
wait_logged "$work/server.err" "GET /wendlow/api/v1/me/trips" "no trips request reached the server"

# A real click on the row opens the trip.
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for '^detail tripDetail '
wait_for "^tripTitle $title\$"
wait_for '^daySections [1-9]'
wait_for "^tripTitleInk $ink\$"
picture="$artefacts/main-window-trip-$theme.png"
cp "$probe.png" "$picture" 2>/dev/null || fail "no window picture"

read -r _ wx wy ww wh <<<"$(grep -m1 '^window ' "$probe")"
read -r _ _ dx dy dw dh <<<"$(grep -m1 '^detail ' "$probe")"
[ "$ww" -ge 880 ] && [ "$wh" -ge 560 ] || fail "window ${ww}x${wh} is smaller than its minimum"
[ "$w" -ge 200 ] && [ "$w" -le 380 ] || fail "sidebar row ${w} wide"
[ "$dx" -ge $((x + w)) ] || fail "the detail ($dx) overlaps the sidebar (ends at $((x + w)))"
[ $((dx + dw)) -le $((wx + ww)) ] && [ $((dy + dh)) -le $((wy + wh)) ] || fail "the detail leaves the window"
[ "$dw" -ge 400 ] || fail "the detail is only $dw wide"
echo "trip $trip_id ($title) opened; window ${ww}x${wh}; $theme; picture in $picture"
exit 0
