#!/usr/bin/env bash
# End to end: a magic link the server refuses is told on the sign-in form. The real app under Xvfb against the
# local fake server, which takes only one magic-link token, once. A second launch hands the app a link with
# another token; the app asks "Sign in as …?" in its own dialog, "Sign In" is clicked with the pointer, the server
# refuses the link (401), and the refusal's sentence must show on the sign-in form, wholly inside the window.
# Keeps the pictures of the question and of the refusal.
#   magic_link_refused_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
sentence="That sign-in link expired or was already used. Request a new code."
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png" "$probe.dialog.png"
e2e_start_server --magic-token "the-only-good-token"

WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_for '^content signIn$'
e2e_focus_window
wait_for '^focus signInEmail$'

# "x y w h" of the probe line starting with the given words.
where() { sed -n "s/^$1 \\(-\\?[0-9]*\\) \\(-\\?[0-9]*\\) \\([0-9]*\\) \\([0-9]*\\).*/\\1 \\2 \\3 \\4/p" "$probe" | head -1; }

# The link, as a mail program or a browser opens it: a second launch hands it to the running app.
"$app" "wendlow://app/auth/magic?email=pat%40example.com&t=spent-or-unknown" >/dev/null 2>&1 </dev/null
wait_for '^dialog Sign in as pat@example.com\?$'
wait_for '^dialogButton .* Sign In$'
cp "$probe.dialog.png" "$artefacts/magic-link-question.png" 2>/dev/null || fail "no picture of the question"
read -r x y w h < <(sed -n 's/^dialogButton \(-\?[0-9]*\) \(-\?[0-9]*\) \([0-9]*\) \([0-9]*\) Sign In$/\1 \2 \3 \4/p' "$probe")
[ -n "${h:-}" ] || fail "the question shows no Sign In button"
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
wait_in "$work/server.err" "POST /wendlow/api/v1/auth/magic"
wait_for "^errorText $sentence\$"
wait_for '^shown signInError '
grep -q '^dialog ' "$probe" && fail "the question is still up"
grep -q '^content signIn$' "$probe" || fail "the window left the sign-in form"
e2e_settled
read -r wx wy ww wh < <(where window)
read -r x y w h < <(where "shown signInError")
((x >= wx && y >= wy && x + w <= wx + ww && y + h <= wy + wh)) ||
  fail "the refusal ($x,$y ${w}x$h) reaches outside the window ($wx,$wy ${ww}x$wh)"
cp "$probe.png" "$artefacts/magic-link-refused.png" 2>/dev/null || fail "no picture of the refusal"
echo "a refused magic link is told on the sign-in form, inside the window; pictures in $artefacts"
exit 0
