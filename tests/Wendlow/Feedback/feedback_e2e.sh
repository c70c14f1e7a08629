#!/usr/bin/env bash
# End to end: the real app under Xvfb with the fake feedback server. Opens "Send Feedback…" from the
# Help menu with real clicks, chooses "Bug", types a message, keeps the window snapshot attached,
# sends, and waits for the thank-you card with the server's code. Saves the composer's picture. Done closes
# the composer, and with no window manager to hand the keyboard on, a key typed then reaches the main window.
#   feedback_e2e.sh <wendlow binary> <fake-feedback-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
main="$artefacts/main-probe.txt"
e2e_begin "$artefacts"
export FEEDBACK_QA_MUTE=1
rm -f "$probe" "$probe.png" "$main" "$main.png"
click_line() {  # clicks the middle of the rectangle in the first probe line matching a pattern
  local line
  line=$(grep -m1 -E -- "$1" "$probe") || fail "no probe line: $1"
  read -r _ a b c d e _ <<<"$line"
  if [[ "$a" =~ ^-?[0-9]+$ ]]; then x=$a y=$b w=$c h=$d; else x=$b y=$c w=$d h=$e; fi
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

e2e_launch_server "fake-feedback-server: serving on" "$server"
printf 'hub_key=%s\n' 0123456789abcdef0123456789abcdef01234567 >"$work/feedback-hub.conf"

WL_FEEDBACK_ORIGIN=$origin WENDLOW_FEEDBACK_HUB_CONF=$work/feedback-hub.conf WL_API_ORIGIN=http://127.0.0.1:1 \
  WL_ACCOUNT_ORIGIN=http://127.0.0.1:1 WL_FEEDBACK_PROBE=$probe WL_UI_PROBE=$main "$app" >"$work/app.out" \
  2>"$work/app.err" &
app_pid=$!

wait_for '^menubar Help '
click_line '^menubar Help '
wait_for '^menuitem .* Send Feedback…$'
click_line '^menuitem .* Send Feedback…$'
wait_for '^composer .* Send Feedback$'
# The window manager is given the title as it stands, with nothing added.
composer=$(xdotool search --onlyvisible --name '^Send Feedback$' | head -1)
title=$(xprop -id "$composer" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Send Feedback"' ] || fail "the composer's title: $title"
wait_for '^attach 1 1$'  # the window snapshot is there and attached
click_line '^chip bug '
wait_for '^chip bug .* 1$'
click_line '^message '
xdotool type --delay 20 "The map froze after I added a stop"
wait_for '^send .* 1$'
click_line '^send '
wait_for '^thanks WL-7K2Q$'
cp "$probe.png" "$artefacts/feedback-thank-you.png" || fail "no composer picture"

wait_logged "$work/server.out" '^POST /screenshot [0-9]* bytes image/jpeg$' "no snapshot reached the server"
wait_logged "$work/server.out" '^POST /report ' "no report reached the server"
report=$(grep -m1 '^POST /report ' "$work/server.out")
for want in '"intent":"bug"' '"message":"The map froze after I added a stop"' '"screenshot_url":"http' \
  '"platform":"linux"'; do
  [[ "$report" == *"$want"* ]] || fail "the report lacks $want: $report"
done

# Done closes the composer; the keyboard is the main window's again, with the pointer away from every window.
wait_in "$main" '^field signInEmail .* chars=0$'
click_line '^done '
wait_until "the composer stayed open after Done" e2e_lacks '^composer ' "$probe"
xdotool mousemove 1395 895
wait_in "$main" '^focus signInEmail$'
xdotool type --delay 20 "m"
wait_in "$main" '^field signInEmail .* chars=1$'
echo "feedback e2e: sent, thank-you card shows WL-7K2Q; after Done the keyboard is the main window's"
