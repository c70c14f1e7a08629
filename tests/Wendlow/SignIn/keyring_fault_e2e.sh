#!/usr/bin/env bash
# End to end: the real app under Xvfb against the local fake server, with a keyring whose daemon is stopped
# (SIGSTOP: every call waits for the bus's time-out). The case (fourth argument) says at what moment:
#   signout-stopped  signed in, the daemon stops, Sign Out, quit at once (well within the bus's time-out),
#                    the daemon goes on, launch: signed out, the session gone from the keyring, no files;
#   signin-stopped   the daemon stops, sign in by code: the form waits, then signs in for this run only,
#                    on record before the account's files are written; quit: the files go; the daemon goes
#                    on, launch: signed out, no files, the session gone from the keyring, no record left;
#   launch-stopped   signed in, quit, the daemon stops, launch: the window shows at once, waiting, and says
#                    the keyring does not answer; the account's files stay; the daemon goes on: the window
#                    goes on signed in, with the account's trips.
# Test builds give up on a session save after WL_TEST_SESSION_SAVE_WAIT_MS, so no run waits for the bus.
#   keyring_fault_e2e.sh <wendlow binary> <fake-server binary> <artefact folder> <case>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3 case=$4
probe="$artefacts/probe-$case.txt"
settings="$artefacts/settings-probe-$case.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe".*png "$settings" "$settings".*.png
command -v gdbus >/dev/null || { echo "gdbus is missing (scripts/install-deps installs it)"; exit 1; }
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
export FEEDBACK_QA_MUTE=1 WL_TEST_SESSION_SAVE_WAIT_MS=2000
snapshot=$XDG_DATA_HOME/Wendlow/wl-launch-snapshot.v1.json
rows=$XDG_DATA_HOME/Wendlow/vezuzevur-rows.tsv
diaglog=$XDG_CACHE_HOME/Wendlow/diaglog.txt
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
e2e_on_exit() { continue_keyring; }
session_stored() { secret-tool lookup service com.halvornstudios.wendlow account session >/dev/null 2>&1; }
session_gone() { ! session_stored; }

has_account_files() { grep -qs '"acct-1"' "$snapshot" && [ -s "$rows" ]; }
no_account_files() { [ ! -e "$snapshot" ] && [ ! -e "$rows" ]; }

# A launch that must find nobody signed in and none of the account's files.
expect_signed_out_launch() {
  e2e_launch
  wait_until "neither the trips nor the sign-in window" grep -qsE '^(content signIn$|row trip )' "$probe"
  grep -qs '^content signIn$' "$probe" || fail "$1: signed in again at the next launch"
  no_account_files || fail "$1: the account's files are on disk at the next launch"
  wait_until "$1: the session is still in the keyring after the next launch" session_gone
  cp "$probe.png" "$artefacts/$case-relaunch.png" 2>/dev/null
}

# The account's files, and the mark that names them, before they are written: the mark comes first.
this_run_mark=$XDG_DATA_HOME/Wendlow/wl-this-run.json

case $case in
  signout-stopped)
    e2e_launch
    wait_for '^content signIn$'
    e2e_sign_in_by_code
    wait_until "the account's snapshot and rows were never written" has_account_files
    session_stored || fail "the session is not in the keyring after the sign-in"
    stop_keyring
    e2e_sign_out_through_settings
    wait_for '^content signIn$'
    wait_until "the account's files stayed after the sign-out" no_account_files
    e2e_quit_app  # long before the bus gives up on the keyring's removal
    continue_keyring
    expect_signed_out_launch "a sign-out the keyring did not answer"
    wait_until "the record of the sign-out stayed after the keyring removed the session" \
      e2e_lacks wl.account.pendingSignOut "$XDG_CONFIG_HOME/Wendlow/standard.json"
    echo "signed out while the keyring did not answer, then quit at once: the next launch is signed out"
    ;;
  signin-stopped)
    e2e_launch
    wait_for '^content signIn$'
    # Stopped once the window is active and the launch's keyring sign-ins have ended: an activation after them
    # would start another, whose look-up waits on the stopped keyring.
    e2e_focus_window
    wait_until "the launch's keyring sign-in did not end" e2e_keyring_attempts_settled
    stop_keyring
    e2e_enter_code
    # The form waits for the keyring, its fields held, before it goes on.
    wait_for '^field signInCode .* disabled$'
    grep -qs '^content signIn$' "$probe" || fail "the sign-in went on before the keyring answered or the wait ended"
    # Then it signs in for this run only: the trips show, and the mark is on disk before the files.
    wait_for '^row trip '
    wait_in "$diaglog" "sign-in for this run only: the keyring did not answer"
    [ -s "$this_run_mark" ] || fail "no mark of the sign-in for this run on disk"
    cp "$probe.png" "$artefacts/$case-this-run.png" 2>/dev/null
    wait_until "the account's snapshot and rows were never written" has_account_files
    e2e_quit_app
    no_account_files || fail "the account's files stayed after a quit of a sign-in for this run"
    [ ! -e "$this_run_mark" ] || fail "the mark of the sign-in for this run stayed after the quit"
    continue_keyring
    expect_signed_out_launch "a sign-in the keyring did not keep"
    wait_until "the record of the sign-in's end stayed after the keyring answered" \
      e2e_lacks wl.account.pendingSignOut "$XDG_CONFIG_HOME/Wendlow/standard.json"
    echo "a sign-in whose session the keyring did not keep ($case) went on for the run and left nothing"
    ;;
  launch-stopped)
    e2e_launch
    wait_for '^content signIn$'
    e2e_sign_in_by_code
    wait_until "the account's snapshot and rows were never written" has_account_files
    e2e_quit_app
    stop_keyring
    # The window waits for the keyring as long as a sign-in's save would before it takes input again: here
    # longer than the daemon stays stopped, so that its wait is what the probe shows however busy the machine.
    e2e_launch WL_TEST_SESSION_SAVE_WAIT_MS=600000
    # The window comes within the launch's own time, not the bus's, and says why it waits.
    wait_in "$diaglog" "keyring: no answer within [0-9]+ ms at launch"
    wait_for '^content '
    grep -qs '^content keyringWait$' "$probe" || fail "the launch did not wait for the keyring: $(e2e_line content)"
    wait_for '^waitText The keyring is not answering'
    cp "$probe.png" "$artefacts/$case-waiting.png" 2>/dev/null
    has_account_files || fail "the account's files went while the keyring did not answer"
    continue_keyring
    wait_for '^row trip '
    grep -qs '^content mainView$' "$probe" || fail "not signed in once the keyring answered"
    cp "$probe.png" "$artefacts/$case-answered.png" 2>/dev/null
    has_account_files || fail "the account's files went"
    echo "a launch while the keyring did not answer showed the window at once and went on signed in"
    ;;
  *)
    echo "unknown case $case"
    exit 2
    ;;
esac
exit 0
