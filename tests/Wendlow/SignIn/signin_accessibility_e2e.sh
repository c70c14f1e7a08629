#!/usr/bin/env bash
# End to end: a screen reader's view of the sign-in window. The real app under Xvfb against the local fake server,
# with the accessibility bus of its D-Bus session running and Qt's bridge on; the window's tree is read over that bus
# with pyatspi, as a screen reader reads it. The e-mail and password fields must be named by the labels over them
# ("Email", "Password") and tied to those labels, the e-mail field keeping its placeholder as its description.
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
timeout 60 /usr/bin/python3 - "$app_pid" >"$artefacts/tree.txt" 2>"$work/reader.err" <<'PY'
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
exit 0
