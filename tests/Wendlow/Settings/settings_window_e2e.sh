#!/usr/bin/env bash
# End to end: the real app under Xvfb against the local fake server, signed in as the sample
# traveler. Ctrl+, opens the settings window; real clicks switch its tabs, subscribe the calendar
# app and Google Calendar to the own feed (the opener's stand-in records the addresses) and change
# the password. Keeps pictures of the window in the light and the dark appearance as artefacts.
#   settings_window_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
main="$artefacts/main-probe.txt"
probe="$artefacts/settings-probe.txt"
e2e_begin "$artefacts"
opened="$work/opened.txt"
rm -f "$main" "$main.png" "$probe" "$probe".*.png
# Clicks the middle of the rectangle on the probe line that starts with $1.
click_line() {
  local line x y w h
  line=$(grep -m1 -E -- "$1" "$probe") || fail "no probe line $1"
  read -r x y w h <<<"$(echo "$line" | awk '{print $(NF-3), $(NF-2), $(NF-1), $NF}')"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}
opened_at_least() { [ "$(wc -l 2>/dev/null <"$opened" || echo 0)" -ge "$1" ]; }

e2e_start_server

printf '%s' '{"token":"fake-session-token","email":"traveler@example.com","account":"acc-sample"}' |
  secret-tool store --label="Wendlow session" service com.halvornstudios.wendlow account session ||
  fail "could not store the session"

WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$main WL_SETTINGS_PROBE=$probe \
  WL_URL_OPENER_LOG=$opened "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

# The main window is up with the sample trip; Ctrl+, in it opens the settings window.
wait_in "$main" '^row trip '
e2e_focus_window
xdotool key ctrl+comma
wait_in "$probe" '^tab general$'
# No window manager here: keep the settings window above the main window for the clicks below.
for w in $(xdotool search --name '^Settings$'); do xdotool windowraise "$w"; done
# (The probe saves a tab's picture before the report that names the tab.)
[ -f "$probe.general.light.png" ] || fail "no light picture of the General tab"

# Calendar: the feeds load, the own feed's card shows; subscribing hands its webcal address over.
click_line '^tabButton Calendar '
wait_in "$probe" '^tab calendar$'
wait_in "$probe" '^calendar loaded=1 cards=1$'
wait_in "$probe" '^subscribeCalendar '
# The card is below the fold: scroll the page with the wheel until the button is inside the window.
read -r _ sx sy sw sh <<<"$(grep -m1 '^settings ' "$probe")"
# One notch at a time: each is judged once the report shows where it moved the button.
inside=0
for _ in $(seq 1 60); do
  line=$(grep -m1 '^subscribeCalendar ' "$probe")
  read -r _ bx by bw bh <<<"$line"
  if [ "$by" -ge "$sy" ] && [ $((by + bh)) -le $((sy + sh - 40)) ]; then inside=1; break; fi
  xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 5
  wait_until "the subscribe button never scrolled into the window" e2e_line_changed subscribeCalendar "$line"
done
[ "$inside" = 1 ] || fail "the subscribe button never scrolled into the window"
click_line '^subscribeCalendar '
wait_until "nothing was opened" test -s "$opened"
grep -qx "webcal://${origin#http://}/wendlow/feeds/mine.ics" "$opened" || fail "opened: $(cat "$opened" 2>/dev/null)"
[ -f "$probe.calendar.light.png" ] || fail "no light picture of the Calendar tab"

# The Google Calendar button hands over Google's https page with the feed's webcal address in it.
click_line '^subscribeGoogle '
wait_until "no second address was opened" opened_at_least 2
host=${origin#http://}
grep -qx "https://calendar.google.com/calendar/r?cid=webcal%3A%2F%2F${host/:/%3A}%2Fwendlow%2Ffeeds%2Fmine.ics" \
  "$opened" || fail "opened for Google Calendar: $(cat "$opened" 2>/dev/null)"
[ "$(wc -l <"$opened")" -eq 2 ] || fail "more than two addresses opened: $(cat "$opened")"

# Account: a new password is sent, the card says "Saved." and the field is empty again.
click_line '^tabButton Account '
wait_in "$probe" '^tab account$'
wait_in "$probe" '^passwordField '
click_line '^passwordField '
xdotool type --delay 20 'new-password-1'
wait_in "$probe" '^passwordState .* field=filled$'
xdotool key Return
wait_in "$probe" '^passwordMessage Saved\.$'
wait_in "$probe" 'passwordState busy=0 saved=1 error=0 field=empty'
wait_logged "$work/server.err" "POST /wendlow/api/v1/me/password" "no password request reached the server"
if grep -q 'new-password-1' "$work/app.err" "$work/app.out"; then fail "the password reached a log"; fi

# Dark: choosing Midnight in the General tab turns the window dark.
click_line '^tabButton General '
wait_in "$probe" '^midnight '
click_line '^midnight '
wait_in "$probe" '^appearance dark$'
[ -f "$probe.general.dark.png" ] || fail "no dark picture of the General tab"
click_line '^tabButton Account '
wait_in "$probe" '^tab account$'
click_line '^tabButton Calendar '
wait_in "$probe" '^tab calendar$'
wait_in "$probe" '^calendar loaded=1 cards=1$'
[ -f "$probe.calendar.dark.png" ] || fail "no dark picture of the Calendar tab"
echo "settings window: tabs, subscribe (calendar app and Google Calendar) and password end to end; pictures in $artefacts"
ls "$artefacts"
exit 0
