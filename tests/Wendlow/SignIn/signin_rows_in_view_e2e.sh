#!/usr/bin/env bash
# End to end: what the sign-in window shows after an action lies inside the window with 12 px to spare under it,
# at the default size and without scrolling, and no button moves when it appears. The real app under Xvfb against
# the local fake server, which refuses every password and offers Google. A wrong password is typed and sent with
# real key events: the refusal sentence must lie wholly inside the window. Then "Continue with Halvorn" is clicked
# with a browser that never comes back: the browser-wait row and its "Cancel" must lie inside the window, and
# Cancel ends the wait. Keeps the pictures.
#   signin_rows_in_view_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png"
e2e_start_server --refuse-passwords
client_id=$(sed -n 's/.*WL_GOOGLE_CLIENT_ID=//p' "$work/server.out")
[ -n "$client_id" ] || fail "the fake server printed no Google client id"

# A browser that opens nothing: the sign-in waits for it.
printf '#!/usr/bin/env bash\necho "$1" >>"%s/browser.log"\n' "$work" >"$work/browser"
chmod +x "$work/browser"

BROWSER="$work/browser" WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_GOOGLE_ORIGIN=$origin \
  WL_GOOGLE_CLIENT_ID=$client_id WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

wait_for '^content signIn$'
e2e_focus_window
wait_for '^focus signInEmail$'
# Layout D with Google offered: the provider list has arrived.
wait_for '^button signInGoogle '

# "x y w h" of the probe line starting with the given words.
where() { sed -n "s/^$1 \\(-\\?[0-9]*\\) \\(-\\?[0-9]*\\) \\([0-9]*\\) \\([0-9]*\\).*/\\1 \\2 \\3 \\4/p" "$probe" | head -1; }
# Fails unless the probe's rectangle named by the given words lies wholly inside the window's, with the page's
# margin of 12 px under it.
inside_window() {
  local wx wy ww wh x y w h
  read -r wx wy ww wh < <(where window)
  read -r x y w h < <(where "$1") || true
  [ -n "${h:-}" ] || fail "the probe shows no $1"
  echo "$1 at $x,$y ${w}x$h in the window at $wx,$wy ${ww}x$wh"
  ((x >= wx && y >= wy && x + w <= wx + ww && y + h + 12 <= wy + wh)) ||
    fail "$1 ($x,$y ${w}x$h) reaches outside the window ($wx,$wy ${ww}x$wh) or into its 12 px under the page"
}
# "name x y w h" of each button of the page (not those of the rows), one a line.
buttons() {
  sed -n 's/^button \(signIn[A-Za-z]*\) \(-\?[0-9]* -\?[0-9]* [0-9]* [0-9]*\).*/\1 \2/p' "$probe" |
    grep -v -e '^signInBrowserCancel ' -e '^signInResend ' | sort
}
# Fails when a button the page showed before lies elsewhere now.
controls_stayed() {
  local now moved
  now=$(buttons)
  moved=$(comm -23 <(echo "$controls") <(echo "$now"))
  [ -z "$moved" ] || fail "buttons moved when $1 appeared: $(echo "$moved" | tr '\n' ';') now $(echo "$now" | tr '\n' ';')"
  echo "no button moved when $1 appeared"
}
read -r _ _ ww wh < <(where window)
[ "$ww $wh" = "1120 720" ] || fail "the window is ${ww}x$wh, not at its default 1120x720"

e2e_settled
controls=$(buttons)
[ "$(echo "$controls" | wc -l)" -ge 6 ] || fail "the probe shows too few buttons: $controls"

xdotool type --delay 20 "traveler@example.com"
wait_for '^field signInEmail .* chars=20$'
xdotool key Tab
wait_for '^focus signInPassword$'
xdotool type --delay 20 "not-my-password"
wait_for '^field signInPassword .* chars=15$'
xdotool key Return
wait_for '^shown signInError '
wait_logged "$work/server.err" "POST /wendlow/api/v1/auth/password" "no password sign-in reached the server"
e2e_settled
inside_window "shown signInError"
controls_stayed "the refusal sentence"
cp "$probe.png" "$artefacts/signin-wrong-password.png" 2>/dev/null || fail "no wrong-password picture"

read -r x y w h < <(where "button signInHalvorn")
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
wait_for '^shown signInBrowserWait '
wait_for '^button signInBrowserCancel '
e2e_settled
inside_window "shown signInBrowserWait"
inside_window "button signInBrowserCancel"
controls_stayed "the browser-wait row"
cp "$probe.png" "$artefacts/signin-browser-wait.png" 2>/dev/null || fail "no browser-wait picture"
read -r x y w h < <(where "button signInBrowserCancel")
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
wait_until "Cancel did not end the browser wait" e2e_lacks '^shown signInBrowserWait ' "$probe"
echo "the refusal sentence and the browser-wait row lie in the 1120x720 window; pictures in $artefacts"
exit 0
