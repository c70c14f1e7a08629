#!/usr/bin/env bash
# Launches on a bare X server: Xvfb without -noreset and with no other client, as xvfb-run, an xinit
# session and many kiosks start it. Such a server starts over whenever its last client leaves, and drops
# the connections it has taken meanwhile. Twenty launches of the real binary in a row must each show the
# window (the probe writes its report only while the window is shown) and quit with status 0 on SIGTERM.
# Nothing in this script connects to the display: the app is its only client. (A launch that left the
# server without a client before Qt connected was dropped mostly where the server was short of CPU.)
#   bare_display_launch_e2e.sh <wendlow binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
E2E_XVFB_RESET=1 e2e_enter "$0" "$@"
app=$1 artefacts=$2
probe="$artefacts/probe.txt"
e2e_scratch
mkdir -p "$artefacts"
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb VQ_UPDATE_OFF=1 WL_UI_PROBE=$probe
# Nothing answers there: the sign-in window shows without a server.
export WL_API_ORIGIN=http://127.0.0.1:1 WL_ACCOUNT_ORIGIN=http://127.0.0.1:1
launches=20
for i in $(seq 1 $launches); do
  rm -f "$probe" "$probe.png"
  "$app" >"$work/app.out" 2>"$work/app.err" </dev/null &
  app_pid=$!
  wait_until "launch $i: no window (the probe wrote no report)" test -s "$probe"
  grep -q '^content ' "$probe" || fail "launch $i: the report names no content"
  kill -TERM "$app_pid"
  wait "$app_pid"
  status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "launch $i ended with status $status: $(tail -3 "$work/app.err")"
done
echo "$launches launches in a row on a display that starts over showed their window"
exit 0
