#!/usr/bin/env bash
# End to end: a fresh install signs in with an e-mailed code. The real app under Xvfb against the
# local fake server, no session stored; the address and the code are typed with real key events,
# the sixth digit submits, and the window must land on the sample trip. Saves the sign-in window's
# and the code stage's pictures as artefacts.
#   email_code_signin_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png"
e2e_start_server

WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

wait_for '^content signIn$'
# No window manager runs on this display: give the window the keyboard focus the way one would.
e2e_focus_window
wait_for '^focus signInEmail$'
cp "$probe.png" "$artefacts/signin-layout-d.png" 2>/dev/null || fail "no window picture"

# The address, then Tab past the password and the (disabled) Sign in button to the code link.
xdotool type --delay 20 "traveler@example.com"
wait_for '^field signInEmail .* chars=20$'
xdotool key Tab
wait_for '^focus signInPassword$'
xdotool key Tab
wait_for '^focus signInCodeLink$'
xdotool key space
wait_for '^focus signInCode$'
wait_logged "$work/server.err" "POST /wendlow/api/v1/auth/code" "no code request reached the server"
cp "$probe.png" "$artefacts/signin-code-stage.png" 2>/dev/null || fail "no code-stage picture"

xdotool type --delay 40 "123456"
wait_for '^content mainView$'
wait_for '^row trip '
wait_logged "$work/server.err" "POST /wendlow/api/v1/auth/verify" "no verify request reached the server"
cp "$probe.png" "$artefacts/signed-in.png" 2>/dev/null || fail "no signed-in picture"
echo "signed in by e-mailed code; pictures in $artefacts"
exit 0
