#!/usr/bin/env bash
# The global hot key and the single instance against the real binary on a real X server (Xvfb):
#   1. a quiet launch (the updater's background relaunch) shows no window; Ctrl+Alt+U opens it;
#   2. a second launch of the app brings the running app's window forward;
#   3. with another client holding Ctrl+Alt+U first, the app's grab fails without a word and the
#      press reaches the other client, not the app.
#   hotkey_e2e.sh <binary> <hold_key_grab helper>
# Runs itself on an X server of its own (several test runs share the machine: never a fixed display).
set -uo pipefail
source "$(dirname "$0")/../../support/e2e.sh"
if [ -z "${HOTKEY_E2E_INNER:-}" ]; then
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || { echo "xvfb-run or xdotool missing"; exit 77; }
  HOTKEY_E2E_INNER=1 e2e_xvfb_run 1280x800x24 bash "$0" "$@"
fi
binary=$1 holder=$2
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" XDG_STATE_HOME="$scratch/state"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$scratch"' EXIT
log="$scratch/cache/Wendlow/diaglog.txt"
fail() { echo "FAIL: $*"; cat "$log" 2>/dev/null; cat "$scratch"/*.err 2>/dev/null; exit 1; }
until_true() {  # until_true <what> <command…>: up to the wait limit of e2e.sh
  local what=$1; shift
  wait_until "timed out waiting for: $what" "$@"
}
visible() { xdotool search --onlyvisible --name '^Wendlow$' >/dev/null 2>&1; }
start_quiet() {
  VQ_BACKGROUND_LAUNCH=1 "$binary" >"$scratch/$1.out" 2>"$scratch/$1.err" </dev/null &
  app=$!
  pids+=("$app")
  until_true "the quiet launch decision" grep -qF "launch: quiet (event none" "$log"
}
stop_app() { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -f "$log"; }

# 1. The hot key opens the window of a quiet app.
start_quiet first
visible && fail "a quiet launch showed a window"
xdotool key ctrl+alt+u
until_true "the window after Ctrl+Alt+U" visible
stop_app

# 2. A second launch brings the running window forward.
start_quiet second
visible && fail "a quiet launch showed a window"
"$binary" >/dev/null 2>&1 </dev/null || fail "the second launch did not hand off"
until_true "the window after a second launch" visible
stop_app

# 3. Another client holds the key: the app stays quiet and says nothing.
coproc HOLDER { "$holder"; }
pids+=("$HOLDER_PID")
read -r -t 20 line <&"${HOLDER[0]}" && [ "$line" = held ] || fail "the other client could not grab the key"
start_quiet third
xdotool key ctrl+alt+u
read -r -t 20 line <&"${HOLDER[0]}" && [ "$line" = pressed ] || fail "the press did not reach the other client"
visible && fail "the app took a key another client holds"
kill -0 "$app" 2>/dev/null || fail "the app ended"
grep -v '^qt\.\|^This plugin\|^\[login-gate\]' "$scratch/third.err" | grep -q . && fail "the failed grab was reported"
exit 0
