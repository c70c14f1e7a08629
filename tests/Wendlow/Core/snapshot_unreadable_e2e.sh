#!/usr/bin/env bash
# End to end: a launch signed in over a launch snapshot that cannot be read goes on as with none. The
# real app under Xvfb against the local fake server, signed in through a session item in a private
# keyring, first writes the account's snapshot; then each case below puts something in its place and
# launches again. Each launch must show the main window with the account's trips (fetched, as with no
# snapshot), log the line the case names, and quit on SIGTERM. Cases:
#   eio        the data folder on a file system whose reads of the snapshot answer EIO (FUSE);
#   shrink     the same, where the snapshot is cut to its first page as the app reads it;
#   eio-later  the snapshot reads at launch, but every later read of it (its cached trip details) fails;
#   missing, empty, folder, fifo: no snapshot, an empty file, a folder or a FIFO in its place.
# Names after the artefact folder run only those cases.
#   snapshot_unreadable_e2e.sh <wendlow binary> <fake-server binary> <failing-reads-fs binary> <artefact folder> [case…]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 failing_fs=$3 artefacts=$4
only=("${@:5}")
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
rm -f "$artefacts"/*.txt "$artefacts"/*.png
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
export FEEDBACK_QA_MUTE=1
support=$XDG_DATA_HOME/Wendlow
name=wl-launch-snapshot.v1.json
log=$XDG_CACHE_HOME/Wendlow/diaglog.txt
fs_pid=""

# A launch that hangs in the kernel takes no SIGTERM: the app is killed before the shared clean-up waits for it.
eval "$(declare -f fail | sed '1s/^fail/shared_fail/')"
fail() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  shared_fail "$@"
}
unmount() {
  [ -n "$fs_pid" ] && kill "$fs_pid" 2>/dev/null && wait "$fs_pid" 2>/dev/null
  fs_pid=""
  mountpoint -q "$support" && fusermount3 -u -z "$support"
  return 0
}
e2e_on_exit() { unmount; }

e2e_start_server
printf '%s' '{"token":"fake-session-token","email":"traveler@example.com","account":"acc-sample"}' |
  secret-tool store --label="Wendlow session" service com.halvornstudios.wendlow account session ||
  fail "could not store the session"

launch() {
  rm -f "$probe" "$probe".*png
  WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" >>"$work/app.out" 2>>"$work/app.err" &
  app_pid=$!
}
quit_app() {
  kill -TERM "$app_pid"
  local end=$((SECONDS + e2e_wait_limit))
  while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < end)) || fail "$1: the app did not quit on SIGTERM"
    sleep 0.1
  done
  wait "$app_pid" 2>/dev/null
  local status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "$1: the app ended with status $status on SIGTERM"
}
snapshot_written() { grep -qs '"acc-sample"' "$support/$name" && grep -qs '"details":{"' "$support/$name"; }

# The account's snapshot, with its trip details, from a first launch.
launch
wait_for '^row trip '
wait_in "$log" '^.*prefetch: [1-9]'
wait_until "the snapshot was never written" snapshot_written
quit_app "first launch"
cp "$support/$name" "$work/snapshot.json"
size=$(stat -c %s "$work/snapshot.json") page=$(getconf PAGESIZE)
((size > page)) || fail "the snapshot is only $size bytes: a cut to its first page would leave nothing out"

# Each case: the launch's line in the log (an extended pattern).
cases=(
  "eio|launch: the snapshot could not be read \(Input/output error\); first frame will be the skeleton"
  "shrink|launch: the snapshot could not be read \(it was cut from $size to $page bytes while it was read\); first frame will be the skeleton"
  "eio-later|launch: the cached trip details could not be read( again)? \(Input/output error\)"
  "missing|launch: no snapshot; first frame will be the skeleton"
  "empty|launch: no snapshot; first frame will be the skeleton"
  "folder|launch: the snapshot could not be read \(Is a directory\); first frame will be the skeleton"
  "fifo|launch: the snapshot could not be read \(not a file\); first frame will be the skeleton"
)
for entry in "${cases[@]}"; do
  case=${entry%%|*} line=${entry#*|}
  [ ${#only[@]} -eq 0 ] || [[ " ${only[*]} " == *" $case "* ]] || continue
  : >"$log"
  rm -rf "${support:?}/$name"
  case $case in
    eio | shrink | eio-later)
      backing=$work/backing-$case
      rm -rf "$backing" && mkdir -p "$backing" && cp -a "$support/." "$backing/" && cp "$work/snapshot.json" "$backing/$name"
      coproc FS { "$failing_fs" "$case" "$name" "$backing" "$support" 2>"$work/fs.err"; }
      fs_pid=$FS_PID
      read -r -t "$e2e_wait_limit" said <&"${FS[0]}"
      if [ "${said:-}" != mounted ]; then
        unmount
        echo "FUSE cannot be used here: $(cat "$work/fs.err")"
        exit 77
      fi
      ;;
    missing) ;;
    empty) : >"$support/$name" ;;
    folder) mkdir "$support/$name" ;;
    fifo) mkfifo "$support/$name" ;;
  esac
  launch
  wait_in "$log" "$line"
  wait_for '^content mainView$'
  wait_for '^row trip '
  e2e_settled
  cp "$probe.png" "$artefacts/$case.png" 2>/dev/null || fail "$case: no window picture"
  quit_app "$case"
  unmount
  rm -rf "${support:?}/$name"
  echo "$case: the window with the account's trips; logged: $(grep -m1 -E "$line" "$log" | cut -c1-200)"
done
echo "a launch over a snapshot that cannot be read showed the window each time; pictures in $artefacts"
exit 0
