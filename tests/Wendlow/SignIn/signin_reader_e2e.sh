#!/usr/bin/env bash
# End to end: what a screen reader hears of the sign-in window and of the main window that takes its place, on a
# desktop whose keyring is locked. The real app under Xvfb against the local fake server, with the accessibility bus
# of its D-Bus session running and Qt's bridge on; everything a reader acts on (a control taking the keyboard, a
# change of the name or description of the control that has it) is recorded over the bus (tests/support/
# atspi_heard.py), and the desktop's prompter (gcr-prompter) shows the keyring's prompts on the same display, where
# the test answers them with the keyboard (tests/support/keyring.sh).
#   1. A sign-in by code, the keyring unlocked through its prompt: "Stop Waiting" is read with the unlock sentence
#      while the prompt shows, and once the prompt is answered the window, active again, is never read with it; the
#      main window holds the keyboard. Signed out and in again, the keyring unlocked: the save is never heard.
#   2. Locked again, a launch whose unlock prompt is dismissed: the window says the keyring stayed locked; the control
#      with the keyboard is read with that sentence, which the reader hears once, and never the unlock sentence of
#      the prompt that went.
#   3. A sign-in whose unlock prompt is dismissed: signed in for this run only, the main window's notice says so; its
#      OK holds the keyboard, read with the notice, which the reader hears once; Return on OK closes it and the
#      keyboard stays on the main window.
#   signin_reader_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
if [ "${WL_E2E_INSIDE:-}" != 1 ]; then
  command -v gnome-keyring-daemon >/dev/null || { echo "gnome-keyring is missing (scripts/install-deps)"; exit 77; }
  [ -x /usr/libexec/gcr-prompter ] || { echo "gcr-prompter is missing (scripts/install-deps installs gcr)"; exit 77; }
  export WL_KEYRING_STATE=locked
fi
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
[ "${WL_KEYRING_STATE:-}" = locked ] || { echo "the keyring is not locked but ${WL_KEYRING_STATE:-unknown}"; exit 1; }
probe="$artefacts/probe.txt"
settings="$artefacts/settings-probe.txt"
e2e_begin "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/heard-*.txt "$artefacts"/focused-*.txt
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
export FEEDBACK_QA_MUTE=1 WL_TEST_SESSION_SAVE_WAIT_MS=5000 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_start_a11y_bus
e2e_start_server

launch_unlock="Unlock your keyring in the window your desktop shows, so Wendlow can tell whether you are signed in."
unlock_to_sign_in="Unlock your keyring in the window your desktop shows to finish signing in."
stayed_locked="Your keyring stayed locked, so Wendlow cannot tell whether you are signed in. Sign in to go on."
# The keyring still holds the session of the first sign-in (the same account), so the notice says that one may come back.
not_remembered="This sign-in will not be remembered: your keyring stayed locked. Next time you are signed in only if your keyring still holds an earlier sign-in of this account."

# Everything a reader acts on, from here to the end.
events="$work/events.jsonl"
: >"$events"
/usr/bin/python3 "$here/../../support/atspi_heard.py" record "$events" >"$work/recorder.out" 2>"$work/recorder.err" &
recorder_pid=$!
e2e_on_exit() {
  kill "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null
  cp "$events" "$artefacts/events.jsonl" 2>/dev/null
  return 0
}
recorder_ready() { grep -qx ready "$work/recorder.out"; }
wait_until "the recorder of the accessibility bus did not start: $(cat "$work/recorder.err")" recorder_ready

# The number of the record's next line: what a reader hears from there on is `heard_since` it.
mark() { echo $(($(wc -l <"$events") + 1)); }
heard_since() { /usr/bin/python3 "$here/../../support/atspi_heard.py" heard "$events" "$app_pid" "$1"; }
# How many times a reader heard a sentence (a line of what it heard that holds it) since a mark; a control read again
# as its window takes the keyboard back (after the keyring's prompt had it) is not heard anew.
times_heard() { heard_since "$1" | grep -v '^again ' | grep -cF -- "$2"; }
# The same, a control read again as its window takes the keyboard back included: a sentence that must never be read
# is not read then either.
times_read() { heard_since "$1" | grep -cF -- "$2"; }
# The control with the keyboard as a reader finds it: "<role>|<name>|<description>", or nothing.
focused() {
  timeout 60 /usr/bin/python3 - "$app_pid" 2>>"$work/reader.err" <<'PY'
import sys
import pyatspi
from atspi_tree import read_until, walk

def focused(app):
    return [n for n in walk(app) if n.getState().contains(pyatspi.STATE_FOCUSED)] if app else []

for n in read_until(int(sys.argv[1]), focused, seconds=10):
    print("%s|%s|%s" % (n.getRoleName(), n.name, n.description))
PY
}
# Waits until the reader has heard a control take the keyboard since a mark, and keeps what it heard and the control
# with the keyboard under the given name in the artefact folder.
settle_reader() {  # <mark> <name>
  wait_until "the reader heard no control take the keyboard since the mark" heard_focus_since "$1"
  e2e_settled
  heard_since "$1" >"$artefacts/heard-$2.txt"
  focused >"$artefacts/focused-$2.txt"
  echo "-- heard ($2):"
  cat "$artefacts/heard-$2.txt"
  echo "-- with the keyboard: $(cat "$artefacts/focused-$2.txt")"
}
heard_focus_since() { heard_since "$1" | grep -qE '^(focus|again) '; }
# Whether the reader heard since a mark the control with the keyboard read with the unlock sentence of a sign-in.
heard_with_sentence() { heard_since "$1" | grep -qF -- "$unlock_to_sign_in"; }

# ---- 1. A sign-in kept once the keyring is unlocked: the main window holds the keyboard.
e2e_launch
wait_for '^content signIn$'
asked=$(mark)
e2e_enter_code
wait_for "^waitText $unlock_to_sign_in\$"
keyring_prompt_wait
wait_until "the reader heard no control take the keyboard with the unlock sentence" heard_with_sentence "$asked"
heard_since "$asked" | grep -E '^(focus|again) push button name=Stop Waiting description=$' &&
  fail "\"Stop Waiting\" took the keyboard read without what the window waits for"
# Answered, the prompt closes, and the window is active again at once (as a window manager makes it): it is read with
# what follows the prompt, never with the request to answer it.
from=$(mark)
keyring_prompt_unlock
e2e_focus_window
wait_for '^content mainView$'
wait_for '^row trip '
e2e_focus_window
settle_reader "$from" signed-in
cp "$probe.png" "$artefacts/signed-in.png" 2>/dev/null
[ -s "$artefacts/focused-signed-in.txt" ] || fail "after the sign-in no control of the main window holds the keyboard"
[ "$(times_read "$from" "$unlock_to_sign_in")" = 0 ] ||
  fail "the window, active again, was read with the unlock sentence of the prompt that closed: $(heard_since "$from" | grep -F -- "$unlock_to_sign_in")"
echo "an answered unlock: the window active again was never read with the prompt's sentence"

# Signed in again with the keyring unlocked (the session it kept removed, so that the next launch is signed out):
# the save is over before anyone could wait for it, and a reader hears nothing of it ("Stop Waiting" never takes the
# keyboard, where Space would stop the save).
e2e_quit_app
secret-tool clear service "$keyring_session_service" account session || fail "could not remove the kept session"
e2e_launch
wait_for '^content signIn$'
from=$(mark)
e2e_enter_code
wait_for '^content mainView$'
wait_for '^row trip '
e2e_focus_window
settle_reader "$from" saved-quietly
[ "$(times_read "$from" "Stop Waiting")" = 0 ] ||
  fail "the reader heard the keyring's wait of an ordinary save: $(heard_since "$from" | grep -F -- "Stop Waiting")"
echo "an ordinary save: the reader heard nothing of the keyring"
e2e_quit_app

# ---- 2. A launch whose unlock prompt is dismissed.
keyring_lock
e2e_launch
wait_for '^content keyringWait$'
wait_for "^waitText $launch_unlock\$"
keyring_prompt_wait
from=$(mark)
keyring_prompt_dismiss
wait_for "^errorText $stayed_locked\$"
wait_for '^content signIn$'
e2e_focus_window
wait_for '^focus signIn'
settle_reader "$from" launch-dismissed
cp "$probe.png" "$artefacts/launch-dismissed.png" 2>/dev/null
IFS='|' read -r role name description <"$artefacts/focused-launch-dismissed.txt"
[ "$description" = "$stayed_locked" ] ||
  fail "the control with the keyboard ($role \"$name\") is read with \"$description\", not with what the window says: \"$stayed_locked\""
[ "$(times_heard "$from" "$stayed_locked")" = 1 ] ||
  fail "the reader heard \"$stayed_locked\" $(times_heard "$from" "$stayed_locked") times, not once"
[ "$(times_read "$from" "$launch_unlock")" = 0 ] ||
  fail "the reader heard the unlock sentence of the prompt that went: $(heard_since "$from" | grep -F -- "$launch_unlock")"
echo "a dismissed launch prompt: the reader heard once, with the control that has the keyboard, what the window says"

# ---- 3. A sign-in whose unlock prompt is dismissed: the notice of a sign-in for this run only.
from=$(mark)
e2e_enter_code
keyring_prompt_dismiss
wait_for '^content mainView$'
wait_for "^accountNotice $not_remembered\$"
e2e_focus_window
settle_reader "$from" this-run
cp "$probe.png" "$artefacts/this-run.png" 2>/dev/null
IFS='|' read -r role name description <"$artefacts/focused-this-run.txt"
[ "$role|$name" = "push button|OK" ] || fail "the notice's OK does not hold the keyboard: $role \"$name\" has it"
[ "$description" = "$not_remembered" ] || fail "the notice's OK is read with \"$description\", not with the notice"
[ "$(times_heard "$from" "$not_remembered")" = 1 ] ||
  fail "the reader heard the notice $(times_heard "$from" "$not_remembered") times, not once"
from=$(mark)
# Return presses the focused OK, as in the desktop's own dialogs.
xdotool key Return
wait_gone '^accountNotice '
settle_reader "$from" notice-closed
[ -s "$artefacts/focused-notice-closed.txt" ] || fail "once the notice is closed no control of the main window holds the keyboard"
grep -q '|OK|' "$artefacts/focused-notice-closed.txt" && fail "the keyboard stayed on the closed notice's OK"
echo "a sign-in for this run only: its notice held the keyboard on OK, heard once, and the main window kept it after"
exit 0
