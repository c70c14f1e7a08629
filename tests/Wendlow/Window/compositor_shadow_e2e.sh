#!/usr/bin/env bash
# End to end under a compositor that casts shadows: the real app under Xvfb with picom in Debian's configuration
# (shadows on: the configuration Debian installs, else the sample it ships; vsync off, as Xvfb has no display
# to wait for), and no window manager. The windows
# that draw their own shadow in clear room round their shape mark that room (_GTK_FRAME_EXTENTS) and say what
# they are (_NET_WM_WINDOW_TYPE), read here with xprop, so the compositor casts no shadow there: the room shows
# what lies beneath it as it was, with no grey box:
#   1. the feedback offer banner (the QA offer shows it two seconds after launch) over the main window;
#   2. the sign-out question (Settings ▸ Account ▸ Sign Out) beside the settings window.
# The judge: the average colour the X server shows in a band of the window's clear room while the window is up,
# against the same band once it has gone.
#   compositor_shadow_e2e.sh <wendlow binary> <fake-server binary> <x11-desktop helper> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 desktop=$3 artefacts=$4
main="$artefacts/main-probe.txt"
probe="$artefacts/settings-probe.txt"
e2e_begin "$artefacts"
command -v picom >/dev/null || { echo "picom is missing (scripts/install-deps installs it)"; exit 1; }
command -v xprop >/dev/null || { echo "xprop is missing (scripts/install-deps installs x11-utils)"; exit 1; }
config=/etc/xdg/picom.conf
[ -f "$config" ] || config=/usr/share/doc/picom/examples/picom.sample.conf
[ -f "$config" ] || { echo "no picom configuration from Debian's package"; exit 1; }
grep -qE '^shadow *= *true' "$config" || fail "$config does not cast shadows"
rm -f "$main" "$main.png" "$probe" "$probe".*.png
cm_pid=""
e2e_on_exit() { [ -n "$cm_pid" ] && kill "$cm_pid" 2>/dev/null && wait "$cm_pid" 2>/dev/null; }

"$desktop" root 6f8aa6 || fail "could not paint the root window"
# As configured, but without vsync: Xvfb has no display to wait for, and picom's default backend would not start.
sed -E 's/^vsync *= *true;/vsync = false;/' "$config" >"$work/picom.conf"
picom --config "$work/picom.conf" >"$work/picom.log" 2>&1 &
cm_pid=$!
"$desktop" wait-cm || fail "picom did not start: $(cat "$work/picom.log")"
export WL_FEEDBACK_ORIGIN=http://127.0.0.1:1

# Checks a window's marks: its frame extents and the first of its window types.
marks() {  # marks <window> <name> <extents> <type>
  local extents type
  extents=$(xprop -id "$1" _GTK_FRAME_EXTENTS)
  type=$(xprop -id "$1" _NET_WM_WINDOW_TYPE)
  echo "$2: $extents; $type"
  [[ "$extents" == *"= $3" ]] || fail "$2: $extents, not $3"
  [[ "$type" == *"= $4"* ]] || fail "$2: $type does not start with $4"
}
# Sets `band` to the rectangle (x y w h, on the screen) of the window's clear room at its left edge: 4 to 16 in,
# over the middle three fifths of its height, where neither its own soft shadow nor a window edge beneath lies.
left_band() {
  local x y w h
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x=$X y=$Y w=$WIDTH h=$HEIGHT
  band="$((x + 4)) $((y + h / 5)) 12 $((h * 3 / 5))"
}
# Prints the average colour of a screen rectangle once two readings 0.3 s apart agree (the compositor fades
# windows in and out), waiting up to the wait limit.
steady_mean() {  # steady_mean x y w h
  local last="" now="" end=$((SECONDS + e2e_wait_limit))
  while ((SECONDS < end)); do
    now=$("$desktop" mean root "$@") || fail "could not read the screen"
    [ "$now" = "$last" ] && { echo "$now"; return 0; }
    last=$now
    sleep 0.3
  done
  fail "the screen did not settle: $now"
}
# Fails when two averages differ by more than 3 in any channel.
same_colour() {  # same_colour <name> <mean while up> <mean once gone>
  local -a up gone
  read -r _ r1 g1 b1 <<<"$2"
  read -r _ r2 g2 b2 <<<"$3"
  echo "$1: its clear room shows $r1 $g1 $b1 while up, $r2 $g2 $b2 once gone"
  for d in $((r1 - r2)) $((g1 - g2)) $((b1 - b2)); do
    [ "${d#-}" -le 3 ] || fail "$1: a grey box in its clear room ($r1 $g1 $b1 while up, $r2 $g2 $b2 once gone)"
  done
}

# 1. The offer banner over the main window; it goes by itself after 8 s.
printf 'hub_key=%s\n' 0123456789abcdef0123456789abcdef01234567 >"$work/feedback-hub.conf"
WENDLOW_FEEDBACK_HUB_CONF=$work/feedback-hub.conf FEEDBACK_QA_OFFER=1 WL_API_ORIGIN=http://127.0.0.1:1 \
  WL_ACCOUNT_ORIGIN=http://127.0.0.1:1 "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
e2e_find_window '^Wendlow Feedback$'
banner=$window
marks "$banner" banner "34, 34, 12, 32" _NET_WM_WINDOW_TYPE_NOTIFICATION
left_band "$banner"
up=$(steady_mean $band)
"$desktop" picture "$banner" "$artefacts/banner-compositor.png" >/dev/null || fail "no picture of the banner"
banner_gone() { ! xdotool search --onlyvisible --name '^Wendlow Feedback$' >/dev/null 2>&1; }
wait_until "the banner stayed up" banner_gone
same_colour banner "$up" "$(steady_mean $band)"
kill "$app_pid" && wait "$app_pid" 2>/dev/null
app_pid=""

# 2. The sign-out question, signed in as the sample traveler.
e2e_start_server
printf '%s' '{"token":"fake-session-token","email":"traveler@example.com","account":"acc-sample"}' |
  secret-tool store --label="Wendlow session" service com.halvornstudios.wendlow account session ||
  fail "could not store the session"
WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$main WL_SETTINGS_PROBE=$probe FEEDBACK_QA_MUTE=1 \
  "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_in "$main" '^row trip '
e2e_focus_window
xdotool key ctrl+comma
wait_in "$probe" '^tab general$'
read -r _ x y w h <<<"$(grep -m1 '^tabButton Account ' "$probe" | cut -d' ' -f2-)"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_in "$probe" '^tab account$'
wait_in "$probe" '^signOut '
# The button is below the fold: scroll the page with the wheel until it is inside the window, one notch at a
# time, each judged once the report shows where it moved the button, then click it. The account page may still be
# laid out anew as its data comes in (late on a busy machine), which takes the page back to its top: a click that
# brought no question up scrolls and clicks again.
read -r _ sx sy sw sh <<<"$(grep -m1 '^settings ' "$probe")"
asked() { grep -sqE '^dialog Sign out of Wendlow\?$' "$main"; }
for _ in 1 2 3 4; do
  inside=0
  for _ in $(seq 1 60); do
    line=$(grep -m1 '^signOut ' "$probe")
    read -r _ bx by bw bh <<<"$line"
    if [ "$by" -ge "$sy" ] && [ $((by + bh)) -le $((sy + sh - 20)) ]; then inside=1; break; fi
    xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 5
    wait_until "the wheel did not move Sign Out (still at $line)" e2e_line_changed signOut "$line"
  done
  [ "$inside" = 1 ] || fail "Sign Out never scrolled into the window"
  xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
  for _ in $(seq 1 300); do asked && break; sleep 0.1; done
  asked && break
done
wait_in "$main" '^dialog Sign out of Wendlow\?$'
e2e_find_window '^Sign out of Wendlow\?$'
question=$window
marks "$question" question "52, 52, 52, 52" _NET_WM_WINDOW_TYPE_DIALOG
left_band "$question"
up=$(steady_mean $band)
"$desktop" picture "$question" "$artefacts/question-compositor.png" >/dev/null || fail "no picture of the question"
xdotool key Escape
wait_until "Escape left the question up" e2e_lacks '^dialog ' "$main"
same_colour question "$up" "$(steady_mean $band)"
echo "compositor: the banner and the sign-out question mark their shadow's room, and no grey box shows in it"
