#!/usr/bin/env bash
# End to end: a fresh install signs in with the maker's account in the browser. The real app under
# Xvfb against the local fake server; "Continue with Halvorn" is pressed with real key events; the
# desktop opener hands the authorize address to a fake browser that follows it to its
# "wendlow://auth?…" redirect and starts a second copy of the app with that link, which hands it to
# the running one. The window must land on the sample trip, and the keyring must hold the token.
#   browser_signin_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png"
e2e_start_server

# The fake browser: what the authorize page redirects to goes to a second copy of the app.
cat >"$work/browser" <<SCRIPT
#!/usr/bin/env bash
location=\$(curl -s -o /dev/null -w '%{redirect_url}' "\$1")
echo "browser: \${location%%\\?*}" >>"$work/browser.log"
"$app" "\$location" >>"$work/second.out" 2>&1
SCRIPT
chmod +x "$work/browser"

BROWSER="$work/browser" WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" \
  >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

wait_for '^content signIn$'
e2e_focus_window
wait_for '^focus signInEmail$'
e2e_key_to_focus signInHalvorn
xdotool key space

wait_for '^content mainView$'
wait_for '^row trip '
wait_logged "$work/server.err" "GET /native/authorize" "the browser did not open the authorize page"
wait_logged "$work/server.err" "POST /native/token" "no code exchange reached the account server"
grep -q "browser: wendlow://auth" "$work/browser.log" || fail "the authorize page did not redirect to the callback"
[ "$(secret-tool lookup service app.halvorn.keyring account keyring)" = "hvk_sample-keyring" ] ||
  fail "the keyring does not hold the account token"
cp "$probe.png" "$artefacts/browser-signed-in.png" 2>/dev/null || fail "no signed-in picture"
echo "signed in through the browser and the hand-off; picture in $artefacts"
exit 0
