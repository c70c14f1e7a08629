# Shared steps of the end-to-end scripts (tests/Wendlow/**/*_e2e.sh): sourced, never run.
# A script calls e2e_enter first, sets `probe` (the window probe's report), then e2e_begin and
# e2e_start_server; `fail`, `wait_in` and `wait_for` are then at hand, and `cleanup` ends the app and
# the server whatever happens (and then runs the script's own `e2e_on_exit`, when it has one, with the script's
# exit status in `e2e_status`).
# A script without a window of its own skips e2e_enter and e2e_begin and calls e2e_scratch.
# Each input (a key, a click, a typed text) is followed by a wait for its effect in the probe's report,
# a server's log or the window's state before the next input or check: the app answers later than the
# input arrives, most of all on a busy machine. A new test of this kind is registered in its CMake
# directory and named to wendlow_x_tests() there (tests/XTests.cmake), which makes it take turns.

# Runs a command on an X server of its own: Xvfb on a free display (-a: several runs at once) with the
# given screen ("1400x900x24"). The server keeps going when its last client leaves (-noreset): a run's
# short-lived clients (xdotool, the desktop helpers, a window manager starting) must never make it start
# over under the app, which would refuse the connections that arrive meanwhile. With
# E2E_XVFB_RESET=1 the server starts over as a bare one does (no other client, no -noreset).
e2e_xvfb_run() {
  local screen=$1 noreset=-noreset
  shift
  [ "${E2E_XVFB_RESET:-}" = 1 ] && noreset=""
  exec xvfb-run -a -s "$noreset -screen 0 $screen" "$@"
}

# Runs the calling script again under a display of its own (e2e_xvfb_run; 1400 by 900 unless WL_E2E_SCREEN
# names another, as 1440x900x24) and a D-Bus session with a keyring of its own; returns once inside. The keyring
# is unlocked unless WL_KEYRING_STATE names another state of scripts/with-keyring (locked, new, none, stoppable);
# its prompts show on that display (tests/support/keyring.sh answers them).
e2e_enter() {
  local script=$1
  shift
  if [ "${WL_E2E_INSIDE:-}" != 1 ]; then
    export WL_E2E_INSIDE=1
    unset WL_IN_KEYRING_SESSION
    e2e_xvfb_run "${WL_E2E_SCREEN:-1400x900x24}" bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/with-keyring" \
      bash "$script" "$@"
  fi
}

# Skips the run (status 77) without a keyring (unless the run asked for none: WL_KEYRING_STATE=none); makes a
# scratch folder ($work) and sets the clean-up.
e2e_scratch() {
  [ "${WL_KEYRING_AVAILABLE:-}" = 1 ] || [ "${WL_KEYRING_STATE:-}" = none ] ||
    { echo "no keyring in this environment"; exit 77; }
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
  e2e_status=$?  # how the script ends, for its own e2e_on_exit
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  declare -F e2e_on_exit >/dev/null && e2e_on_exit
  [ -n "${e2e_other_pid:-}" ] && kill "$e2e_other_pid" 2>/dev/null && wait "$e2e_other_pid" 2>/dev/null
  [ -n "${a11y_bus_pid:-}" ] && kill "$a11y_bus_pid" 2>/dev/null && wait "$a11y_bus_pid" 2>/dev/null
  rm -rf "$work"
}

# Starts the accessibility bus of this D-Bus session, as a desktop session starts it, and returns once it is
# up; `cleanup` ends it. For the scripts that read the app's tree over the bus with pyatspi (and set
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 for the app).
e2e_start_a11y_bus() {
  [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "at-spi2-core is missing (scripts/install-deps installs it)"; exit 1; }
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "python3-pyatspi is missing (scripts/install-deps installs it)"; exit 1; }
  export PYTHONPATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"  # atspi_tree.py
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/a11y-bus.log" 2>&1 &
  a11y_bus_pid=$!
  local end=$((SECONDS + e2e_wait_limit))
  while ((SECONDS < end)); do
    e2e_a11y_bus_up && return 0
    kill -0 "$a11y_bus_pid" 2>/dev/null || break
    sleep 0.1
  done
  e2e_a11y_bus_up || fail "the accessibility bus did not start: $(cat "$work/a11y-bus.log")"
}
# Asked without starting it: a call to the bus itself would have D-Bus start a second launcher.
e2e_a11y_bus_up() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true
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

# How long one wait may last, in seconds of wall-clock time: a limit against a hang only. A state a run waits
# for comes within it on two cores at a load of 50, with room to spare.
e2e_wait_limit=${E2E_WAIT_LIMIT:-120}

# Runs a command (the words after the first) every 0.1 s until it succeeds; fails with the first word
# once the wait limit has passed, or at once when the app (`app_pid`) has ended.
wait_until() {
  local what=$1 end=$((SECONDS + e2e_wait_limit))
  shift
  until "$@"; do
    [ -n "${app_pid:-}" ] && ! kill -0 "$app_pid" 2>/dev/null && fail "the app ended early"
    ((SECONDS < end)) || fail "$what"
    sleep 0.1
  done
}

# Waits for a line matching a pattern in a file.
wait_in() { wait_until "no line matching $2 in $(basename "$1")" grep -sqE -- "$2" "$1"; }

# Waits for a line matching a pattern (the second word) in a file (the first), failing with the words
# after them. The fake servers write their request logs a few times a second, after they answered: a
# request the app's window already shows the answer of may not be in the log yet.
wait_logged() { wait_until "$3" grep -sqE -- "$2" "$1"; }

# Waits for a line of the probe report matching a pattern.
wait_for() { wait_in "$probe" "$1"; }

# Starts the app (`app`, with the environment words given first) against the fake server, with its window's and
# its settings window's probe reports (`probe`, `settings`) made anew; sets `app_pid`.
e2e_launch() {
  rm -f "$probe" "$probe".*png "$settings" "$settings".*.png
  env "$@" WL_API_ORIGIN="$origin" WL_ACCOUNT_ORIGIN="$origin" WL_UI_PROBE="$probe" WL_SETTINGS_PROBE="$settings" \
    "$app" >>"$work/app.out" 2>>"$work/app.err" &
  app_pid=$!
}

# Signs in from the sign-in window with an e-mailed code and waits for the trips.
e2e_sign_in_by_code() {
  e2e_enter_code
  wait_for '^content mainView$'
  wait_for '^row trip '
}

# Quits the app (`app_pid`) as SIGTERM does (its files flushed), waits for it to end, and fails unless it
# ended cleanly.
e2e_quit_app() {
  kill -TERM "$app_pid"
  wait "$app_pid" 2>/dev/null
  local status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "the app ended with status $status on SIGTERM"
}

# Types an e-mail address and a code into the sign-in window with the keyboard, through its code stage (the
# fake server takes any code).
e2e_enter_code() {
  e2e_focus_window
  wait_for '^focus signInEmail$'
  xdotool type --delay 20 "traveler@example.com"
  wait_for '^field signInEmail .* chars=20$'
  xdotool key Tab
  wait_for '^focus signInPassword$'
  xdotool key Tab
  wait_for '^focus signInCodeLink$'
  xdotool key space
  wait_for '^focus signInCode$'
  xdotool type --delay 40 "123456"
}

# Settings ▸ Account ▸ Sign Out, then "Sign Out" in its question, with real clicks and wheel turns (the
# settings probe in `settings`); a path given keeps the question's picture there.
e2e_sign_out_through_settings() {
  e2e_focus_window
  xdotool key ctrl+comma
  wait_in "$settings" '^tab general$'
  local x y w h sx sy sw sh line
  read -r _ _ x y w h <<<"$(grep -m1 '^tabButton Account ' "$settings")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  wait_in "$settings" '^tab account$'
  wait_in "$settings" '^signOut '
  # The button lies below the fold: the wheel scrolls the page until it is inside the window, each turn
  # waited for in the report.
  read -r _ sx sy sw sh <<<"$(grep -m1 '^settings ' "$settings")"
  for _ in $(seq 1 40); do
    line=$(grep -m1 '^signOut ' "$settings")
    read -r _ x y w h <<<"$line"
    [ "$y" -ge "$sy" ] && [ $((y + h)) -le $((sy + sh - 20)) ] && break
    xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 5
    wait_until "the wheel did not move Sign Out (still at $line)" e2e_settings_line_moved "$line"
  done
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  wait_for '^dialog Sign out of Wendlow\?$'
  wait_for '^dialogButton .* Sign Out$'
  if [ -n "${1:-}" ]; then cp "$probe.dialog.png" "$1" 2>/dev/null || fail "no picture of the question"; fi
  read -r _ x y w h _ <<<"$(grep -m1 '^dialogButton .* Sign Out$' "$probe")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}
e2e_settings_line_moved() { [ "$(grep -m1 '^signOut ' "$settings")" != "$1" ]; }

# Waits for a visible window whose name (WM_NAME) matches a pattern, and sets `window` to the first.
e2e_find_window() { wait_until "no window named $1" e2e_window_named "$1"; }
e2e_window_named() { window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$window" ]; }

# Waits until no line of the probe report matches a pattern.
wait_gone() { wait_until "a line matching $1 stayed in $(basename "$probe")" e2e_lacks "$1" "$probe"; }
e2e_lacks() { ! grep -sqE -- "$1" "$2"; }

# Waits until the probe report has stayed the same for a second. The probe rewrites it a few times a
# second whenever it changes, so a layout still settling after the last input has had turns to show it.
e2e_settled() { wait_until "the window kept changing" e2e_unchanged_for 1000; }
e2e_unchanged_for() {  # <milliseconds>
  local changed
  changed=$(stat -c %.3Y "$probe" 2>/dev/null) || return 1
  (($(date +%s%3N) - ${changed/./} >= $1))
}

# The probe's line that starts with the given words (none: empty).
e2e_line() { grep -m1 -E -- "^$1( |\$)" "$probe" 2>/dev/null; }

# Presses a key (Tab unless named) until the probe shows the keyboard focus on the named control, one
# press at a time: after each press it waits for the report to show the focus moved before it looks again.
e2e_key_to_focus() {
  local want=$1 key=${2:-Tab} now
  for _ in $(seq 1 12); do
    now=$(e2e_line focus)
    [ "$now" = "focus $want" ] && return 0
    xdotool key "$key"
    wait_until "the focus stayed on ${now#focus } after $key" e2e_line_changed focus "$now"
  done
  fail "$key did not bring the focus to $want (it is on ${now#focus })"
}
e2e_line_changed() { [ "$(e2e_line "$1")" != "$2" ]; }

# Finds the app's first visible window (the app started as `app_pid`) and gives it the keyboard focus; sets `wid`.
e2e_focus_window() {
  wid=$(xdotool search --sync --onlyvisible --pid "$app_pid" | head -1)
  [ -n "$wid" ] || fail "no window of the app"
  xdotool windowfocus --sync "$wid" || fail "could not focus the window"
}

# Another client's window takes the keyboard, then the app's window again: the app is active anew. The other
# window closes once the app's has the keyboard back (`cleanup` closes it when the run ends before).
e2e_return_to_window() {
  xmessage -name wendlow-e2e-other "another window" &
  e2e_other_pid=$!
  local other
  other=$(xdotool search --sync --onlyvisible --classname '^wendlow-e2e-other$' | head -1)
  [ -n "$other" ] || fail "the other window did not show"
  xdotool windowfocus --sync "$other" || fail "could not focus the other window"
  # The app holds no keyboard focus once it is no longer the active one.
  wait_gone '^focus '
  e2e_focus_window
  kill "$e2e_other_pid" 2>/dev/null
  wait "$e2e_other_pid" 2>/dev/null
  e2e_other_pid=""
}

# How many silent keyring sign-ins have begun (`e2e_keyring_attempts Begun`) or ended (`… Ended`), as the window's
# probe counts them; one may begin and end between two of its reports.
e2e_keyring_attempts() { sed -n "s/^keyringAttempts$1 \([0-9]*\)\$/\1/p" "$probe" | head -1; }
# Succeeds once a silent keyring sign-in has begun and every one begun has ended.
e2e_keyring_attempts_settled() {
  local begun ended
  begun=$(e2e_keyring_attempts Begun) ended=$(e2e_keyring_attempts Ended)
  [ -n "$begun" ] && ((begun > 0 && begun == ended))
}
# Succeeds once more silent keyring sign-ins have begun than the given count.
e2e_keyring_attempts_begun_after() {
  local begun
  begun=$(e2e_keyring_attempts Begun)
  [ -n "$begun" ] && ((begun > $1))
}

# Runs a server command (the words after the first) and waits for the line of its standard output that
# starts with the first word and names its origin; sets `origin`.
e2e_launch_server() {
  local banner=$1
  shift
  "$@" >"$work/server.out" 2>"$work/server.err" </dev/null &
  server_pid=$!
  origin=""
  wait_until "$(basename "$1") did not start" e2e_server_origin "$banner"
}
e2e_server_origin() {
  origin=$(sed -n "s|^$1 \\(http://[^ ]*\\)\$|\\1|p" "$work/server.out")
  [ -n "$origin" ]
}

# Starts the fake server ($server) on a free loopback port, with any further options; sets `origin`.
e2e_start_server() { e2e_launch_server "fake-server: serving sample data on" "$server" --port 0 "$@"; }

# The keyring's steps: its prompts, locking it, stopping its daemon, its session item.
. "$(dirname "${BASH_SOURCE[0]}")/keyring.sh"
