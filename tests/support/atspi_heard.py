# What a screen reader is told over the accessibility bus, for the end-to-end scripts that start the bus with
# e2e_start_a11y_bus (tests/support/e2e.sh puts this folder on PYTHONPATH).
#
#   python3 atspi_heard.py record <file>         records, until ended, one JSON line per event a screen reader acts
#                                                on (a control taking the keyboard, a change of a control's name or
#                                                description), of every application; prints "ready" once listening
#   python3 atspi_heard.py heard <file> <pid> [from-line]
#                                                prints what a reader hears of the process `pid` from that line of
#                                                the record on (the first is 1), one line each:
#                                                  focus <role> name=<name> description=<description>
#                                                  again <role> …         (the control that had the keyboard, read
#                                                                          again as its window takes it back)
#                                                  description <text>     (of the control with the keyboard)
#                                                  name <text>            (of the control with the keyboard)
#
# A reader reads a control as it takes the keyboard (its name and description as the bus has them then: a reader
# keeps what the bus last told it of a control, so a description changed without telling is read stale), and reads
# a new name or description of the control that has the keyboard; a change of another control it keeps for later.
import json
import sys
import time

import pyatspi

TYPES = (
    "object:state-changed:focused",
    "object:property-change:accessible-description",
    "object:property-change:accessible-name",
)


def ident(node):
    """The node's address on the bus, which names it across events."""
    return "%d%s" % (node.get_process_id(), node.path)


def record(path):
    out = open(path, "a", buffering=1)

    def on_event(event):
        kind = str(event.type)
        try:
            source = event.source
            line = {"type": kind, "pid": source.get_process_id(), "id": ident(source), "t": round(time.time(), 3)}
            line["role"] = source.getRoleName()
            line["name"] = source.name
            line["description"] = source.description
        except Exception:
            return
        if "state-changed" in kind:
            line["detail1"] = event.detail1
        if "property-change" in kind:
            line["value"] = event.any_data if isinstance(event.any_data, str) else None
        out.write(json.dumps(line) + "\n")

    pyatspi.Registry.registerEventListener(on_event, *TYPES)
    print("ready", flush=True)
    pyatspi.Registry.start()


def heard(path, pid, first=1):
    locus = None
    with open(path) as f:
        for number, text in enumerate(f, start=1):
            try:
                event = json.loads(text)
            except ValueError:
                continue
            if event.get("pid") != pid:
                continue
            kind = event["type"]
            if kind.startswith("object:state-changed:focused"):
                if event.get("detail1") != 1:
                    continue
                again = event["id"] == locus
                locus = event["id"]
                if number >= first:
                    print("%s %s name=%s description=%s"
                          % ("again" if again else "focus", event["role"], event["name"], event["description"]))
            elif event["id"] == locus and number >= first:
                value = event["value"] if event.get("value") is not None else event[kind.rsplit("-", 1)[1]]
                print("%s %s" % (kind.rsplit("-", 1)[1], value))


if __name__ == "__main__":
    if sys.argv[1] == "record":
        record(sys.argv[2])
    else:
        heard(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 1)
