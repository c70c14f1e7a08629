#!/usr/bin/env bash
# A person's launch shows the main window on a real X server (Xvfb), whoever ends up as the app's
# parent, and a launch as the autostart entry makes it stays windowless:
#   1. `gio launch` of a desktop entry in a scratch home, under a subreaper named "systemd" as on a
#      desktop whose user service manager adopts what a launcher leaves behind (gio exits at once);
#   2. a launcher that exits at once and leaves the app to a subreaper named "systemd";
#   3. the autostart entry's own command (`env WENDLOW_LOGIN_LAUNCH=1 <program>`), through gio launch.
# A shown window must stay shown (no hold that hides it again while the launch is attributed).
#   launch_shows_window_e2e.sh <binary> <subreaper helper> <artefact folder>
# Runs itself on an X server of its own (several test runs share the machine: never a fixed display).
set -uo pipefail
source "$(dirname "$0")/../../support/e2e.sh"
if [ -z "${LAUNCH_E2E_INNER:-}" ]; then
  for tool in xvfb-run xdotool gio; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
  LAUNCH_E2E_INNER=1 e2e_xvfb_run 1280x800x24 bash "$0" "$@"
fi
binary=$1 subreaper=$2 artefacts=$3
mkdir -p "$artefacts"
scratch=$(mktemp -d)
mkdir -p "$scratch/run" "$scratch/data/applications" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" XDG_STATE_HOME="$scratch/state"
export XDG_DATA_DIRS="$scratch/none" VQ_UPDATE_OFF=1 WL_UI_PROBE="$scratch/probe"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY WENDLOW_LOGIN_LAUNCH VQ_BACKGROUND_LAUNCH VQ_FOREGROUND_LAUNCH
app="" helper=""
stop_app() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  # The app is not this shell's child (its launcher left it): wait for it to be gone.
  [ -n "$app" ] && until_true "the app to end on SIGTERM" app_gone
  [ -n "$helper" ] && kill "$helper" 2>/dev/null && wait "$helper" 2>/dev/null
  app="" helper=""
  rm -f "$log" "$scratch/app.pid" "$scratch/probe" "$scratch/probe.png"
}
trap 'stop_app; rm -rf "$scratch"' EXIT
log="$scratch/cache/Wendlow/diaglog.txt"
launches="$scratch/state/Wendlow/launches.log"
fail() { echo "FAIL: $*"; cat "$log" "$launches" 2>/dev/null; exit 1; }
until_true() {  # until_true <what> <command…>: up to the wait limit of e2e.sh
  local what=$1; shift
  wait_until "timed out waiting for: $what" "$@"
}
visible() { xdotool search --onlyvisible --name '^Wendlow$' >/dev/null 2>&1; }
app_gone() { ! kill -0 "$app" 2>/dev/null || grep -qs '^State:.*Z' "/proc/$app/status"; }
# Once shown, the window stays shown for 3 s: longer than the 1.5 s an unattributed launch would wait
# before holding it again. (Seconds of the clock: a loaded machine makes each look take longer.)
stays_visible() {
  local end=$(($(date +%s%3N) + 3000))
  while (($(date +%s%3N) < end)); do visible || fail "$1: the window was shown, then hidden again"; sleep 0.1; done
}
# The program of the entries: records its process id, then becomes the app.
cat >"$scratch/wendlow-app" <<SCRIPT
#!/bin/sh
echo \$\$ >"$scratch/app.pid"
exec "$binary" "\$@"
SCRIPT
chmod +x "$scratch/wendlow-app"
entry() {  # entry <file> <Exec line>
  printf '[Desktop Entry]\nType=Application\nName=Wendlow\nExec=%s\nTerminal=false\n' "$2" >"$1"
}
gio_launch() {  # gio_launch <entry>: gio exits at once; the app is left to the subreaper
  coproc HELPER { "$subreaper" "$(command -v gio)" launch "$1" 2>"$scratch/gio.err" </dev/null; }
  helper=$HELPER_PID
  until_true "the app's process id" test -s "$scratch/app.pid"
  app=$(cat "$scratch/app.pid")
}

# 1. gio launch of the desktop entry.
entry "$scratch/data/applications/wendlow.desktop" "$scratch/wendlow-app"
gio_launch "$scratch/data/applications/wendlow.desktop"
until_true "the launch decision" grep -qF "launch: window (event none" "$log"
until_true "the window after gio launch" visible
stays_visible "gio launch"
until_true "the launch line" grep -q "launcher=systemd .*person=true" "$launches"
keep_picture() {  # the window's picture from the probe, saved before its report
  until_true "the window's picture" test -s "$scratch/probe"
  cp "$scratch/probe.png" "$artefacts/$1.png"
}
keep_picture gio-launch
stop_app

# 2. Left to a subreaper named "systemd".
coproc HELPER { "$subreaper" "$binary"; }
helper=$HELPER_PID
read -r -t "$e2e_wait_limit" app <&"${HELPER[0]}" || fail "the subreaper did not start the app"
until_true "the launch decision" grep -qF "launch: window (event none" "$log"
until_true "the window of an app left to systemd" visible
stays_visible "a parent named systemd"
until_true "the launch line" grep -q "launcher=systemd .*person=true" "$launches"
keep_picture left-to-systemd
stop_app

# 3. The autostart entry's command stays quiet.
mkdir -p "$scratch/config/autostart"
entry "$scratch/config/autostart/wendlow.desktop" "env WENDLOW_LOGIN_LAUNCH=1 $scratch/wendlow-app"
gio_launch "$scratch/config/autostart/wendlow.desktop"
until_true "the quiet launch decision" grep -qF "launch: quiet (event env WENDLOW_LOGIN_LAUNCH=1 loginItem yes" "$log"
end=$(($(date +%s%3N) + 3000))
while (($(date +%s%3N) < end)); do visible && fail "the autostart launch showed a window"; sleep 0.1; done
kill -0 "$app" 2>/dev/null || fail "the quiet app ended"
stop_app
echo "PASS: gio launch and a parent named systemd show the window; the autostart entry stays quiet"
