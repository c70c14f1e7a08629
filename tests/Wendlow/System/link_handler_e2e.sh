#!/usr/bin/env bash
# A wendlow:// link opened through xdg-open reaches the running app. The handler is registered in a
# scratch home the way scripts/run registers it, and xdg-open runs in its generic mode (no desktop
# environment), which starts the first word of the entry's Exec as it stands. The app runs offscreen;
# xdg-open only needs a display to be named, so the script runs under a display of its own.
#   link_handler_e2e.sh <binary> <scripts/link-handler>
set -uo pipefail
binary=$1 handler=$2
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
fi
command -v xdg-open >/dev/null || { echo "xdg-open is missing (scripts/install-deps installs xdg-utils)"; exit 1; }
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_DIRS="$scratch/none"
export QT_QPA_PLATFORM=offscreen VQ_UPDATE_OFF=1 XDG_CURRENT_DESKTOP=X-Generic
unset DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG BROWSER
app=""
trap '[ -n "$app" ] && kill $app 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT
log="$scratch/cache/Wendlow/diaglog.txt"
wait_for() {
  for _ in $(seq 1 200); do
    grep -qF -- "$1" "$log" 2>/dev/null && return 0
    kill -0 $app 2>/dev/null || { echo "the app ended early"; cat "$scratch/err"; exit 1; }
    sleep 0.1
  done
  echo "no log line containing: $1"
  cat "$log" 2>/dev/null
  exit 1
}

bash "$handler" register "$binary" || { echo "registering the handler failed"; exit 1; }
grep -qx "Exec=$binary %u" "$XDG_DATA_HOME/applications/wendlow.desktop" || {
  echo "the entry does not name the program bare:"
  cat "$XDG_DATA_HOME/applications/wendlow.desktop"
  exit 1
}
[ "$(xdg-mime query default x-scheme-handler/wendlow)" = wendlow.desktop ] || { echo "not the default handler"; exit 1; }

"$binary" >"$scratch/out" 2>"$scratch/err" </dev/null &
app=$!
wait_for "launch: "
xdg-open 'wendlow://app/auth/magic?email=pat%40example.com&t=through-xdg-open' >"$scratch/open.out" 2>&1 </dev/null
status=$?
[ "$status" = 0 ] || { echo "xdg-open ended with $status:"; cat "$scratch/open.out"; exit 1; }
wait_for "magic link received for pat@example.com"

# Undone again: the entry and the default are gone.
bash "$handler" unregister
[ ! -e "$XDG_DATA_HOME/applications/wendlow.desktop" ] || { echo "the entry is still there"; exit 1; }
[ -z "$(xdg-mime query default x-scheme-handler/wendlow)" ] || { echo "the default is still set"; exit 1; }
exit 0
