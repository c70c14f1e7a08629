#!/usr/bin/env bash
# End to end: a screen reader's view of the update card. The real app under Xvfb against the local fake server, with
# the preview card asked for (VQ_UPDATE_PREVIEW_CARD=1), the accessibility bus of its D-Bus session running and Qt's
# bridge on; the card's tree is read over that bus with pyatspi, as a screen reader reads it. The card must be a
# dialog named by its news ("Wendlow 9.9.9 is ready") and described by its body, with the focus on "Later" once it is
# active, and no image a reader would meet without a name.
#   update_card_accessibility_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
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
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 VQ_UPDATE_PREVIEW_CARD=1 WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin \
  WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_for '^content signIn$'
# The card's window is titled by its news; given the keyboard focus, it is the one a reader is in.
e2e_find_window '^Wendlow 9\.9\.9 is ready$'
xdotool windowfocus --sync "$window" || fail "could not focus the update card"

# Reads the app's tree until the card is in it with the focus on one of its controls (or 30 s have passed); prints
# the card, what it holds that is shown, and the control with the focus.
timeout $((e2e_wait_limit * 2)) /usr/bin/python3 - "$app_pid" >"$artefacts/tree.txt" 2>"$work/reader.err" <<'PY'
import sys
import pyatspi
from atspi_tree import find, read_until, walk

pid = int(sys.argv[1])

def card_and_focus(app):
    card = find(app, lambda n: n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT) and "9.9.9" in (n.name or ""))
    focused = [n for n in walk(card) if n.getState().contains(pyatspi.STATE_FOCUSED)]
    return card, focused

card, focused = read_until(pid, card_and_focus, done=lambda found: found[1])
if card is not None:
    print("card role=%s name=%r description=%r" % (card.getRoleName(), card.name, card.description))
    for n in walk(card):
        if n is not card and n.getState().contains(pyatspi.STATE_SHOWING):
            print("shown role=%s name=%r" % (n.getRoleName(), n.name))
    for n in focused:
        print("focus role=%s name=%r" % (n.getRoleName(), n.name))
PY
cat "$artefacts/tree.txt"
[ -s "$artefacts/tree.txt" ] || fail "no update card of the app was read over the accessibility bus: $(tail -5 "$work/reader.err")"
has() { grep -qE -- "$1" "$artefacts/tree.txt" || fail "the update card read over the bus has no $2"; }
has "^card role=dialog name='Wendlow 9\.9\.9 is ready' description='Downloaded and verified in the background\. One quick relaunch finishes it\.'$" \
  "dialog named \"Wendlow 9.9.9 is ready\" and described by its body"
has "^focus role=push button name='Later'$" "focus on \"Later\""
grep -qE "^shown role=(image|icon) name=''$" "$artefacts/tree.txt" && fail "the update card shows a reader an image with no name"
echo "the update card is read as its news with the focus on its first action; the tree read is in $artefacts/tree.txt"
exit 0
