#!/usr/bin/env bash
# One app per user, end to end with the real app (offscreen, a scratch home): a launch becomes the app only when no
# app runs, and otherwise hands its link over or says that the running app did not respond.
#   single_app_check.sh <binary> <case>
# full_queue       the app stopped (SIGSTOP) and its queue of connections filled: a launch with a link says the app did
#                  not respond and ends, and the app's socket stays; once let go, the app takes the next launch's link
# lock_unusable    the same with a folder where the app's lock file goes: the socket alone tells
# socket_vanished  the app stopped and its socket file removed: a launch does not start and makes no socket; the app,
#                  let go, makes its socket again and takes the next launch's link
# stale_socket     a socket no one listens on is left, no app runs: a launch starts
# not_a_socket     a plain file at the socket's path, no app runs: a launch starts
# app_killed       the app killed (SIGKILL): a launch with a link starts and opens it, and a later one reaches it
# no_runtime_dir   XDG_RUNTIME_DIR unset (a session without a login service): the app's socket is in a private folder
#                  of its state folder, and a launch with a link hands it to the app there and ends
# shared_runtime_dir  the same with an XDG_RUNTIME_DIR that others may enter (mode 0755)
# Every wait is for something seen (a log line, a file, a process ending), up to a generous limit.
set -uo pipefail
binary=$1 case=$2
limit=${E2E_WAIT_LIMIT:-120}
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen VQ_UPDATE_OFF=1
sock="$XDG_RUNTIME_DIR/wendlow.sock"
case $case in
  no_runtime_dir | shared_runtime_dir)
    if [ "$case" = no_runtime_dir ]; then unset XDG_RUNTIME_DIR; else chmod 755 "$XDG_RUNTIME_DIR"; fi
    sock="$XDG_STATE_HOME/Wendlow/instance/wendlow.sock"
    ;;
esac
log="$scratch/cache/Wendlow/diaglog.txt"
apps="" filler=""
cleanup() {
  [ -n "$filler" ] && kill "$filler" 2>/dev/null
  for pid in $apps; do
    kill -CONT "$pid" 2>/dev/null
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($case): $*"
  [ -f "$log" ] && tail -20 "$log"
  for f in "$scratch"/*.err; do [ -s "$f" ] && { echo "== $(basename "$f")"; tail -5 "$f"; }; done
  exit 1
}
source "$(dirname "$0")/until_true.sh"
# How many lines of the log hold a text: 0 before the log is there.
count() {
  local n
  n=$(grep -cF -- "$1" "$log" 2>/dev/null)
  echo "${n:-0}"
}
at_least() { (($(count "$2") >= $1)); }
inode() { stat -c %i -- "$sock" 2>/dev/null; }
is_socket() { [ -S "$sock" ]; }
alive() { kill -0 "$1" 2>/dev/null; }

# Starts an app (it may be given a link) in the background; `app` is its process id.
# The app runs in a session of its own: while it is stopped, no process group around it that becomes orphaned
# (the runner of the suite ending, a job control shell going) can have the kernel hang it up.
start_app() {
  setsid "$binary" "$@" >"$scratch/app.out" 2>>"$scratch/app.err" </dev/null &
  app=$!
  apps="$apps $app"
}
# Waits until the log holds <n> launch decisions of apps.
launched() { until_true "launch decision number $1 in the log" at_least "$1" "launch: window"; }
# A launch with a link that must end by itself; sets `status`.
launch() {
  timeout "$limit" "$binary" "$2" >"$scratch/$1.out" 2>"$scratch/$1.err" </dev/null
  status=$?
}
# A launch that the stopped app cannot answer: it says so and ends, and starts no app.
not_answered() {
  launch "$1" "wendlow://nonsense"
  [ "$status" = 1 ] && grep -q "did not respond" "$scratch/$1.err" ||
    fail "a launch to the stopped app ended with $status: $(cat "$scratch/$1.err")"
  [ "$(count "launch: window")" = 1 ] || fail "a second app started"
}
# A launch hands its link to the running app, which opens it (the link makes the line "link refused: "): the
# <n>-th link opened. A launch may find the app still catching up after it was let go and say so: it is tried
# again, and its link must then not have been opened.
handed_over() {
  local n=$1 end=$((SECONDS + limit))
  while :; do
    launch handed "wendlow://nonsense"
    [ "$status" = 0 ] && break
    [ "$status" = 1 ] && grep -q "did not respond" "$scratch/handed.err" ||
      fail "the launch to the running app ended with $status: $(cat "$scratch/handed.err")"
    ((SECONDS < end)) || fail "no launch reached the app"
    sleep 0.5
  done
  until_true "link number $n opened" at_least "$n" "link refused: "
  [ "$(count "link refused: ")" = "$n" ] || fail "links opened: $(count "link refused: "), expected $n"
}
# Fills the stopped app's queue of connections, holding them until the filler is ended.
fill_queue() {
  /usr/bin/python3 - "$sock" "$scratch/filler.out" <<'PY' 2>"$scratch/filler.err" &
import signal, socket, sys
held = []
while len(held) < 10000:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect(sys.argv[1])
    except BlockingIOError:
        break
    held.append(s)
with open(sys.argv[2], "w") as out:
    out.write("full %d\n" % len(held))
signal.pause()
PY
  filler=$!
  until_true "the queue filled" grep -q "^full" "$scratch/filler.out"
  echo "queue of the stopped app: $(cat "$scratch/filler.out") connections"
}

case $case in
  full_queue | lock_unusable)
    [ "$case" = lock_unusable ] && mkdir "$sock.running"
    start_app
    launched 1
    until_true "the app's socket" is_socket
    before=$(inode)
    kill -STOP "$app"
    fill_queue
    not_answered unanswered
    [ "$(inode)" = "$before" ] || fail "the running app's socket was replaced or removed"
    kill "$filler" && wait "$filler" 2>/dev/null
    filler=""
    kill -CONT "$app"
    handed_over 1
    [ "$(inode)" = "$before" ] || fail "the app's socket changed"
    alive "$app" || fail "the app is gone"
    ;;
  socket_vanished)
    start_app
    launched 1
    until_true "the app's socket" is_socket
    kill -STOP "$app"
    rm -- "$sock"
    not_answered unanswered
    [ ! -e "$sock" ] || fail "the launch made a socket where the running app's was"
    kill -CONT "$app"
    until_true "the app's socket made again" is_socket
    handed_over 1
    ;;
  stale_socket | not_a_socket)
    if [ "$case" = stale_socket ]; then
      /usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$sock"
      is_socket || fail "no stale socket was made"
    else
      echo "not a socket" >"$sock"
    fi
    start_app
    launched 1
    until_true "the app's socket" is_socket
    handed_over 1
    ;;
  app_killed)
    start_app
    launched 1
    until_true "the app's socket" is_socket
    kill -KILL "$app"
    wait "$app" 2>/dev/null
    is_socket || fail "the killed app's socket file should be left over"
    start_app "wendlow://nonsense"
    launched 2
    until_true "the new app's link opened" at_least 1 "link refused: "
    handed_over 2
    alive "$app" || fail "the new app is gone"
    ;;
  no_runtime_dir | shared_runtime_dir)
    start_app
    launched 1
    until_true "the app's socket" is_socket
    [ "$(stat -c %a "$(dirname "$sock")")" = 700 ] || fail "the socket's folder is not private"
    handed_over 1
    launch activation ""
    [ "$status" = 0 ] || fail "a plain launch to the running app ended with $status: $(cat "$scratch/activation.err")"
    [ "$(count "launch: window")" = 1 ] || fail "a second app started"
    grep -qF "the app socket is in the app's state folder" "$log" || fail "the log does not say where the socket is"
    alive "$app" || fail "the app is gone"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "$case: one app"
exit 0
