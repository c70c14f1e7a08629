#!/usr/bin/env bash
# End to end: a fresh install signs in with a passkey. The real app (a test build, which carries the
# software authenticator) under Xvfb against the local fake server; the two share a P-256 key pair
# made for this run. "Sign in with a passkey" is clicked with the mouse; the fake account server
# checks the assertion's signature, and the window must land on the sample trip with the keyring
# holding the account token.
#   passkey_signin_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png" "$artefacts"/passkey-*.png
command -v openssl >/dev/null || fail "openssl is missing (scripts/install-deps installs it)"

openssl ecparam -name prime256v1 -genkey -noout -out "$work/passkey.pem" 2>/dev/null || fail "no key pair"
openssl ec -in "$work/passkey.pem" -pubout -out "$work/passkey.pub.pem" 2>/dev/null || fail "no public key"
e2e_start_server --passkey-public-key "$work/passkey.pub.pem"

WL_TEST_PASSKEY_KEY="$work/passkey.pem" WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" \
  >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

wait_for '^content signIn$'
e2e_focus_window
wait_for '^button signInPasskey '
cp "$probe.png" "$artefacts/passkey-signin-window.png" 2>/dev/null || fail "no sign-in picture"

# The middle of the button, in screen coordinates: "button signInPasskey x y w h".
read -r x y w h _ < <(sed -n 's/^button signInPasskey //p' "$probe" | head -1)
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1

wait_for '^content mainView$'
wait_for '^row trip '
wait_logged "$work/server.err" "POST /native/passkey/options" "no passkey options were asked for"
wait_logged "$work/server.err" "POST /native/passkey/token" "no assertion reached the account server"
[ "$(secret-tool lookup service app.halvorn.keyring account keyring)" = "hvk_sample-keyring" ] ||
  fail "the keyring does not hold the account token"
cp "$probe.png" "$artefacts/passkey-signed-in.png" 2>/dev/null || fail "no signed-in picture"
echo "signed in with a passkey; pictures in $artefacts"
exit 0
