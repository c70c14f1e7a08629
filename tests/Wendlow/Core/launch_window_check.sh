#!/usr/bin/env bash
# Starts the real app with a scratch home and waits for its launch decision in the diagnostic log, then checks it
# and ends the app. With a link after "--handoff", a second launch hands that link to the running app, which must log
# what it did with it. With "--stopped" as well, the running app is stopped (SIGSTOP) while a launch before that one
# waits for its answer: that launch says the app did not respond and ends with 1, and once let go the app logs that
# it dropped that launch's unconfirmed hand-off and does nothing with its link, so the link is done once in all.
# Every wait is for something seen (a log line, a process ending) up to a generous limit (E2E_WAIT_LIMIT seconds,
# 120 unless set): a loaded machine makes each step slower, never the outcome different.
#   launch_window_check.sh <binary> <expected log text> [--handoff <link> <expected log text> [--stopped]]
#                          -- [arguments…]
set -uo pipefail
binary=$1 want=$2
shift 2
handoff_link="" handoff_want="" stopped=""
if [ "${1:-}" = "--handoff" ]; then handoff_link=$2 handoff_want=$3; shift 3; fi
if [ "${1:-}" = "--stopped" ]; then stopped=1; shift; fi
[ "${1:-}" = "--" ] && shift
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
"$binary" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null &
app=$!
limit=${E2E_WAIT_LIMIT:-120}
# Ends the app: SIGTERM quits it through its event loop; one that has not ended within the limit is killed.
end_app() {
  kill -CONT $app 2>/dev/null
  kill $app 2>/dev/null
  local end=$((SECONDS + limit))
  while kill -0 $app 2>/dev/null && ((SECONDS < end)); do sleep 0.1; done
  kill -KILL $app 2>/dev/null
  wait $app 2>/dev/null
}
trap 'end_app; rm -rf "$scratch"' EXIT
log="$scratch/cache/Wendlow/diaglog.txt"
wait_for() {
  local end=$((SECONDS + limit))
  until grep -qF -- "$1" "$log" 2>/dev/null; do
    kill -0 $app 2>/dev/null || { echo "the app ended early"; cat "$scratch/err"; return 1; }
    ((SECONDS < end)) || { echo "no log line containing: $1"; cat "$log" 2>/dev/null; return 1; }
    sleep 0.1
  done
}
wait_for "launch: " || exit 1
if ! grep -qF -- "$want" "$log"; then echo "wanted a log line containing: $want"; cat "$log"; exit 1; fi
if [ -n "$handoff_link" ]; then
  if [ -n "$stopped" ]; then
    kill -STOP $app
    "$binary" "$handoff_link" >/dev/null 2>"$scratch/unanswered.err" </dev/null
    unanswered=$?
    kill -CONT $app
    [ "$unanswered" = 1 ] && grep -q "did not respond" "$scratch/unanswered.err" ||
      { echo "the launch to a stopped app ended with $unanswered: $(cat "$scratch/unanswered.err")"; exit 1; }
  fi
  # The app may still be catching up once let go: a launch that says it did not respond is tried again (its link
  # is then not done either).
  end=$((SECONDS + limit))
  while :; do
    "$binary" "$handoff_link" >/dev/null 2>"$scratch/second.err" </dev/null
    second=$?
    [ "$second" = 0 ] && break
    [ -n "$stopped" ] && [ "$second" = 1 ] && grep -q "did not respond" "$scratch/second.err" && ((SECONDS < end)) ||
      { echo "the second launch ended with $second: $(cat "$scratch/second.err")"; exit 1; }
  done
  wait_for "$handoff_want" || exit 1
  if [ -n "$stopped" ]; then
    # The app has read the given-up launch's message and dropped it: what the link led to is all there is.
    wait_for "its launch never confirmed it" || exit 1
    done=$(grep -cF -- "$handoff_want" "$log")
    [ "$done" = 1 ] || { echo "the link was done $done times"; cat "$log"; exit 1; }
  fi
fi
exit 0
