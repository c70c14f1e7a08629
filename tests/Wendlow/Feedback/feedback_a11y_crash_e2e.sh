#!/usr/bin/env bash
# End to end: a screen reader reads the composer while a report goes out. The real app, signed in against the
# fake server, on a short Xvfb screen at the given QT_SCALE_FACTOR under a framing window manager, with the
# accessibility bus running and Qt's bridge on, and pinned to one core beside busy loops (a loaded machine).
# A client of the bus (pyatspi) opens "Send Feedback…" through the menu item's action, types the message
# through the text interface, presses Send through the action interface, and then reads the whole window
# (names, roles, states, extents, relations, the focused control) every 0.2 s until the thank-you card's
# Done is there; Done closes the window. That, a number of times in one run: the app must live through
# every round and every report must reach the server.
#   feedback_a11y_crash_e2e.sh <wendlow binary> <fake-server binary> <fake-feedback-server binary>
#                              <x11-desktop helper> <artefact folder> <width>x<height> <scale> [rounds]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
screen=$6 scale=$7 rounds=${8:-8}
export WL_E2E_SCREEN=${screen}x24
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 feedback_server=$3 desktop=$4 artefacts=$5/$screen-$scale
e2e_begin "$artefacts"
export FEEDBACK_QA_MUTE=1
command -v evilwm >/dev/null || { echo "evilwm is missing (scripts/install-deps installs it)"; exit 1; }
command -v taskset >/dev/null || { echo "taskset is missing (util-linux)"; exit 1; }
wm_pid="" feedback_pid="" busy_pids=()
e2e_on_exit() {
  local pid
  for pid in "${busy_pids[@]}" $feedback_pid $wm_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
}
e2e_start_a11y_bus
evilwm -fn fixed >"$work/wm.log" 2>&1 &  # "fixed": the font every X server has built in
wm_pid=$!
"$desktop" wait-wm || fail "evilwm did not start: $(cat "$work/wm.log")"

# The feedback server first (its log is kept apart), then the app's fake server, whose session is in the keyring.
e2e_launch_server "fake-feedback-server: serving on" "$feedback_server"
feedback_pid=$server_pid feedback_origin=$origin
mv "$work/server.out" "$work/feedback.out"
e2e_start_server
printf 'hub_key=%s\n' 0123456789abcdef0123456789abcdef01234567 >"$work/feedback-hub.conf"
printf '%s' '{"token":"fake-session-token","email":"traveler@example.com","account":"acc-sample"}' |
  secret-tool store --label="Wendlow session" service com.halvornstudios.wendlow account session ||
  fail "could not store the session"

# One core of those this run may use, shared by the app and two loops that never rest.
core=$(/usr/bin/python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
for _ in 1 2; do
  taskset -c "$core" bash -c 'while :; do :; done' &
  busy_pids+=($!)
done

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_SCALE_FACTOR=$scale WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin \
  WL_FEEDBACK_ORIGIN=$feedback_origin WENDLOW_FEEDBACK_HUB_CONF=$work/feedback-hub.conf \
  taskset -c "$core" "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

# The reader waits for each step up to the wait limit; all its rounds together, a few times that.
timeout $((e2e_wait_limit * 5)) /usr/bin/python3 - "$app_pid" "$rounds" >"$artefacts/reader.txt" 2>"$work/reader.err" <<'PY'
import sys
import time

import pyatspi
from atspi_tree import WAIT_LIMIT, find, read_until, running, walk
from gi.repository import GLib

pid, rounds = int(sys.argv[1]), int(sys.argv[2])
WINDOW_ROLES = (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)


def say(line):
    print(line, flush=True)


def tolerant(read):
    """`read`, answering None when a node it asks about went away meanwhile (as nodes do while the window
    changes); the next look asks again."""
    def attempt(*args):
        try:
            return read(*args)
        except GLib.GError:
            return None
    return attempt


def find_composer(app):
    if app is None:
        return None
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.getRole() in WINDOW_ROLES and w.name == "Send Feedback":
            return w
    return None


composer = tolerant(find_composer)


def button(node, name):
    return find(node, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name)


@tolerant
def read_all(window):
    """Reads every node as a screen reader does; the Done button once the thank-you card shows it."""
    done = None
    for n in walk(window):
        n.name, n.description, n.getRole(), n.getIndexInParent()
        state = n.getState()
        if "Component" in pyatspi.utils.listInterfaces(n):
            n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if state.contains(pyatspi.STATE_FOCUSED):
            for relation in n.getRelationSet():
                for t in range(relation.getNTargets()):
                    relation.getTarget(t).name
        if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Done" and state.contains(pyatspi.STATE_SHOWING):
            done = n
    return done


app = read_until(pid, lambda a: a)
if app is None:
    say("the app never came onto the accessibility bus")
    sys.exit(2)
item = read_until(pid, tolerant(lambda a: a and find(a, lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM
                                                     and n.name == "Send Feedback…")))
if item is None:
    say("no Send Feedback… menu item on the bus")
    sys.exit(2)
for round_ in range(1, rounds + 1):
    item.queryAction().doAction(0)
    window = read_until(pid, composer)
    message = window and read_until(pid, tolerant(lambda _: find(window, lambda n: n.name == "Message"
                                                                 and n.getRole() == pyatspi.ROLE_TEXT)))
    if message is None:
        say("round %d: no composer with its message field" % round_)
        sys.exit(2)
    message.queryEditableText().setTextContents("Round %d: the map froze after I added a stop" % round_)
    send = read_until(pid, tolerant(lambda _: (lambda b: b if b and b.getState().contains(pyatspi.STATE_ENABLED)
                                               else None)(button(window, "Send"))))
    if send is None:
        say("round %d: Send never became enabled" % round_)
        sys.exit(2)
    send.queryAction().doAction(0)
    done = None
    deadline = time.time() + WAIT_LIMIT
    while done is None and time.time() < deadline and running(pid):
        done = read_all(window)
        time.sleep(0.2)
    if done is None:
        say("round %d: the thank-you card never showed Done" % round_)
        sys.exit(2)
    say("round %d: thank-you card read" % round_)
    done.queryAction().doAction(0)
    if not read_until(pid, tolerant(lambda a: a is not None and find_composer(a) is None)):
        say("round %d: the composer stayed open after Done" % round_)
        sys.exit(2)
say("all %d rounds read" % rounds)
PY
reader=$?
cat "$artefacts/reader.txt"
if ! kill -0 "$app_pid" 2>/dev/null; then
  wait "$app_pid"
  status=$?
  app_pid=""
  tail -30 "$work/app.err"
  fail "the app ended (status $status) while the composer was read over the accessibility bus"
fi
((reader == 0)) || fail "the reader stopped (status $reader): $(tail -5 "$work/reader.err")"
reports=$(grep -c '^POST /report ' "$work/feedback.out")
((reports == rounds)) || fail "$reports of $rounds reports reached the server"
echo "the app read over the accessibility bus through $rounds sends at scale $scale on one busy core"
exit 0
