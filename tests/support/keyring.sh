# Steps on the keyring of a run (scripts/with-keyring, its states chosen with --keyring or WL_KEYRING_STATE):
# sourced by tests/support/e2e.sh, whose `wait_until` and `fail` they use, never run.
#
# The desktop's prompter (gcr-prompter, which the keyring daemon has the bus start) shows its window on the
# run's X display. A prompt is waited for, answered and seen gone:
#   keyring_prompt_wait              waits for the prompt's window; sets `keyring_prompt` (its id) and
#                                    `keyring_prompt_title`
#   keyring_prompt_unlock [password] types the keyring's password (WL_KEYRING_PASSWORD unless given) into an
#                                    unlock prompt, presses Return, and waits until the prompt is gone
#   keyring_prompt_choose [password] the same for the new keyring's prompt: the password and its confirmation
#   keyring_prompt_dismiss           presses Escape in the prompt and waits until it is gone
#   keyring_prompt_gone              succeeds when no prompt shows
# and the keyring itself:
#   keyring_lock                     locks the login keyring (the default collection)
#   keyring_locked                   succeeds when the login keyring is locked
#   keyring_stop / keyring_continue  stop the daemon (SIGSTOP: it answers nothing) and let it go on
#   keyring_end                      ends the daemon (in the states but "unlocked" nothing takes its place)
#   keyring_session_item_exists      succeeds when the keyring holds the app's session item, locked or not
#   keyring_session_item             prints the session item's secret (only of an unlocked keyring: a locked one
#                                    would prompt)
# Each wait lasts up to `keyring_wait_limit` seconds (180 unless E2E_KEYRING_WAIT_LIMIT says otherwise): the
# prompter's first start takes a few seconds on an idle machine, and many times that on a loaded one.

keyring_wait_limit=${E2E_KEYRING_WAIT_LIMIT:-180}
keyring_session_service=com.halvornstudios.wendlow

# Runs wait_until with the keyring's wait limit.
keyring_wait() {
  local e2e_wait_limit=$keyring_wait_limit
  wait_until "$@"
}

keyring_prompt_wait() {
  keyring_wait "no keyring prompt showed" keyring_prompt_shows
  keyring_prompt_title=$(xdotool getwindowname "$keyring_prompt" 2>/dev/null || true)
}
keyring_prompt_shows() {
  keyring_prompt=$(xdotool search --onlyvisible --classname gcr-prompter 2>/dev/null | head -1) &&
    [ -n "$keyring_prompt" ]
}
keyring_prompt_gone() { ! keyring_prompt_shows; }

# Gives the prompt the keyboard focus (there may be no window manager to give it).
keyring_prompt_focus() {
  xdotool windowfocus --sync "$keyring_prompt" 2>/dev/null || fail "could not focus the keyring prompt"
}

keyring_prompt_unlock() {
  local password=${1:-$WL_KEYRING_PASSWORD}
  keyring_prompt_wait
  [[ "$keyring_prompt_title" == *Unlock* ]] ||
    fail "the keyring prompt is not an unlock prompt (its title: \"$keyring_prompt_title\")"
  keyring_prompt_focus
  xdotool type --delay 20 "$password"
  xdotool key Return
  keyring_wait "the unlock prompt stayed (a wrong password shows it again)" keyring_prompt_gone
}

keyring_prompt_choose() {
  local password=${1:-$WL_KEYRING_PASSWORD}
  keyring_prompt_wait
  [[ "$keyring_prompt_title" != *Unlock* ]] || fail "the keyring prompt is an unlock prompt, not a new keyring's"
  keyring_prompt_focus
  # The password, then (Tab) its confirmation.
  xdotool type --delay 20 "$password"
  xdotool key Tab
  xdotool type --delay 20 "$password"
  xdotool key Return
  keyring_wait "the new keyring's prompt stayed" keyring_prompt_gone
}

keyring_prompt_dismiss() {
  keyring_prompt_wait
  keyring_prompt_focus
  xdotool key Escape
  keyring_wait "the keyring prompt stayed after Escape" keyring_prompt_gone
}

keyring_lock() {
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.Lock "[objectpath '/org/freedesktop/secrets/aliases/default']" \
    >/dev/null || fail "could not lock the keyring"
  keyring_wait "the keyring did not lock" keyring_locked
}
keyring_locked() {
  gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets/aliases/default \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>/dev/null |
    grep -q true
}

# The daemon's process: the one scripts/with-keyring started, or the bus's owner of the Secret Service's name.
keyring_daemon_pid() {
  local pid=${WL_KEYRING_PID:-}
  if [ -z "$pid" ]; then
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets 2>/dev/null |
      sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
  fi
  [ -n "$pid" ] || fail "no keyring daemon on the bus"
  echo "$pid"
}
keyring_stop() { kill -STOP "$(keyring_daemon_pid)" || fail "could not stop the keyring daemon"; }
keyring_continue() { kill -CONT "$(keyring_daemon_pid)" || fail "could not let the keyring daemon go on"; }
keyring_end() {
  local pid
  pid=$(keyring_daemon_pid)
  kill -KILL "$pid" 2>/dev/null
  kill -CONT "$pid" 2>/dev/null
  keyring_wait "the keyring daemon did not end" keyring_daemon_ended "$pid"
}
keyring_daemon_ended() { ! kill -0 "$1" 2>/dev/null || grep -qs '^State:.*Z' "/proc/$1/status"; }

# Searched without unlocking, so that asking prompts nobody: a locked item is listed all the same (secret-tool
# writes the attributes of what it finds on its standard error).
keyring_session_item_exists() {
  secret-tool search --all service "$keyring_session_service" account session 2>&1 |
    grep -q '^attribute.account = session$'
}
keyring_session_item() { secret-tool lookup service "$keyring_session_service" account session; }
