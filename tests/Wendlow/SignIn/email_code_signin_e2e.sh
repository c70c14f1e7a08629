#!/usr/bin/env bash
# End to end: a fresh install signs in with an e-mailed code. The real app under Xvfb against the
# local fake server, no session stored; the address and the code are typed with real key events,
# the sixth digit submits, and the window must land on the sample trip. Saves the sign-in window's
# and the code stage's pictures as artefacts.
#   email_code_signin_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WL_E2E_INSIDE:-}" != 1 ]; then
  export WL_E2E_INSIDE=1
  unset WL_IN_KEYRING_SESSION
  exec xvfb-run -a -s "-screen 0 1400x900x24" bash "$here/../../../scripts/with-keyring" bash "$0" "$@"
fi
app=$1 server=$2 artefacts=$3
mkdir -p "$artefacts"
[ "${WL_KEYRING_AVAILABLE:-}" = 1 ] || { echo "no keyring in this environment"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/install-deps installs it)"; exit 1; }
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
rm -f "$probe" "$probe.png"
fail() { echo "FAIL: $*"; [ -f "$probe" ] && cat "$probe"; [ -f "$work/app.err" ] && tail -20 "$work/app.err"; exit 1; }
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

WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

wait_for '^content signIn$'
# No window manager runs on this display: give the window the keyboard focus the way one would.
wid=$(xdotool search --sync --onlyvisible --pid "$app_pid" | head -1)
[ -n "$wid" ] || fail "no window of the app"
xdotool windowfocus --sync "$wid" || fail "could not focus the window"
wait_for '^focus signInEmail$'
sleep 0.3
cp "$probe.png" "$artefacts/signin-layout-d.png" 2>/dev/null || fail "no window picture"

# The address, then Tab past the password and the (disabled) Sign in button to the code link.
xdotool type --delay 20 "traveler@example.com"
xdotool key Tab
wait_for '^focus signInPassword$'
xdotool key Tab
wait_for '^focus signInCodeLink$'
xdotool key space
wait_for '^focus signInCode$'
grep -q "POST /wendlow/api/v1/auth/code" "$work/server.err" || fail "no code request reached the server"
sleep 0.3
cp "$probe.png" "$artefacts/signin-code-stage.png" 2>/dev/null || fail "no code-stage picture"

xdotool type --delay 40 "123456"
wait_for '^content mainView$'
wait_for '^row trip '
grep -q "POST /wendlow/api/v1/auth/verify" "$work/server.err" || fail "no verify request reached the server"
sleep 0.3
cp "$probe.png" "$artefacts/signed-in.png" 2>/dev/null || fail "no signed-in picture"
echo "signed in by e-mailed code; pictures in $artefacts"
exit 0
