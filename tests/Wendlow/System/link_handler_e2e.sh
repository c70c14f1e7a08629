#!/usr/bin/env bash
# A wendlow:// link opened through xdg-open reaches the running app. The handler is registered in a
# scratch home the way scripts/run registers it, and xdg-open runs in its generic mode (no desktop
# environment), which starts the first word of the entry's Exec as it stands. The app runs offscreen;
# xdg-open only needs a display to be named, so the script runs under a display of its own.
# With "--installed <build folder>", the build is installed into a scratch prefix with `cmake --install`
# instead, which registers the installed copy, and the link must reach that copy.
#   link_handler_e2e.sh <binary> <scripts/link-handler> [--installed <build folder>]
set -uo pipefail
binary=$1 handler=$2 build=""
[ "${3:-}" = --installed ] && build=$4
source "$(dirname "$0")/../../support/e2e.sh"
if [ -z "${DISPLAY:-}" ]; then
  e2e_xvfb_run 640x480x24 bash "$0" "$@"
fi
command -v xdg-open >/dev/null || { echo "xdg-open is missing (scripts/install-deps installs xdg-utils)"; exit 1; }
e2e_scratch
mkdir -p "$work/run" && chmod 700 "$work/run"
export HOME="$work" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" XDG_DATA_DIRS="$work/none"
export QT_QPA_PLATFORM=offscreen VQ_UPDATE_OFF=1 XDG_CURRENT_DESKTOP=X-Generic
unset DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG BROWSER
log="$work/cache/Wendlow/diaglog.txt"
entry="$XDG_DATA_HOME/applications/wendlow.desktop"

if [ -n "$build" ]; then
  prefix="$work/opt/Wendlow"
  cmake --install "$build" --prefix "$prefix" >"$work/install.out" 2>&1 || fail "the install failed: $(cat "$work/install.out")"
  binary="$prefix/bin/wendlow"
  [ -x "$binary" ] || fail "nothing installed at $binary"
else
  bash "$handler" register "$binary" || fail "registering the handler failed"
fi
grep -qxF "Exec=$binary %u" "$entry" || fail "the entry does not name the program bare: $(grep ^Exec= "$entry")"
[ "$(xdg-mime query default x-scheme-handler/wendlow)" = wendlow.desktop ] || fail "not the default handler"

"$binary" >"$work/app.out" 2>"$work/app.err" </dev/null &
app_pid=$!
wait_in "$log" "launch: "
xdg-open 'wendlow://app/auth/magic?email=pat%40example.com&t=through-xdg-open' >"$work/open.out" 2>&1 </dev/null ||
  fail "xdg-open ended with $?: $(cat "$work/open.out")"
wait_in "$log" "magic link received for pat@example\\.com"

# Undone again: the entry and the default are gone.
bash "$handler" unregister
[ ! -e "$entry" ] || fail "the entry is still there"
[ -z "$(xdg-mime query default x-scheme-handler/wendlow)" ] || fail "the default is still set"
echo "PASS: a link opened through xdg-open reached the running app${build:+ (installed)}"
