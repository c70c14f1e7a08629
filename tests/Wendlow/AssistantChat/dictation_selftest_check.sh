#!/usr/bin/env bash
# Runs the real binary's dictation self-check with a scratch home and the focus guard armed, and
# checks its exit status and its three lines; the measured heights depend on the fonts, so those two
# lines are matched by shape and the verdict line exactly. Offscreen by default; with "x11", on a real
# X server (Xvfb) where another client's window has the keyboard focus, which the check must leave
# there (the guard ends a check that takes it with status 97).
#   dictation_selftest_check.sh <binary> [x11 <focus holder>]
set -uo pipefail
binary=$1 mode=${2:-offscreen} holder=${3:-}
if [ "$mode" = x11 ] && [ -z "${DICTATION_X11_INNER:-}" ]; then
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || { echo "xvfb-run or xdotool missing"; exit 77; }
  DICTATION_X11_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" VQ_SELFTEST_FOCUS_GUARD=1
focused=""
if [ "$mode" = x11 ]; then
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  # Another client's window, which has the keyboard focus, as a person's would.
  coproc HOLDER { "$holder" --focus; }
  trap 'kill $HOLDER_PID 2>/dev/null; wait $HOLDER_PID 2>/dev/null; rm -rf "$scratch"' EXIT
  read -r -t 20 line <&"${HOLDER[0]}" && [ "$line" = focused ] || { echo "the other client could not take the focus"; exit 1; }
  focused=$(xdotool getwindowfocus)
else
  export QT_QPA_PLATFORM=offscreen
fi
timeout 60 "$binary" --selftest-dictation >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
fail=0
[ "$status" = 0 ] || { echo "exit status $status, wanted 0"; fail=1; }
if [ -n "$focused" ] && [ "$(xdotool getwindowfocus)" != "$focused" ]; then
  echo "the keyboard focus moved away from the other client's window"; fail=1
fi
mapfile -t lines <"$scratch/out"
num='[0-9]+\.[0-9]'
[ "${#lines[@]}" = 3 ] || { echo "wanted 3 lines, got ${#lines[@]}"; fail=1; }
[[ "${lines[0]:-}" =~ ^control:\ found=true\ emptyBefore=true\ oneLine=$num\ after=$num\ sent=1$ ]] ||
  { echo "control line: ${lines[0]:-}"; fail=1; }
[[ "${lines[1]:-}" =~ ^decoy:\ \ \ found=true\ oneLine=$num\ after=$num$ ]] || { echo "decoy line: ${lines[1]:-}"; fail=1; }
ok="dictation selftest OK (control: paragraph whole, field grew, Return sent it once; decoy: one-line field failed the growth check)"
[ "${lines[2]:-}" = "$ok" ] || { echo "verdict line: ${lines[2]:-}"; fail=1; }
[ "$fail" = 0 ] || { echo "--- stdout"; cat "$scratch/out"; echo "--- stderr"; cat "$scratch/err"; }
exit $fail
