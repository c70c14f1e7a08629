#!/usr/bin/env bash
# End to end: the real app under Xvfb with the fake feedback server. Opens "Send Feedback…" from the
# Help menu with real clicks, chooses "Bug", types a message, keeps the window snapshot attached,
# sends, and waits for the thank-you card with the server's code. Saves the composer's picture.
#   feedback_e2e.sh <wendlow binary> <fake-feedback-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${WL_E2E_INSIDE:-}" != 1 ]; then
  export WL_E2E_INSIDE=1
  unset WL_IN_KEYRING_SESSION
  exec xvfb-run -a -s "-screen 0 1400x900x24" bash "$here/../../../scripts/with-keyring" bash "$0" "$@"
fi
app=$1 server=$2 artefacts=$3
mkdir -p "$artefacts"
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/install-deps installs it)"; exit 1; }
export QT_QPA_PLATFORM=xcb VQ_UPDATE_OFF=1 FEEDBACK_QA_MUTE=1

work=$(mktemp -d)
server_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
probe="$artefacts/probe.txt"
rm -f "$probe" "$probe.png"
fail() { echo "FAIL: $*"; [ -f "$probe" ] && cat "$probe"; cat "$work/server.out" 2>/dev/null; tail -20 "$work/app.err" 2>/dev/null; exit 1; }
wait_for() {
  for _ in $(seq 1 200); do
    grep -qE -- "$1" "$probe" 2>/dev/null && return 0
    [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && fail "the app ended early"
    sleep 0.1
  done
  fail "no probe line matching: $1"
}
click_line() {  # clicks the middle of the rectangle in the first probe line matching a pattern
  local line
  line=$(grep -m1 -E -- "$1" "$probe") || fail "no probe line: $1"
  read -r _ a b c d e _ <<<"$line"
  if [[ "$a" =~ ^-?[0-9]+$ ]]; then x=$a y=$b w=$c h=$d; else x=$b y=$c w=$d h=$e; fi
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

"$server" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
origin=""
for _ in $(seq 1 100); do
  origin=$(sed -n 's/^fake-feedback-server: serving on //p' "$work/server.out")
  [ -n "$origin" ] && break
  sleep 0.1
done
[ -n "$origin" ] || fail "the fake feedback server did not start"
printf 'hub_key=%s\n' 0123456789abcdef0123456789abcdef01234567 >"$work/feedback-hub.conf"

WL_FEEDBACK_ORIGIN=$origin WENDLOW_FEEDBACK_HUB_CONF=$work/feedback-hub.conf WL_API_ORIGIN=http://127.0.0.1:1 \
  WL_ACCOUNT_ORIGIN=http://127.0.0.1:1 WL_FEEDBACK_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

wait_for '^menubar Help '
click_line '^menubar Help '
wait_for '^menuitem .* Send Feedback…$'
click_line '^menuitem .* Send Feedback…$'
wait_for '^composer .* Send Feedback$'
wait_for '^attach 1 1$'  # the window snapshot is there and attached
click_line '^chip bug '
wait_for '^chip bug .* 1$'
click_line '^message '
xdotool type --delay 20 "The map froze after I added a stop"
wait_for '^send .* 1$'
click_line '^send '
wait_for '^thanks WL-7K2Q$'
sleep 0.3  # the picture follows the report within one probe turn
cp "$probe.png" "$artefacts/feedback-thank-you.png" || fail "no composer picture"

grep -q '^POST /screenshot [0-9]* bytes image/jpeg$' "$work/server.out" || fail "no snapshot reached the server"
report=$(grep -m1 '^POST /report ' "$work/server.out") || fail "no report reached the server"
for want in '"intent":"bug"' '"message":"The map froze after I added a stop"' '"screenshot_url":"http' \
  '"platform":"linux"'; do
  [[ "$report" == *"$want"* ]] || fail "the report lacks $want: $report"
done
echo "feedback e2e: sent, thank-you card shows WL-7K2Q"
