#!/usr/bin/env bash
# A launch with a link that the running app does not answer (it is stopped with SIGSTOP) tells the person, on a private
# session bus, with the real app (offscreen, a scratch home):
#   handoff_notice_check.sh <binary> <fake notification service> <case>
# notified    a notification service runs: the launch ends as before (status 1, its one line on standard error) and the
#             service got one notice from "Wendlow" naming the kind of link, with nothing of the link's text in it
#             (a magic link's one-time token, its address)
# no_service  no notification service on the bus: the launch ends as before, with its one line on standard error only
# The bus starts none of the desktop's services on demand (bare_session_bus.conf): only the stand-in is on it.
# Every wait is for something seen (a log line, a file, a process ending), up to a generous limit.
set -uo pipefail
binary=$1 fake=$2 case=$3
if [ "${WL_PRIVATE_BUS:-}" != 1 ]; then
  WL_PRIVATE_BUS=1 exec dbus-run-session --config-file="$(dirname "$0")/bare_session_bus.conf" -- bash "$0" "$@"
fi
limit=${E2E_WAIT_LIMIT:-120}
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen VQ_UPDATE_OFF=1
unset DISPLAY WAYLAND_DISPLAY
sock="$XDG_RUNTIME_DIR/wendlow.sock"
log="$scratch/cache/Wendlow/diaglog.txt"
notices="$scratch/notices"
app="" service=""
cleanup() {
  [ -n "$service" ] && kill "$service" 2>/dev/null
  if [ -n "$app" ]; then
    kill -CONT "$app" 2>/dev/null
    kill "$app" 2>/dev/null
  fi
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case): $*"
  [ -f "$log" ] && tail -20 "$log"
  for f in "$scratch"/*.err "$notices"; do [ -s "$f" ] && { echo "== $(basename "$f")"; tail -5 "$f"; }; done
  exit 1
}
source "$(dirname "$0")/until_true.sh"

if [ "$case" = notified ]; then
  : >"$notices"
  "$fake" "$notices" >"$scratch/service.out" 2>"$scratch/service.err" &
  service=$!
  until_true "the notification service" grep -q ready "$scratch/service.out"
fi

# In a session of its own, so that no orphaned process group around it gets it hung up while it is stopped.
setsid "$binary" >"$scratch/app.out" 2>"$scratch/app.err" </dev/null &
app=$!
until_true "the app's launch decision" grep -sqF "launch: window" "$log"
until_true "the app's socket" test -S "$sock"
kill -STOP "$app"

email="traveler%40example.com" token="S3cretOneTimeToken"
link="wendlow://auth/magic?email=$email&t=$token"
timeout "$limit" "$binary" "$link" >"$scratch/launch.out" 2>"$scratch/launch.err" </dev/null
status=$?
[ "$status" = 1 ] || fail "the launch to the stopped app ended with $status"
[ "$(cat "$scratch/launch.err")" = "Wendlow is already running but did not respond; try again in a moment." ] ||
  fail "the launch's standard error: $(cat "$scratch/launch.err")"
[ ! -s "$scratch/launch.out" ] || fail "the launch wrote to standard output"

case $case in
  notified)
    # Waited for: on a busy machine the service may answer after the launch stopped waiting for it.
    until_true "the notice" grep -q '^notify' "$notices"
    [ "$(grep -c '^notify' "$notices")" = 1 ] || fail "notices received: $(grep -c '^notify' "$notices"), expected 1"
    field() { awk -F'\t' -v n="$1" '/^notify/ { print $n; exit }' "$notices"; }
    app_name=$(field 2) replaces=$(field 3) icon=$(field 4) summary=$(field 5) body=$(field 6) actions=$(field 7)
    hints=$(field 8) expire=$(field 9)
    [ "$app_name" = Wendlow ] || fail "the notice's app name: $app_name"
    [ "$summary" = "Wendlow is not responding" ] || fail "the notice's summary: $summary"
    [ "$body" = "The sign-in link could not be opened because Wendlow is not responding. Try again in a moment." ] ||
      fail "the notice's body: $body"
    [ "$replaces" = 0 ] && [ "$expire" = -1 ] && [ -z "$actions" ] || fail "the notice's other fields: $(cat "$notices")"
    for secret in "$token" "$email" "traveler" "example.com" "wendlow://"; do
      ! grep -qiF -- "$secret" "$notices" || fail "the notice holds \"$secret\": $(cat "$notices")"
    done
    echo "notice: $summary / $body (hints: $hints, icon: \"$icon\")"
    ;;
  no_service)
    grep -qF "launch: no notification service took the notice" "$log" ||
      fail "the log does not say that no notification service took the notice"
    echo "no notification service: standard error only"
    ;;
  *)
    fail "unknown case"
    ;;
esac
kill -0 "$app" 2>/dev/null || fail "the stopped app is gone"
exit 0
