#!/usr/bin/env bash
# End to end on a short screen: the real app under an Xvfb screen of the given size at the given QT_SCALE_FACTOR,
# with a window manager that frames windows (evilwm) and the accessibility bus of its D-Bus session running with
# Qt's bridge on. "Send Feedback…" is opened from the Help menu with real clicks; the composer window and its Send
# button are then read over that bus with pyatspi, as a screen reader reads them: Send must lie wholly inside the
# window, and the window wholly on the screen. Keeps the composer's picture.
#   feedback_small_screen_e2e.sh <wendlow binary> <fake-feedback-server binary> <x11-desktop helper>
#                                <artefact folder> <width>x<height> <scale>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
screen=$5 scale=$6
export WL_E2E_SCREEN=${screen}x24
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 desktop=$3 artefacts=$4/$screen-$scale
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
export FEEDBACK_QA_MUTE=1
rm -f "$probe" "$probe.png" "$artefacts/composer.txt"
command -v evilwm >/dev/null || { echo "evilwm is missing (scripts/install-deps installs it)"; exit 1; }
wm_pid=""
e2e_on_exit() { [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null; }
e2e_start_a11y_bus
evilwm -fn fixed >"$work/wm.log" 2>&1 &  # "fixed": the font every X server has built in
wm_pid=$!
"$desktop" wait-wm || fail "evilwm did not start: $(cat "$work/wm.log")"

# Clicks the middle of the rectangle (logical pixels) in the first probe line matching a pattern, in the X
# server's pixels.
click_line() {
  local line x y w h a b c d e
  line=$(grep -m1 -E -- "$1" "$probe") || fail "no probe line: $1"
  read -r _ a b c d e _ <<<"$line"
  if [[ "$a" =~ ^-?[0-9]+$ ]]; then x=$a y=$b w=$c h=$d; else x=$b y=$c w=$d h=$e; fi
  read -r x y < <(awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" -v s="$scale" \
    'BEGIN { printf "%d %d\n", (x + w / 2) * s, (y + h / 2) * s }')
  xdotool mousemove --sync "$x" "$y" click 1
}

e2e_launch_server "fake-feedback-server: serving on" "$server"
printf 'hub_key=%s\n' 0123456789abcdef0123456789abcdef01234567 >"$work/feedback-hub.conf"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_SCALE_FACTOR=$scale WL_FEEDBACK_ORIGIN=$origin \
  WENDLOW_FEEDBACK_HUB_CONF=$work/feedback-hub.conf WL_API_ORIGIN=http://127.0.0.1:1 \
  WL_ACCOUNT_ORIGIN=http://127.0.0.1:1 WL_FEEDBACK_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

wait_for '^menubar Help '
e2e_focus_window
e2e_settled  # the main window cut to the frame it wears, its menu bar where it stays
click_line '^menubar Help '
wait_for '^menuitem .* Send Feedback…$'
click_line '^menuitem .* Send Feedback…$'
wait_for '^composer .* Send Feedback$'
wait_for '^attach 1 1$'  # the window snapshot is there: the form at its tallest
e2e_settled

# The composer's frame and its Send button as the bridge gives them (screen coordinates), once both are there.
timeout $((e2e_wait_limit * 2)) /usr/bin/python3 - "$app_pid" >"$artefacts/composer.txt" 2>"$work/reader.err" <<'PY'
import sys
import pyatspi
from atspi_tree import find, read_until

pid = int(sys.argv[1])

def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return "%d %d %d %d" % (e.x, e.y, e.width, e.height)

def composer(app):
    window = find(app, lambda n: n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)
                  and n.name == "Send Feedback")
    send = find(window, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Send") if window else None
    return (window, send) if send is not None else None

found = read_until(pid, composer)
if found:
    print("window " + extents(found[0]))
    print("send " + extents(found[1]))
PY
cat "$artefacts/composer.txt"
cp "$probe.png" "$artefacts/composer.png" 2>/dev/null || fail "no composer picture"
read -r _ wx wy ww wh < <(grep -m1 '^window ' "$artefacts/composer.txt") ||
  fail "the composer window was not read over the accessibility bus: $(tail -5 "$work/reader.err")"
read -r _ sx sy sw sh < <(grep -m1 '^send ' "$artefacts/composer.txt") ||
  fail "no Send button was read over the accessibility bus: $(tail -5 "$work/reader.err")"
((sw > 0 && sh > 0)) || fail "Send has no extent ($sw x $sh)"
((sx >= wx && sy >= wy && sx + sw <= wx + ww && sy + sh <= wy + wh)) ||
  fail "Send ($sw x $sh at $sx,$sy) reaches outside the composer window ($ww x $wh at $wx,$wy)"
# The bridge's coordinates are the app's logical pixels or the screen's: the window lies on the screen in either.
read -r screen_w screen_h <<<"${screen/x/ }"
((wx >= 0 && wy >= 0 && wx + ww <= screen_w && wy + wh <= screen_h)) ||
  fail "the composer window ($ww x $wh at $wx,$wy) reaches past the $screen screen"
echo "the composer's Send ($sw x $sh at $sx,$sy) lies in its window ($ww x $wh at $wx,$wy) on $screen at $scale"
exit 0
