#!/usr/bin/env bash
# End to end: a screen reader's view of the sign-in window. The real app under Xvfb against the local fake server,
# with the accessibility bus of its D-Bus session running and Qt's bridge on; the window's tree is read over that bus
# with pyatspi, as a screen reader reads it. The e-mail and password fields must be named by the labels over them
# ("Email", "Password") and tied to those labels, the e-mail field keeping its placeholder as its description.
# Then, signed in by code and quit, the keyring's daemon is stopped (SIGSTOP) and the app launched again: while the
# launch waits on the keyring, "Stop Waiting" holds the keyboard and is read with what the window says it waits
# for; once the daemon goes on, the window goes on signed in.
#   signin_accessibility_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png" "$artefacts/tree.txt"
e2e_start_a11y_bus

e2e_start_server
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe \
  "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_for '^content signIn$'
e2e_focus_window
wait_for '^focus signInEmail$'

# Reads the app's tree until both fields are in it (or 30 s have passed); prints the fields and their labels.
timeout $((e2e_wait_limit * 2)) /usr/bin/python3 - "$app_pid" >"$artefacts/tree.txt" 2>"$work/reader.err" <<'PY'
import sys
import pyatspi
from atspi_tree import read_until, walk

pid = int(sys.argv[1])
FIELD_ROLES = (pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_TEXT)

def fields(app):
    return [n for n in walk(app) if n.getRole() in FIELD_ROLES and n.getState().contains(pyatspi.STATE_SHOWING)]

def label_of(field):
    for relation in field.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for t in range(relation.getNTargets()):
                return relation.getTarget(t).name
    return ""

found = read_until(pid, fields, done=lambda found: len(found) >= 2)
for f in found:
    print("field role=%s name=%r label=%r description=%r" % (f.getRoleName(), f.name, label_of(f), f.description))
PY
cat "$artefacts/tree.txt"
[ -s "$artefacts/tree.txt" ] || fail "no text field of the app was read over the accessibility bus: $(tail -5 "$work/reader.err")"
has() { grep -qE -- "$1" "$artefacts/tree.txt" || fail "the sign-in window read over the bus has no $2"; }
has "^field role=text name='Email' label='EMAIL' description='you@example.com'$" \
  "e-mail field named \"Email\", labelled by \"EMAIL\", described by its placeholder"
has "^field role=password text name='Password' label='PASSWORD' " "password field named \"Password\", labelled by \"PASSWORD\""
grep -q "name=''" "$artefacts/tree.txt" && fail "a text field of the sign-in window has no name"
echo "the sign-in fields are named by their labels over the accessibility bus; the tree read is in $artefacts/tree.txt"

# ---- The launch waiting on a keyring that does not answer
command -v gdbus >/dev/null || { echo "gdbus is missing (scripts/install-deps installs it)"; exit 1; }
settings="$artefacts/settings-probe.txt"
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
e2e_sign_in_by_code
e2e_quit_app
# The keyring daemon of this session, by the bus's own word; stopped, and continued by its id.
keyring_pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets |
  sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
[ -n "$keyring_pid" ] || fail "no keyring daemon on the bus"
e2e_on_exit() { kill -CONT "$keyring_pid" 2>/dev/null; }
kill -STOP "$keyring_pid" || fail "could not stop the keyring daemon"
# Test builds wait this long before the form takes input again without the keyring's answer: longer than the read.
e2e_launch QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 WL_TEST_SESSION_SAVE_WAIT_MS=120000
wait_for '^content keyringWait$'
wait_for '^waitText The keyring is not answering'
sentence=$(sed -n 's/^waitText //p' "$probe")
e2e_focus_window
wait_for '^focus signInStopWaiting$'
cp "$probe.png" "$artefacts/keyring-wait.png" 2>/dev/null
timeout $((e2e_wait_limit * 2)) /usr/bin/python3 - "$app_pid" >"$artefacts/keyring-wait.txt" 2>"$work/reader-wait.err" <<'PY'
import sys
import pyatspi
from atspi_tree import read_until, walk

pid = int(sys.argv[1])

def focused(app):
    return [n for n in walk(app) if n.getState().contains(pyatspi.STATE_FOCUSED)] if app else []

for n in read_until(pid, focused):
    print("focused role=%s name=%r description=%r" % (n.getRoleName(), n.name, n.description))
PY
cat "$artefacts/keyring-wait.txt"
grep -qxF "focused role=push button name='Stop Waiting' description='$sentence'" "$artefacts/keyring-wait.txt" ||
  fail "while the launch waits on the keyring, the reader finds no \"Stop Waiting\" with the keyboard, read with \"$sentence\": $(tail -3 "$work/reader-wait.err")"
kill -CONT "$keyring_pid"
wait_for '^content mainView$'
echo "while the launch waited on the keyring, \"Stop Waiting\" held the keyboard and was read with its sentence"
exit 0
