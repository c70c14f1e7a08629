#!/usr/bin/env bash
# End to end on a desktop without a compositor: the real app under Xvfb with a window manager that does not
# composite (evilwm) and GNOME's platform and icon theme (XDG_CURRENT_DESKTOP=GNOME). Without a compositor
# the X server shows a window's clear pixels black, so the translucent windows must be their shape alone:
#   1. the feedback offer banner (the QA offer shows it two seconds after launch);
#   2. a kit notice ("Feedback isn't available…", from Help ▸ Send Feedback… in a build without the hub key);
#   3. the same notice after a compositor came and went (a stand-in that holds the compositing manager's
#      selection): it grows by its shadow's room while the selection is held and gives it back after.
# Each picture is the X server's own pixels where the window is (kept under the artefact folder); the run
# fails when more than 1 % of them are pure black (the root window is painted another colour).
#   no_compositor_e2e.sh <wendlow binary> <x11-desktop helper> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 desktop=$2 artefacts=$3
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
command -v evilwm >/dev/null || { echo "evilwm is missing (scripts/install-deps installs it)"; exit 1; }
rm -f "$probe" "$probe.png"
wm_pid="" cm_pid=""
e2e_on_exit() {
  [ -n "$cm_pid" ] && kill "$cm_pid" 2>/dev/null && wait "$cm_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
}

"$desktop" root 6f8aa6 || fail "could not paint the root window"
evilwm -fn fixed >"$work/wm.log" 2>&1 &  # "fixed": the font every X server has built in
wm_pid=$!
"$desktop" wait-wm || fail "evilwm did not start: $(cat "$work/wm.log")"
export XDG_CURRENT_DESKTOP=GNOME WL_API_ORIGIN=http://127.0.0.1:1 WL_ACCOUNT_ORIGIN=http://127.0.0.1:1
export WL_FEEDBACK_ORIGIN=http://127.0.0.1:1

# Waits up to the wait limit for a window to be a given width.
wait_width() {
  local geometry="" end=$((SECONDS + e2e_wait_limit))
  while ((SECONDS < end)); do
    geometry=$(xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/^ *Geometry: //p')
    [ "${geometry%x*}" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$3: the window stayed $geometry, not $2 wide"
}
# Pictures a window and fails on a black box around what it draws. A window not painted yet shows black
# too: the picture is taken again until it passes or the wait limit has passed.
judge() {  # judge <window> <name>
  local line end=$((SECONDS + e2e_wait_limit))
  while :; do
    line=$("$desktop" picture "$1" "$artefacts/$2.png") || fail "no picture of $2"
    read -r _ _ _ w h _ black <<<"$line"
    [ "$black" -le $((w * h / 100)) ] && break
    ((SECONDS < end)) || fail "$2: $black of $((w * h)) pixels are opaque black (see $2.png)"
    sleep 0.2
  done
  echo "$2: ${w}x${h}, $black pure black pixels"
}
click_line() {  # clicks the middle of the rectangle in the first probe line matching a pattern
  local line
  line=$(grep -m1 -E -- "$1" "$probe") || fail "no probe line: $1"
  read -r _ a b c d e _ <<<"$line"
  if [[ "$a" =~ ^-?[0-9]+$ ]]; then x=$a y=$b w=$c h=$d; else x=$b y=$c w=$d h=$e; fi
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

# 1. The offer banner.
printf 'hub_key=%s\n' 0123456789abcdef0123456789abcdef01234567 >"$work/feedback-hub.conf"
WENDLOW_FEEDBACK_HUB_CONF=$work/feedback-hub.conf FEEDBACK_QA_OFFER=1 "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
e2e_find_window '^Wendlow Feedback$'
judge "$window" banner-no-compositor
kill "$app_pid" && wait "$app_pid" 2>/dev/null
app_pid=""

# 2. A kit notice.
WENDLOW_FEEDBACK_HUB_CONF=$work/no-hub-key.conf WL_FEEDBACK_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_for '^menubar Help '
e2e_focus_window
# The window manager may take the first click on a new window for itself: click until the menu opens,
# once the report has stopped moving (the window manager frames the window after it shows) and each
# time after the menu had 15 s to open (a click on a menu that opens late would close it again).
e2e_settled
for _ in 1 2 3 4 5; do
  click_line '^menubar Help '
  for ((end = SECONDS + 15; SECONDS < end; )); do grep -q '^menuitem .* Send Feedback…$' "$probe" && break 2; sleep 0.1; done
done
wait_for '^menuitem .* Send Feedback…$'
click_line '^menuitem .* Send Feedback…$'
e2e_find_window '^Send Feedback$'
notice=$window
judge "$notice" notice-no-compositor

# 3. A compositor comes and goes while the notice is up.
"$desktop" compositor >"$work/compositor.out" 2>&1 &
cm_pid=$!
wait_in "$work/compositor.out" '^owned$'
wait_width "$notice" 544 "with a compositor"
kill "$cm_pid" && wait "$cm_pid" 2>/dev/null
cm_pid=""
wait_width "$notice" 440 "after the compositor left"
judge "$notice" notice-after-compositor-left
echo "no compositor: the banner and the notice are their shapes alone, and follow a compositor that comes and goes"
