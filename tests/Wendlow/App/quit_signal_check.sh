#!/usr/bin/env bash
# Starts the real app with a scratch home, waits (at most 20 s) for its launch, sends it SIGTERM and
# checks that it quit through its event loop: exit status 0, and the quit's log line on disk (the log
# is flushed after the loop ends).
#   quit_signal_check.sh <binary> <signal name>
set -uo pipefail
binary=$1 signal=$2
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
"$binary" >"$scratch/out" 2>"$scratch/err" </dev/null &
app=$!
trap 'kill -KILL $app 2>/dev/null; wait $app 2>/dev/null; rm -rf "$scratch"' EXIT
log="$scratch/cache/Wendlow/diaglog.txt"
for _ in $(seq 1 200); do
  grep -qF "launch: " "$log" 2>/dev/null && break
  kill -0 $app 2>/dev/null || { echo "the app ended early"; cat "$scratch/err"; exit 1; }
  sleep 0.1
done
grep -qF "launch: " "$log" 2>/dev/null || { echo "the app did not launch"; cat "$log" 2>/dev/null; exit 1; }
kill -s "$signal" $app
for _ in $(seq 1 200); do
  kill -0 $app 2>/dev/null || break
  sleep 0.1
done
if kill -0 $app 2>/dev/null; then echo "the app did not quit on SIG$signal"; exit 1; fi
wait $app
status=$?
[ "$status" = 0 ] || { echo "the app ended with status $status on SIG$signal"; cat "$scratch/err"; exit 1; }
grep -qF "quit: SIG$signal received" "$log" || { echo "no quit line in the log"; cat "$log"; exit 1; }
exit 0
