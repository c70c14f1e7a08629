#!/usr/bin/env bash
# Starts the real app with a scratch home, waits for its launch, sends it SIGTERM and checks that it quit
# through its event loop: exit status 0, and the quit's log line on disk (the log is flushed after the loop
# ends). Each wait lasts up to E2E_WAIT_LIMIT seconds (120 unless set): a limit against a hang only. With "log" or "settings" (or both, as "log,settings"), those files
# are FIFOs when the app starts: it must launch and quit all the same, with a log file of its own.
# With "userdirs", the desktop's user-dirs.dirs (read for the screenshot folder) is a FIFO.
#   quit_signal_check.sh <binary> <signal name> [log,settings,userdirs]
set -uo pipefail
binary=$1 signal=$2 fifos=${3:-}
limit=${E2E_WAIT_LIMIT:-120}
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
log="$scratch/cache/Wendlow/diaglog.txt"
mkdir -p "$scratch/cache/Wendlow" "$scratch/config/Wendlow"
case ",$fifos," in *,log,*) mkfifo "$log" ;; esac
case ",$fifos," in *,settings,*) mkfifo "$scratch/config/Wendlow/standard.json" ;; esac
case ",$fifos," in *,userdirs,*) mkfifo "$scratch/config/user-dirs.dirs" ;; esac
"$binary" >"$scratch/out" 2>"$scratch/err" </dev/null &
app=$!
trap 'kill -KILL $app 2>/dev/null; wait $app 2>/dev/null; rm -rf "$scratch"' EXIT
# Only a regular file is read here: a reader of a FIFO would let the app's own open go ahead.
for ((end = SECONDS + limit; SECONDS < end; )); do
  [ -f "$log" ] && grep -qF "launch: " "$log" 2>/dev/null && break
  kill -0 $app 2>/dev/null || { echo "the app ended early"; cat "$scratch/err"; exit 1; }
  sleep 0.1
done
# Sent even to an app that never wrote its log: it must quit all the same.
[ -f "$log" ] && grep -qF "launch: " "$log" 2>/dev/null || echo "the app did not launch"
kill -s "$signal" $app
for ((end = SECONDS + limit; SECONDS < end; )); do
  kill -0 $app 2>/dev/null || break
  sleep 0.1
done
if kill -0 $app 2>/dev/null; then echo "the app did not quit on SIG$signal"; exit 1; fi
wait $app
status=$?
[ "$status" = 0 ] || { echo "the app ended with status $status on SIG$signal"; cat "$scratch/err"; exit 1; }
[ -f "$log" ] && grep -qF "launch: " "$log" || { echo "the app did not launch"; exit 1; }
grep -qF "quit: SIG$signal received" "$log" || { echo "no quit line in the log"; cat "$log"; exit 1; }
exit 0
