#!/usr/bin/env bash
# End to end: a quit while the keyring's daemon is stopped (SIGSTOP: every call to it waits for the bus's
# 25-second time-out) ends the app without waiting for the keyring. The real app under Xvfb against the local
# fake server; the case (fourth argument) says what the keyring has been handed when the quit comes:
#   idle            signed in, nothing asked of the keyring; quit with Ctrl+Q; the next launch is signed in;
#   signout         signed in, Sign Out (its removal waits on the keyring); the record of the sign-out is in
#                   the settings file before and after the quit; the next launch is signed out, the session
#                   gone from the keyring and the record with it;
#   keyring-signin  signed out, the window comes forward again and the silent keyring sign-in reads the shared
#                   keyring item; the next launch is signed out;
#   launch-read     signed in, the launch reads the session while the keyring is stopped (the window waits);
#                   the next launch is signed in.
# Each quit must end the process within quit_limit seconds of its request, with status 0. A quit that waits for
# the keyring takes 5 s or more here (it waited for the network pool's jobs up to 5 s, and a call to a stopped
# keyring lasts 25 s); a quit that waits for nothing ends in well under a second, also on two busy cores. The
# time each quit took is printed. The keyring goes on after each quit, before the next launch.
#   quit_stopped_keyring_e2e.sh <wendlow binary> <fake-server binary> <artefact folder> <case>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3 case=$4
probe="$artefacts/probe-$case.txt"
settings="$artefacts/settings-probe-$case.txt"
e2e_begin "$artefacts"
command -v gdbus >/dev/null || { echo "gdbus is missing (scripts/install-deps installs it)"; exit 1; }
command -v xmessage >/dev/null || { echo "xmessage is missing (scripts/install-deps installs it)"; exit 1; }
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
export FEEDBACK_QA_MUTE=1
settings_file=$XDG_CONFIG_HOME/Wendlow/standard.json
diaglog=$XDG_CACHE_HOME/Wendlow/diaglog.txt
quit_limit=4
e2e_start_server

# The keyring daemon of this session, by the bus's own word; stopped and continued by its id.
keyring_pid=""
stop_keyring() {
  keyring_pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets |
    sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
  [ -n "$keyring_pid" ] || fail "no keyring daemon on the bus"
  kill -STOP "$keyring_pid" || fail "could not stop the keyring daemon"
}
continue_keyring() { [ -z "$keyring_pid" ] || kill -CONT "$keyring_pid" 2>/dev/null; }
e2e_on_exit() {
  continue_keyring
}
session_stored() { secret-tool lookup service com.halvornstudios.wendlow account session >/dev/null 2>&1; }
session_gone() { ! session_stored; }
has_record() { grep -qs '"wl.account.pendingSignOut"' "$settings_file"; }

# Whether the app's process has ended: gone, or a zombie its parent (this script) has not reaped yet.
app_ended() {
  local state
  state=$(sed 's/^.*) //' "/proc/$app_pid/stat" 2>/dev/null | cut -d' ' -f1)
  [ -z "$state" ] || [ "$state" = Z ]
}

# Quits the app (Ctrl+Q with `key`, SIGTERM otherwise) and fails unless its process ends within quit_limit
# seconds, with status 0.
quit_without_waiting() {
  local how=${1:-term} start now
  if [ "$how" = key ]; then
    e2e_focus_window
    start=$(date +%s%N)
    xdotool key ctrl+q
  else
    start=$(date +%s%N)
    kill -TERM "$app_pid"
  fi
  until app_ended; do
    now=$(date +%s%N)
    if (((now - start) / 1000000 > quit_limit * 1000)); then
      # What the quitting process waits on, for the failure's report.
      command -v gdb >/dev/null && gdb -p "$app_pid" -batch -ex 'thread apply all bt' >"$artefacts/$case-quit-stacks.txt" 2>&1
      fail "the app was still running $quit_limit s after it was told to quit (the keyring is stopped)"
    fi
    sleep 0.05
  done
  now=$(date +%s%N)
  wait "$app_pid" 2>/dev/null
  local status=$?
  app_pid=""
  echo "$case: the quit took $(((now - start) / 1000000)) ms with the keyring stopped"
  [ "$status" = 0 ] || fail "the app ended with status $status when it quit"
}

case $case in
  idle)
    e2e_launch
    wait_for '^content signIn$'
    e2e_sign_in_by_code
    stop_keyring
    quit_without_waiting key
    continue_keyring
    e2e_launch
    wait_for '^row trip '
    grep -qs '^content mainView$' "$probe" || fail "not signed in at the next launch"
    echo "signed in, quit with the keyring stopped: ended at once, signed in at the next launch"
    ;;
  signout)
    e2e_launch
    wait_for '^content signIn$'
    e2e_sign_in_by_code
    session_stored || fail "the session is not in the keyring after the sign-in"
    stop_keyring
    e2e_sign_out_through_settings
    wait_for '^content signIn$'
    # On disk before the keyring is asked to remove the session.
    has_record || fail "no record of the sign-out in the settings file"
    quit_without_waiting
    has_record || fail "the record of the sign-out is gone after the quit"
    continue_keyring
    e2e_launch
    wait_until "neither the trips nor the sign-in window" grep -qsE '^(content signIn$|row trip )' "$probe"
    grep -qs '^content signIn$' "$probe" || fail "signed in again at the next launch"
    wait_until "the session is still in the keyring after the next launch" session_gone
    wait_until "the record of the sign-out stayed after the keyring removed the session" e2e_lacks \
      wl.account.pendingSignOut "$settings_file"
    echo "signed out, quit with the keyring stopped: ended at once, the sign-out honoured at the next launch"
    ;;
  keyring-signin)
    e2e_launch
    wait_for '^content signIn$'
    e2e_focus_window
    # The launch's own keyring sign-ins have ended (as many as have begun) before the keyring stops.
    wait_until "the launch's keyring sign-in did not end" e2e_keyring_attempts_settled
    begun=$(e2e_keyring_attempts Begun)
    stop_keyring
    e2e_return_to_window
    # The silent sign-in reads the shared keyring item, which waits on the stopped keyring.
    wait_until "no keyring sign-in began on the return to the window" e2e_keyring_attempts_begun_after "$begun"
    quit_without_waiting
    continue_keyring
    e2e_launch
    wait_for '^content signIn$'
    wait_for '^field signInEmail [-0-9]* [-0-9]* [0-9]* [0-9]* chars=0$'
    echo "the keyring sign-in waiting on the stopped keyring, quit: ended at once, signed out at the next launch"
    ;;
  launch-read)
    e2e_launch
    wait_for '^content signIn$'
    e2e_sign_in_by_code
    e2e_quit_app
    stop_keyring
    # The window waits for the keyring longer than the daemon stays stopped (test builds), so that its wait is
    # what the probe shows however busy the machine.
    e2e_launch WL_TEST_SESSION_SAVE_WAIT_MS=600000
    wait_for '^content keyringWait$'
    quit_without_waiting
    continue_keyring
    e2e_launch
    wait_for '^row trip '
    grep -qs '^content mainView$' "$probe" || fail "not signed in at the next launch"
    echo "quit while the launch read the session from the stopped keyring: ended at once, signed in next time"
    ;;
  *)
    echo "unknown case $case"
    exit 2
    ;;
esac
grep -q 'AddressSanitizer\|runtime error:\|LeakSanitizer' "$work/app.err" && fail "a sanitizer report in the app's output"
exit 0
