#!/usr/bin/env bash
# End to end: a fresh install signs in with Google. The real app under Xvfb against the local fake
# server, which stands in for Google's authorize page and token endpoint too; "Continue with Google"
# is pressed with a real pointer click; the desktop opener hands the authorize address to a fake
# browser that follows it, through its redirect, to the app's one-shot loopback listener. The app
# trades the code for an identity token, signs in with it, and must land on the sample trip; the
# listener must be closed afterwards.
#   google_signin_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png"
e2e_start_server
client_id=$(sed -n 's/.*WL_GOOGLE_CLIENT_ID=//p' "$work/server.out")
[ -n "$client_id" ] || fail "the fake server printed no Google client id"

# The fake browser: follows the authorize page's redirect to the listener and keeps what it showed.
cat >"$work/browser" <<SCRIPT
#!/usr/bin/env bash
curl -s -L --max-redirs 2 -o "$work/page.html" -w '%{url_effective}\n' "\$1" >>"$work/browser.log" 2>&1
SCRIPT
chmod +x "$work/browser"

BROWSER="$work/browser" WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_GOOGLE_ORIGIN=$origin \
  WL_GOOGLE_CLIENT_ID=$client_id WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

wait_for '^content signIn$'
e2e_focus_window
# The Google button shows once the app API's provider list has arrived.
wait_for '^button signInGoogle [0-9-]+ [0-9-]+ [0-9]+ [0-9]+$'
read -r x y w h < <(sed -n 's/^button signInGoogle \([0-9-]*\) \([0-9-]*\) \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p' "$probe" | head -1)
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1

wait_for '^content mainView$'
wait_for '^row trip '
wait_logged "$work/server.err" "GET /o/oauth2/v2/auth" "the browser did not open Google's authorize page"
wait_logged "$work/server.err" "POST /token" "no code exchange reached the token endpoint"
wait_logged "$work/server.err" "POST /wendlow/api/v1/auth/sso" "the identity token did not reach auth/sso"
listener=$(grep -o 'http://127.0.0.1:[0-9]*/oauth2redirect' "$work/browser.log" | head -1)
[ -n "$listener" ] || fail "the authorize page did not redirect to the loopback listener"
grep -q "You can close this tab" "$work/page.html" || fail "the listener did not answer the browser"
code=$(curl -s -o /dev/null -w '%{http_code}' "$listener?state=x&code=y")
[ "$code" = 000 ] || fail "the listener still answers after the sign-in ($code)"
cp "$probe.png" "$artefacts/google-signed-in.png" 2>/dev/null || fail "no signed-in picture"
echo "signed in with Google through the loopback listener; picture in $artefacts"
exit 0
