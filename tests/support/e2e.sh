# Shared steps of the end-to-end scripts (tests/Wendlow/**/*_e2e.sh): sourced, never run.
# A script calls e2e_enter first, sets `probe` (the window probe's report), then e2e_begin and
# e2e_start_server; `fail`, `wait_in` and `wait_for` are then at hand, and `cleanup` ends the app and
# the server whatever happens (and then runs the script's own `e2e_on_exit`, when it has one).
# A script without a window of its own skips e2e_enter and e2e_begin and calls e2e_scratch.

# Runs the calling script again under a display of its own (-a: several runs at once; 1400 by 900 unless
# WL_E2E_SCREEN names another, as 1440x900x24) and a D-Bus session with a keyring of its own; returns once inside.
e2e_enter() {
  local script=$1
  shift
  if [ "${WL_E2E_INSIDE:-}" != 1 ]; then
    export WL_E2E_INSIDE=1
    unset WL_IN_KEYRING_SESSION
    exec xvfb-run -a -s "-screen 0 ${WL_E2E_SCREEN:-1400x900x24}" bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/with-keyring" \
      bash "$script" "$@"
  fi
}

# Skips the run (status 77) without a keyring; makes a scratch folder ($work) and sets the clean-up.
e2e_scratch() {
  [ "${WL_KEYRING_AVAILABLE:-}" = 1 ] || { echo "no keyring in this environment"; exit 77; }
  command -v secret-tool >/dev/null || { echo "secret-tool is missing (scripts/install-deps installs it)"; exit 1; }
  work=$(mktemp -d)
  server_pid="" app_pid=""
  trap cleanup EXIT
}

# Makes the artefact folder, then the scratch folder; checks the tools of a run on the display.
e2e_begin() {
  mkdir -p "$1"
  e2e_scratch
  command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/install-deps installs it)"; exit 1; }
  export QT_QPA_PLATFORM=xcb VQ_UPDATE_OFF=1
}

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  declare -F e2e_on_exit >/dev/null && e2e_on_exit
  rm -rf "$work"
}

fail() {
  # The app's own log, when the script keeps it in its scratch folder.
  [ -f "${work:-}/cache/Wendlow/diaglog.txt" ] && { tail -15 "$work/cache/Wendlow/diaglog.txt"; echo; }
  echo "FAIL: $*"
  [ -f "${probe:-}" ] && cat "$probe"
  [ -f "$work/app.err" ] && tail -20 "$work/app.err"
  [ -f "$work/server.out" ] && tail -20 "$work/server.out"
  exit 1
}

# Waits up to 20 s for a line matching a pattern in a file.
wait_in() {
  for _ in $(seq 1 200); do
    grep -qE -- "$2" "$1" 2>/dev/null && return 0
    [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && fail "the app ended early"
    sleep 0.1
  done
  fail "no line matching $2 in $(basename "$1")"
}

# Waits up to 20 s for a line of the probe report matching a pattern.
wait_for() { wait_in "$probe" "$1"; }

# Finds the app's first visible window (the app started as `app_pid`) and gives it the keyboard focus; sets `wid`.
e2e_focus_window() {
  wid=$(xdotool search --sync --onlyvisible --pid "$app_pid" | head -1)
  [ -n "$wid" ] || fail "no window of the app"
  xdotool windowfocus --sync "$wid" || fail "could not focus the window"
}

# Runs a server command (the words after the first) and waits up to 10 s for the line of its standard
# output that starts with the first word and names its origin; sets `origin`.
e2e_launch_server() {
  local banner=$1
  shift
  "$@" >"$work/server.out" 2>"$work/server.err" </dev/null &
  server_pid=$!
  origin=""
  for _ in $(seq 1 100); do
    origin=$(sed -n "s|^$banner \\(http://[^ ]*\\)\$|\\1|p" "$work/server.out")
    [ -n "$origin" ] && break
    sleep 0.1
  done
  [ -n "$origin" ] || fail "$(basename "$1") did not start"
}

# Starts the fake server ($server) on a free loopback port, with any further options; sets `origin`.
e2e_start_server() { e2e_launch_server "fake-server: serving sample data on" "$server" --port 0 "$@"; }
