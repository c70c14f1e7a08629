#!/usr/bin/env bash
# A later launch hands its link to the running app without a display: the first copy runs under
# Xvfb; a second copy with DISPLAY unset hands "wendlow://…" over (status 0, and the running copy
# logs what it did with the link). A first launch without a display, or with one that refuses it,
# says so in one line and ends non-zero (no abort, no core).
#   handoff_without_display_check.sh <binary>
set -uo pipefail
source "$(dirname "$0")/../../support/e2e.sh"
if [ "${WL_HANDOFF_INSIDE:-}" != 1 ]; then
  export WL_HANDOFF_INSIDE=1
  e2e_xvfb_run 1280x800x24 bash "$0" "$@"
fi
binary=$1
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" VQ_UPDATE_OFF=1
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
display=$DISPLAY
app=""
trap '[ -n "$app" ] && kill $app 2>/dev/null && wait $app 2>/dev/null; rm -rf "$scratch"' EXIT
log="$scratch/cache/Wendlow/diaglog.txt"
fail() {
  echo "FAIL: $*"
  for f in "$scratch"/*.err; do [ -s "$f" ] && { echo "== $(basename "$f")"; tail -5 "$f"; }; done
  exit 1
}
wait_for() {
  local end=$((SECONDS + e2e_wait_limit))
  while ((SECONDS < end)); do
    grep -qF -- "$1" "$log" 2>/dev/null && return 0
    kill -0 $app 2>/dev/null || fail "the first copy ended early"
    sleep 0.1
  done
  fail "no log line containing: $1"
}
# Runs the binary with the given DISPLAY (empty: unset) and the remaining arguments; sets `status`.
run() {
  local name=$1 shown=$2
  shift 2
  if [ -z "$shown" ]; then
    env -u DISPLAY "$binary" "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" </dev/null
  else
    DISPLAY=$shown "$binary" "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" </dev/null
  fi
  status=$?
}
# One line on standard error, naming the display; a plain non-zero status, not a signal.
one_line() {
  local name=$1
  [ "$status" -ne 0 ] && [ "$status" -lt 128 ] || fail "$name ended with $status"
  [ "$(wc -l <"$scratch/$name.err")" = 1 ] || fail "$name printed $(wc -l <"$scratch/$name.err") lines"
  grep -q "display" "$scratch/$name.err" || fail "$name did not name the display: $(cat "$scratch/$name.err")"
  [ ! -s "$scratch/$name.out" ] || fail "$name wrote to standard output"
}

# A first launch without a display, and one whose display refuses it.
run no-display "" "wendlow://today"
one_line no-display
run refused ":$((RANDOM % 500 + 500))" "wendlow://today"
one_line refused
echo "first launch without a display: $(cat "$scratch/no-display.err")"
echo "first launch with a refusing display: $(cat "$scratch/refused.err")"

# The first copy, on the display.
DISPLAY=$display "$binary" >"$scratch/first.out" 2>"$scratch/first.err" </dev/null &
app=$!
wait_for "launch: "
end=$((SECONDS + e2e_wait_limit))
until [ -S "$XDG_RUNTIME_DIR/wendlow.sock" ]; do
  ((SECONDS < end)) || fail "the first copy never listened for links"
  sleep 0.1
done

# A second copy without a display hands its link over.
run second "" "wendlow://handoff-check"
[ "$status" = 0 ] || fail "the second launch without a display ended with $status"
wait_for "link refused: "
kill -0 $app 2>/dev/null || fail "the first copy is gone"
echo "a second launch without a display handed its link to the running copy"
exit 0
