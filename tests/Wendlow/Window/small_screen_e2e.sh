#!/usr/bin/env bash
# End to end on a small screen: the real app under a 1440 by 900 Xvfb at QT_SCALE_FACTOR=1.5 (960 by 600 logical
# pixels, less than the main window's 1120 by 720), with a window manager that frames windows (evilwm), against the
# local fake server, signed in as the sample traveler. The main window opens cut to the screen, and it and its
# Refresh button lie wholly on the screen; in the X server's own pixels the window with the window manager's frame
# round it does too.
#   small_screen_e2e.sh <wendlow binary> <fake-server binary> <x11-desktop helper> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WL_E2E_SCREEN=1440x900x24
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 desktop=$3 artefacts=$4
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
command -v evilwm >/dev/null || { echo "evilwm is missing (scripts/install-deps installs it)"; exit 1; }
rm -f "$probe" "$probe.png"
wm_pid=""
e2e_frame_told() { xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; }
e2e_on_exit() { [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null; }
evilwm -fn fixed >"$work/wm.log" 2>&1 &  # "fixed": the font every X server has built in
wm_pid=$!
"$desktop" wait-wm || fail "evilwm did not start: $(cat "$work/wm.log")"
e2e_start_server
printf '%s' '{"token":"fake-session-token","email":"traveler@example.com","account":"acc-sample"}' |
  secret-tool store --label="Wendlow session" service com.halvornstudios.wendlow account session ||
  fail "could not store the session"

QT_SCALE_FACTOR=1.5 WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe FEEDBACK_QA_MUTE=1 \
  "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_for '^row trip '
wait_for '^button refresh '
e2e_focus_window
wait_until "the window manager told no frame" e2e_frame_told
e2e_settled  # the window once cut to the frame it wears

# Logical pixels: the screen is 960 by 600.
read -r _ wx wy ww wh <<<"$(grep -m1 '^window ' "$probe")"
read -r _ _ rx ry rw rh <<<"$(grep -m1 '^button refresh ' "$probe")"
echo "window ${ww}x${wh} at $wx,$wy; Refresh ${rw}x${rh} at $rx,$ry"
[ "$wx" -ge 0 ] && [ "$wy" -ge 0 ] && [ $((wx + ww)) -le 960 ] && [ $((wy + wh)) -le 600 ] ||
  fail "the window (${ww}x${wh} at $wx,$wy) reaches past the 960 by 600 screen"
[ "$ww" -ge 880 ] && [ "$wh" -ge 560 ] || fail "the window (${ww}x${wh}) is smaller than its minimum"
[ "$rx" -ge "$wx" ] && [ "$ry" -ge "$wy" ] && [ $((rx + rw)) -le $((wx + ww)) ] && [ $((ry + rh)) -le $((wy + wh)) ] ||
  fail "Refresh (${rw}x${rh} at $rx,$ry) lies outside the window"

# The X server's pixels: the app's window with the window manager's frame round it (evilwm's border, 1 pixel a
# side) lies within the screen, not a pixel past it.
geometry=$(xwininfo -id "$wid") || fail "no geometry of the window"
field() { sed -n "s/^ *$1: *//p" <<<"$geometry"; }
x=$(field 'Absolute upper-left X') y=$(field 'Absolute upper-left Y') w=$(field Width) h=$(field Height)
IFS=', ' read -r fl fr ft fb <<<"$(xprop -id "$wid" _NET_FRAME_EXTENTS | sed 's/.* = //')"
echo "the window: ${w}x${h} at $x,$y of 1440x900, its frame $fl $fr $ft $fb (left, right, top, bottom)"
[ $((x - fl)) -ge 0 ] && [ $((y - ft)) -ge 0 ] && [ $((x + w + fr)) -le 1440 ] && [ $((y + h + fb)) -le 900 ] ||
  fail "the window (${w}x${h} at $x,$y) with its frame reaches past the screen"
"$desktop" picture "$wid" "$artefacts/small-screen.png" >/dev/null || fail "no picture of the window"
echo "small screen: the main window and its Refresh button are on the 960 by 600 screen, its frame too"
