#!/usr/bin/env bash
# End to end: the real app under Xvfb against the local fake server, signed in as the sample
# traveler through a session item in a private keyring. The sidebar must list the sample trip; a
# real mouse click on its row must open its detail. Saves the window's picture as an artefact and
# checks where things are, not how they look.
#   main_window_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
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
fail() { echo "FAIL: $*"; [ -f "$probe" ] && cat "$probe"; [ -f "$work/app.err" ] && tail -20 "$work/app.err"; exit 1; }

# Waits up to 20 s for a line of the probe report matching a pattern.
probe="$artefacts/probe.txt"
rm -f "$probe" "$probe.png"
wait_for() {
  for _ in $(seq 1 200); do
    grep -qE -- "$1" "$probe" 2>/dev/null && return 0
    [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && fail "the app ended early"
    sleep 0.1
  done
  fail "no probe line matching: $1"
}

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

# The launch refresh fills the sidebar with the sample trip.
wait_for '^row trip '
row=$(grep -m1 '^row trip ' "$probe")
read -r _ _ trip_id x y w h title <<<"$row"
[ "$(grep -c "GET /wendlow/api/v1/me/trips" "$work/server.err")" -ge 1 ] || fail "no trips request reached the server"

# A real click on the row opens the trip.
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for '^detail tripDetail '
wait_for "^tripTitle $title\$"
wait_for '^daySections [1-9]'
sleep 0.3  # the picture follows the report within one probe turn
cp "$probe.png" "$artefacts/main-window-trip.png" 2>/dev/null || fail "no window picture"

read -r _ wx wy ww wh <<<"$(grep -m1 '^window ' "$probe")"
read -r _ _ dx dy dw dh <<<"$(grep -m1 '^detail ' "$probe")"
[ "$ww" -ge 880 ] && [ "$wh" -ge 560 ] || fail "window ${ww}x${wh} is smaller than its minimum"
[ "$w" -ge 200 ] && [ "$w" -le 380 ] || fail "sidebar row ${w} wide"
[ "$dx" -ge $((x + w)) ] || fail "the detail ($dx) overlaps the sidebar (ends at $((x + w)))"
[ $((dx + dw)) -le $((wx + ww)) ] && [ $((dy + dh)) -le $((wy + wh)) ] || fail "the detail leaves the window"
[ "$dw" -ge 400 ] || fail "the detail is only $dw wide"
echo "trip $trip_id ($title) opened; window ${ww}x${wh}; picture in $artefacts/main-window-trip.png"
exit 0
