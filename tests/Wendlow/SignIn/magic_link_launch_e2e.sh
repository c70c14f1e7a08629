#!/usr/bin/env bash
# End to end: a magic link that starts the app. The real app under Xvfb, with a window manager (evilwm) or with
# none, against the local fake server, which takes one magic-link token, once. The link is the app's argument, as
# the desktop's link handler passes it, on a cold launch: the question "Sign in as …?" must come over the main
# window as the active window, on top of it; Return cancels it and signs nobody in. The same link again (a second
# launch hands it to the running app) asks again, active and on top, and a click on "Sign In" signs in.
# Keeps the picture of the question.
#   magic_link_launch_e2e.sh <wendlow binary> <fake-server binary> <artefact folder> wm|bare
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3 desktop=$4
probe="$artefacts/probe-$desktop.txt"
link="wendlow://app/auth/magic?email=pat%40example.com&t=the-good-token"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png" "$probe.dialog.png"
wm_pid=""
e2e_on_exit() { [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null; }
e2e_start_server --magic-token "the-good-token"
export XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
log=$work/cache/Wendlow/diaglog.txt

if [ "$desktop" = wm ]; then
  command -v evilwm >/dev/null || { echo "evilwm is missing (scripts/install-deps installs it)"; exit 1; }
  evilwm -fn fixed >"$work/wm.log" 2>&1 &  # "fixed": the font every X server has built in
  wm_pid=$!
  wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_until "evilwm did not start" wm_up
fi

# Runs a check until it holds, up to the wait limit (each try runs several X clients: the time counts, not the
# tries).
until_true() {  # until_true <what> <command…>
  local what=$1 end=$((SECONDS + e2e_wait_limit))
  shift
  while ((SECONDS < end)); do
    "$@" && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the app ended early"
    sleep 0.1
  done
  fail "$what ($(describe))"
}
question_id() { xdotool search --onlyvisible --name '^Sign in as ' 2>/dev/null | head -1; }
main_id() { xdotool search --onlyvisible --name '^Wendlow$' 2>/dev/null | head -1; }
# The window that has the keyboard: the window manager's active window, or with none the X input focus.
active_id() {
  if [ "$desktop" = wm ]; then xdotool getactivewindow 2>/dev/null; else xdotool getwindowfocus 2>/dev/null; fi
}
# The top-level windows from the bottom up, as decimal ids: the window manager's stacking list of its clients, or
# with none the root window's children (xwininfo lists them from the top down).
stacking() {
  if [ "$desktop" = wm ]; then
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^.*# //' | tr ',' '\n'
  else
    xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | tac
  fi | while read -r id; do [ -n "$id" ] && printf '%d\n' "$id"; done
}
# The question has the keyboard and lies above the main window.
question_on_top() {
  local q m order
  q=$(question_id) m=$(main_id)
  [ -n "$q" ] && [ -n "$m" ] || return 1
  [ "$(active_id)" = "$q" ] || return 1
  order=$(stacking | grep -nxE "$q|$m" | tail -1)
  [ "${order#*:}" = "$q" ]
}
describe() {
  echo "question $(question_id), main $(main_id), active $(active_id); $(centring); bottom to top:" $(stacking)
}
# The middle of a window across, on the screen.
middle_x() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  [ -n "${WIDTH:-}" ] && echo $((X + WIDTH / 2))
}
# The question is centred across its main window, within 3 px (the window manager's border).
question_centred() {
  local q m
  q=$(middle_x "$(question_id)") m=$(middle_x "$(main_id)")
  [ -n "$q" ] && [ -n "$m" ] && ((q - m <= 3 && m - q <= 3))
}
centring() { echo "question's middle at $(middle_x "$(question_id)"), main window's at $(middle_x "$(main_id)")"; }

# 1. The cold launch with the link.
WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" "$link" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_for '^content signIn$'
wait_for '^dialog Sign in as pat@example.com\?$'
wait_for '^dialogButton .* Sign In$'
# The launch has settled (it brings its window forward first): the question is still the one on top.
wait_in "$work/state/Wendlow/launches.log" 'person='
until_true "the question is not the active window on top of the main window" question_on_top
# (The probe saves the pictures before the report that tells of them.)
cp "$probe.dialog.png" "$artefacts/magic-link-launch-$desktop.png" 2>/dev/null || fail "no picture of the question"
# The window manager names the question by its plain words: no direction isolates or break chances in its title.
title=$(LC_ALL=C.UTF-8 xprop -id "$(question_id)" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
[ "$title" = "Sign in as pat@example.com?" ] || fail "the question's window title reads '$title'"
# Centred on the main window where the window manager placed it, and it goes along when the window is moved.
question_centred || fail "the question is not centred on its window after the launch ($(centring))"
xdotool windowmove "$(main_id)" 40 30
until_true "the question stayed behind when its window moved" question_centred

# Return cancels the question: nothing is sent, nobody is signed in.
xdotool key Return
wait_in "$log" 'magic link declined'
until_true "the question is still up after Return" bash -c "! grep -q '^dialog ' '$probe'"
grep -q 'auth/magic' "$work/server.err" && fail "Return sent the link to the server"
grep -q '^content signIn$' "$probe" || fail "the window left the sign-in form after Return"

# 2. The link again, handed over by a second launch: asked again on top, and "Sign In" clicked signs in.
"$app" "$link" >/dev/null 2>&1 </dev/null
wait_for '^dialog Sign in as pat@example.com\?$'
wait_for '^dialogButton .* Sign In$'
until_true "the second question is not the active window on top of the main window" question_on_top
read -r x y w h < <(sed -n 's/^dialogButton \(-\?[0-9]*\) \(-\?[0-9]*\) \([0-9]*\) \([0-9]*\) Sign In$/\1 \2 \3 \4/p' "$probe")
[ -n "${h:-}" ] || fail "the question shows no Sign In button"
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
wait_in "$work/server.err" "POST /wendlow/api/v1/auth/magic"
wait_for '^content mainView$'
echo "a magic link that starts the app asks on top, as the active window ($desktop); picture in $artefacts"
exit 0
