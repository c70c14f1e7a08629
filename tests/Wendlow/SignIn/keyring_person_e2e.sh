#!/usr/bin/env bash
# End to end: signing in on a desktop whose keyring needs the person, or has no keyring at all. The real app under
# Xvfb against the local fake server, with a gnome-keyring daemon of its own in the state the case names
# (scripts/with-keyring) and the desktop's prompter (gcr-prompter) showing its prompts on the same display, where
# the test answers them with the keyboard (tests/support/keyring.sh). The case (fourth argument):
#   locked-unlocked       the login keyring locked, as after an automatic login: a sign-in by e-mailed code raises
#                         the unlock prompt, and the sign-in window says so, whole, with the keyboard on "Stop
#                         Waiting", for longer than a keyring that shows nothing is waited for; the password typed
#                         into the prompt: signed in and kept. Locked again, a launch that dismisses the read's
#                         prompt says the keyring stayed locked and keeps the account's files; one that unlocks it
#                         is signed in;
#   locked-dismissed      the same prompt dismissed: signed in for this run only, told in the main window, on record
#                         before the account's files; a quit leaves nothing, the next launch is signed out; sign-ins
#                         by password dismissed again, with a sign-out between, pile up no record;
#   locked-daemon-ends    locked, and the keyring's daemon ends while the sign-in's unlock prompt shows: the prompt
#                         goes with it, and the sign-in goes on for this run only, as one the keyring did not answer;
#   launch-daemon-ends    locked, holding the session kept through a sign-in's unlock: the next launch's read raises
#                         the unlock prompt, and the keyring's daemon ends while it shows: the window says the keyring
#                         did not answer (not that it stayed locked), takes input, and keeps the account's files;
#   new-keyring           no login keyring yet: the sign-in's save asks for the new keyring's password, and the
#                         sign-in waits while the person chooses it: kept, and the next launch is signed in;
#   new-keyring-dismissed the same prompt dismissed: signed in for this run only, told as no keyring made (there is
#                         none to stay locked); a quit leaves nothing, and the next launch is signed out;
#   no-service            no Secret Service on the bus: every sign-in goes on at once for this run only, told in the
#                         main window; sign-outs, quits and a crash leave no record and none of the account's files;
#   launch-stopped-magic  the keyring's daemon stopped before a signed-out launch: a magic link opened while the
#                         launch waits on it is held, not sent; once the daemon goes on, the link signs in, sent once;
#   return-stopped        signed out, the keyring's daemon stopped, the person comes back to the window and types at
#                         once: the silent sign-in's look-up of the shared item waits on the daemon, while the form
#                         takes every key typed, and gives up after 4 s, long before the bus would (25 s);
#   stop-waiting          locked, the prompt put aside (minimised) and "Stop Waiting" clicked: signed in for this
#                         run only; then the password typed into the prompt, still open, keeps the session after
#                         all, the main window's notice goes, and the next launch is signed in.
#   locked-shared-item    locked, holding the shared keyring item another app of the maker left, nobody signed in:
#                         the silent sign-in at launch and at each of five returns to the window from another asks
#                         nothing (no prompt shows, the form takes input and the keys typed); once the person has
#                         unlocked the keyring for another program, the next return signs in through the item;
#   locked-browser        locked, "Continue with Halvorn" through a fake browser: the one prompt is the session's
#                         save, which the window explains; the keyring token the locked keyring did not take is
#                         saved once the person has unlocked it for the session.
# The prompter holds the keyboard and the pointer while its prompt shows: the window's keyboard is read, and "Stop
# Waiting" clicked, with the prompt put aside, as a person does.
# Test builds give up on a keyring that shows nothing after WL_TEST_SESSION_SAVE_WAIT_MS. Keeps a picture of each
# state in the artefact folder. WL_E2E_SCREEN and QT_SCALE_FACTOR, when set, give the screen and the scale.
#   keyring_person_e2e.sh <wendlow binary> <fake-server binary> <artefact folder> <case>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
case ${4:-} in
  locked-unlocked | locked-dismissed | stop-waiting | locked-shared-item | locked-browser | locked-daemon-ends | launch-daemon-ends) state=locked ;;
  new-keyring | new-keyring-dismissed) state=new ;;
  no-service) state=none ;;
  launch-stopped-magic | return-stopped) state=stoppable ;;
  *)
    echo "unknown case ${4:-}"
    exit 2
    ;;
esac
if [ "${WL_E2E_INSIDE:-}" != 1 ]; then
  if [ "$state" != none ]; then
    command -v gnome-keyring-daemon >/dev/null || { echo "gnome-keyring is missing (scripts/install-deps)"; exit 77; }
  fi
  if [ "$state" = locked ] || [ "$state" = new ]; then
    [ -x /usr/libexec/gcr-prompter ] || { echo "gcr-prompter is missing (scripts/install-deps installs gcr)"; exit 77; }
  fi
  export WL_KEYRING_STATE=$state
fi
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3 case=$4
[ "${WL_KEYRING_STATE:-}" = "$state" ] || { echo "the keyring is not $state but ${WL_KEYRING_STATE:-unknown}"; exit 1; }
probe="$artefacts/probe-$case.txt"
settings="$artefacts/settings-probe-$case.txt"
e2e_begin "$artefacts"
rm -f "$artefacts/$case"-*.png
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
# A keyring that shows nothing and answers nothing is given up on after this long; one whose prompt is up is not.
# While the launch waits on a stopped daemon, its window waits as long (a link is held for as long as the read is
# out, whatever the window does meanwhile).
save_wait_ms=5000
[ "$case" = launch-stopped-magic ] && save_wait_ms=60000
export FEEDBACK_QA_MUTE=1 WL_TEST_SESSION_SAVE_WAIT_MS=$save_wait_ms
snapshot=$XDG_DATA_HOME/Wendlow/wl-launch-snapshot.v1.json
rows=$XDG_DATA_HOME/Wendlow/vezuzevur-rows.tsv
this_run_mark=$XDG_DATA_HOME/Wendlow/wl-this-run.json
diaglog=$XDG_CACHE_HOME/Wendlow/diaglog.txt
standard=$XDG_CONFIG_HOME/Wendlow/standard.json
magic_token="the-one-token"
e2e_start_server --magic-token "$magic_token"
watcher_pid=""
e2e_on_exit() {
  [ -n "$watcher_pid" ] && kill "$watcher_pid" 2>/dev/null && wait "$watcher_pid" 2>/dev/null
  # A daemon left stopped would hold up the end of the D-Bus session.
  [ "$state" = stoppable ] && [ -n "${WL_KEYRING_PID:-}" ] && kill -CONT "$WL_KEYRING_PID" 2>/dev/null
  return 0
}

unlock_sentence="Unlock your keyring in the window your desktop shows to finish signing in."
create_sentence="Choose a password for your new keyring in the window your desktop shows to finish signing in."
launch_unlock_sentence="Unlock your keyring in the window your desktop shows, so Wendlow can tell whether you are signed in."
stayed_locked_sentence="Your keyring stayed locked, so Wendlow cannot tell whether you are signed in. Sign in to go on."
launch_no_answer_sentence="The keyring did not answer, so Wendlow cannot tell whether you are signed in. Sign in to go on."
not_remembered() { echo "This sign-in will not be remembered: $1. You will be asked to sign in again next time."; }

# The log's lines since the last launch (`launch`).
log_from=1
launch() {
  log_from=$(($(cat "$diaglog" 2>/dev/null | wc -l) + 1))
  e2e_launch "$@"
}
this_launch_logged() { tail -n +"$log_from" "$diaglog" 2>/dev/null | grep -qE -- "$1"; }
wait_logged_since_launch() { wait_until "no line matching $1 in the log since the launch" this_launch_logged "$1"; }

has_account_files() { grep -qs '"acct-1"' "$snapshot" && [ -s "$rows" ]; }
no_account_files() { [ ! -e "$snapshot" ] && [ ! -e "$rows" ]; }
# The settings, written by every sign-in, hold no record of a sign-out.
no_record() { [ -s "$standard" ] && e2e_lacks wl.account.pendingSignOut "$standard"; }
# "x y w h" of the probe line that starts with the given words.
where() { sed -n "s/^$1 \\(-\\?[0-9]*\\) \\(-\\?[0-9]*\\) \\([0-9]*\\) \\([0-9]*\\).*/\\1 \\2 \\3 \\4/p" "$probe" | head -1; }
# The probe's box of that name lies wholly inside the window, and the window on the screen (the probe measures in
# the app's points: the screen's pixels over QT_SCALE_FACTOR).
in_view() {
  local wx wy ww wh x y w h sw sh
  read -r wx wy ww wh < <(where window)
  read -r x y w h < <(where "$1")
  read -r sw sh < <(xdotool getdisplaygeometry |
    awk -v f="${QT_SCALE_FACTOR:-1}" '{ printf "%d %d\n", $1 / f, $2 / f }')
  [ -n "${h:-}" ] && [ -n "${wh:-}" ] && ((x >= wx && y >= wy && x + w <= wx + ww && y + h <= wy + wh)) &&
    ((wx >= 0 && wy >= 0 && wx + ww <= sw && wy + wh <= sh))
}
expect_in_view() { in_view "$1" || fail "$2 ($(e2e_line "$1")) is not wholly inside the window ($(e2e_line window))"; }
# Clicks the middle of the probe's box of that name with the pointer.
click() {
  local x y w h
  read -r x y w h < <(where "$1")
  [ -n "${h:-}" ] || fail "no $1 to click"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}
# Keeps the picture of the window as the probe last wrote it.
picture() { cp "$probe.png" "$artefacts/$case-$1.png" 2>/dev/null || fail "no picture of the window ($1)"; }
# Fails unless a check keeps holding, tried every 0.1 s, for the given milliseconds.
keeps_holding() {  # <milliseconds> <what> <command…>
  local end=$(($(date +%s%3N) + $1)) what=$2
  shift 2
  while (($(date +%s%3N) < end)); do
    "$@" || fail "$what"
    sleep 0.1
  done
}
# The sign-in window waits on the person's answer to the keyring's prompt, and says so in its wait row.
waits_on_prompt() { grep -qxF "waitText $1" "$probe" && grep -qx 'content signIn' "$probe"; }
# The person puts the keyring's prompt aside (minimised: a window manager unmaps an iconified window), and brings it
# back. While it shows, the prompter holds the keyboard and the pointer: nothing reaches the app's window.
prompt_aside() { xdotool windowunmap --sync "$keyring_prompt" || fail "could not put the keyring's prompt aside"; }
prompt_back() { xdotool windowmap --sync "$keyring_prompt" || fail "could not bring the keyring's prompt back"; }

# While it runs, samples whether one of the account's files is on disk without the mark of a sign-in for this run;
# one seen without it is written down in $work/unmarked. Ended before the app quits (the quit removes both).
watch_mark() {
  (
    while :; do
      if { [ -e "$snapshot" ] || [ -e "$rows" ]; } && [ ! -e "$this_run_mark" ]; then
        ls -l "$XDG_DATA_HOME/Wendlow" >>"$work/unmarked"
      fi
      sleep 0.05
    done
  ) &
  watcher_pid=$!
}
end_watch_mark() {
  kill "$watcher_pid" 2>/dev/null
  wait "$watcher_pid" 2>/dev/null
  watcher_pid=""
  [ ! -s "$work/unmarked" ] || fail "the account's files were on disk before the mark of the sign-in for this run: $(cat "$work/unmarked")"
}

# Signed in for this run only, for the reason given (the main window's words): the trips, the main window's notice
# whole in view, the log's line, and the mark on disk.
expect_this_run() {  # <the notice's reason> <the log's reason>
  wait_for '^content mainView$'
  wait_for '^row trip '
  wait_for "^accountNotice $(not_remembered "$1")\$"
  wait_for '^button accountNoticeOK '
  expect_in_view "shown accountNotice" "the notice that the sign-in will not be remembered"
  wait_logged_since_launch "sign-in for this run only: $2; the account's files go when the app quits"
  [ -s "$this_run_mark" ] || fail "no mark of the sign-in for this run on disk"
}
# Quits the app signed in for this run only: its files and mark go, and no record of a sign-out stays.
expect_quit_leaves_nothing() {
  e2e_quit_app
  this_launch_logged "quit: the sign-in for this run ends; the account's files go" || fail "the quit did not end the sign-in for this run"
  no_account_files || fail "the account's files stayed after the quit: $(ls "$XDG_DATA_HOME/Wendlow")"
  [ ! -e "$this_run_mark" ] || fail "the mark of the sign-in for this run stayed after the quit"
  no_record || fail "a record of a sign-out stayed in the settings: $(cat "$standard")"
}
# A launch that finds nobody signed in and none of the account's files.
expect_signed_out_launch() {
  launch
  wait_for '^content signIn$'
  no_account_files || fail "$1: the account's files are on disk at the next launch"
  [ ! -e "$this_run_mark" ] || fail "$1: the mark of the sign-in for this run is on disk at the next launch"
}
# A launch that finds the account signed in, with its trips.
expect_signed_in_launch() {
  launch
  wait_for '^content mainView$'
  wait_for '^row trip '
  e2e_lacks '^accountNotice ' "$probe" || fail "a kept sign-in is told as not remembered: $(e2e_line accountNotice)"
}

# Types an address and a password into the sign-in window and presses Return in the password field.
enter_password() {
  e2e_focus_window
  wait_for '^focus signInEmail$'
  xdotool key ctrl+a
  xdotool type --delay 20 "traveler@example.com"
  wait_for '^field signInEmail .* chars=20$'
  xdotool key Tab
  wait_for '^focus signInPassword$'
  xdotool type --delay 20 "a password"
  wait_for '^field signInPassword .* chars=10$'
  xdotool key Return
}

# The window waits on the keyring's prompt and says so (the sentence given), whole and in view, with "Stop Waiting";
# the prompt shows on the display. The prompt holds the keyboard: put aside, the window's keyboard is on "Stop
# Waiting". The prompt is back when this returns.
expect_waiting_on_prompt() {  # <sentence> <picture's name>
  wait_for "^waitText $1\$"
  wait_for '^button signInStopWaiting '
  expect_in_view "shown signInKeyringWait" "the keyring's wait row"
  expect_in_view "shown signInKeyringWaitText" "the keyring's wait sentence"
  expect_in_view "button signInStopWaiting" "Stop Waiting"
  keyring_prompt_wait
  prompt_aside
  e2e_focus_window
  wait_for '^focus signInStopWaiting$'
  grep -qxF "waitText $1" "$probe" || fail "the window stopped waiting on the keyring's prompt: $(e2e_line waitText)"
  picture "$2"
  prompt_back
}

# The shared keyring item of the maker's apps, as another of them stores it: the token the fake server accepts.
shared_item=(service app.halvorn.keyring account keyring)
shared_token=hvk_sample-keyring
# Another program stores an item in the locked keyring through its prompt, which the person answers with the
# password: the keyring is unlocked from then on.
unlock_for_another_program() {  # [token of the shared item; else an item of its own]
  if [ -n "${1:-}" ]; then
    printf %s "$1" | secret-tool store --label="Halvorn account" "${shared_item[@]}" &
  else
    printf x | secret-tool store --label=other service app.halvorn.keyring.other account other &
  fi
  local pid=$!
  keyring_prompt_unlock
  wait "$pid" || fail "the other program could not store its item"
}

# How many silent keyring sign-ins have ended (the probe counts them).
attempts_ended() { sed -n 's/^keyringAttemptsEnded \([0-9]*\)$/\1/p' "$probe" | head -1; }
# One more silent sign-in than the given count has ended, and no keyring prompt showed meanwhile.
quietly_ended_after() {
  keyring_prompt_shows &&
    fail "the keyring's prompt \"$(xdotool getwindowname "$keyring_prompt" 2>/dev/null)\" showed: the silent sign-in asked the person"
  local n
  n=$(attempts_ended)
  [ -n "$n" ] && ((n > $1))
}
expect_quiet_attempt() {  # <the count before it began>
  wait_until "the silent keyring sign-in did not end" quietly_ended_after "$1"
  # The form takes input again.
  wait_for '^field signInEmail [-0-9]* [-0-9]* [0-9]* [0-9]* chars=[0-9]*$'
}

case $case in
  locked-shared-item)
    # Another app of the maker left the item; the keyring was locked again by the next (automatic) login.
    unlock_for_another_program "$shared_token"
    keyring_lock
    launch
    wait_for '^content signIn$'
    expect_quiet_attempt 0
    e2e_focus_window
    wait_for '^focus signInEmail$'
    picture launched
    typed=0
    for turn in 1 2 3 4 5; do
      before=$(attempts_ended)
      e2e_return_to_window
      expect_quiet_attempt "$before"
      # The keys typed on returning go to the form.
      wait_for '^focus signInEmail$'
      xdotool type --delay 20 "t"
      typed=$((typed + 1))
      wait_until "the key typed on return $turn did not reach the e-mail field" \
        grep -qE "^field signInEmail .* chars=$typed\$" "$probe"
    done
    picture returned
    keyring_prompt_gone || fail "a keyring prompt shows"
    keyring_locked || fail "the keyring was unlocked"
    grep -q 'native/web-handoff' "$work/server.err" && fail "the locked item's token reached the account server"
    grep -q 'keyring: signed in with no sheet' "$diaglog" && fail "signed in through a locked item"
    # The person unlocks the keyring for another program: the next return signs in through the item, asking nothing.
    unlock_for_another_program
    e2e_return_to_window
    wait_for '^content mainView$'
    wait_for '^row trip '
    wait_logged_since_launch 'keyring: signed in with no sheet'
    keyring_prompt_gone || fail "a keyring prompt shows"
    picture signed-in
    echo "the silent sign-in asked nothing while the shared item was locked, and signed in once it was not"
    ;;
  locked-browser)
    # The fake browser: what the authorize page redirects to goes to a second copy of the app.
    cat >"$work/browser" <<SCRIPT
#!/usr/bin/env bash
location=\$(curl -s -o /dev/null -w '%{redirect_url}' "\$1")
"$app" "\$location" >>"$work/second.out" 2>&1
SCRIPT
    chmod +x "$work/browser"
    launch BROWSER="$work/browser"
    wait_for '^content signIn$'
    expect_quiet_attempt 0
    e2e_focus_window
    wait_for '^focus signInEmail$'
    e2e_key_to_focus signInHalvorn
    xdotool key space
    # The one prompt is the session's save, and the window says so while it is up.
    expect_waiting_on_prompt "$unlock_sentence" browser-waiting-for-unlock
    keyring_prompt_unlock
    wait_for '^content mainView$'
    wait_for '^row trip '
    picture signed-in
    e2e_lacks '^accountNotice ' "$probe" || fail "a kept sign-in is told as not remembered"
    # The keyring token the locked keyring did not take went in once the person had unlocked it.
    wait_logged_since_launch 'keyring: not saved \(the keyring is unavailable\)'
    wait_logged_since_launch 'keyring: saved for every Halvorn app'
    [ "$(secret-tool lookup "${shared_item[@]}")" = "$shared_token" ] || fail "the keyring does not hold the account token"
    keyring_prompt_gone || fail "a second keyring prompt shows"
    wait_until "the session is not in the keyring after the unlock" keyring_session_item_exists
    echo "a browser sign-in into the locked keyring asked once, for its session, and saved the account token after"
    ;;
  locked-unlocked)
    launch
    wait_for '^content signIn$'
    e2e_enter_code
    expect_waiting_on_prompt "$unlock_sentence" waiting-for-unlock
    [[ "$keyring_prompt_title" == *Unlock* ]] || fail "the keyring's prompt is not an unlock prompt: $keyring_prompt_title"
    # Well past the time a keyring that shows nothing is given up on, the sign-in still waits for the person.
    keeps_holding $((save_wait_ms + 2000)) "the sign-in stopped waiting while the keyring's prompt was up" \
      waits_on_prompt "$unlock_sentence"
    keyring_prompt_gone && fail "the keyring's prompt went by itself"
    keyring_prompt_unlock
    wait_for '^content mainView$'
    wait_for '^row trip '
    picture signed-in
    e2e_lacks '^accountNotice ' "$probe" || fail "a kept sign-in is told as not remembered"
    grep -q 'sign-in for this run only' "$diaglog" && fail "the sign-in went on for this run only"
    wait_until "the session is not in the keyring after the unlock" keyring_session_item_exists
    wait_until "the account's snapshot and rows were never written" has_account_files
    e2e_quit_app
    has_account_files || fail "the quit of a kept sign-in removed the account's files"
    [ ! -e "$this_run_mark" ] || fail "a kept sign-in left a mark of a sign-in for this run"
    # The next login locks the keyring again. The launch's read raises the unlock prompt; dismissed, the window says
    # the keyring stayed locked, and nothing is taken for signed out.
    keyring_lock
    launch
    wait_for '^content keyringWait$'
    expect_waiting_on_prompt "$launch_unlock_sentence" launch-waiting-for-unlock
    grep -qx 'content keyringWait' "$probe" || fail "the launch does not wait on the keyring's unlock: $(e2e_line content)"
    keyring_prompt_dismiss
    wait_for "^errorText $stayed_locked_sentence\$"
    wait_for '^content signIn$'
    e2e_settled
    expect_in_view "shown signInError" "the sentence that the keyring stayed locked"
    # The prompt had the keyboard; back in the window, the e-mail field holds it, and the sentence stays in view.
    e2e_focus_window
    wait_for '^focus signIn'
    e2e_settled
    expect_in_view "shown signInError" "the sentence that the keyring stayed locked, with the window active again"
    # The e-mail field has the keyboard back, in view with the sentence.
    wait_for '^focus signInEmail$'
    expect_in_view "field signInEmail" "the e-mail field with the keyboard"
    picture launch-dismissed
    has_account_files || fail "the account's files went when the launch's unlock was dismissed"
    keyring_session_item_exists || fail "the session went from the keyring when the launch's unlock was dismissed"
    e2e_quit_app
    # Unlocked at the next launch: signed in.
    launch
    keyring_prompt_unlock
    wait_for '^content mainView$'
    wait_for '^row trip '
    picture launch-unlocked
    echo "a locked keyring unlocked through its prompt kept the sign-in; the launches waited on the unlock"
    ;;
  locked-dismissed)
    launch
    wait_for '^content signIn$'
    e2e_enter_code
    expect_waiting_on_prompt "$unlock_sentence" waiting-for-unlock
    watch_mark
    keyring_prompt_dismiss
    expect_this_run "your keyring stayed locked" "the keyring stayed locked"
    picture this-run
    wait_until "the account's snapshot and rows were never written" has_account_files
    end_watch_mark
    keyring_session_item_exists && fail "the session is in the keyring though its unlock was dismissed"
    expect_quit_leaves_nothing
    # The next launch is signed out, and its read asks nothing (the keyring holds no session).
    expect_signed_out_launch "a sign-in whose keyring stayed locked"
    this_launch_logged "the launch's read waits for the person" && fail "the launch asked to unlock a keyring with no session"
    # Signed in again, by password, dismissed again, then signed out: no record of it stays.
    enter_password
    expect_waiting_on_prompt "$unlock_sentence" waiting-again
    watch_mark
    keyring_prompt_dismiss
    expect_this_run "your keyring stayed locked" "the keyring stayed locked"
    wait_until "the account's snapshot and rows were never written" has_account_files
    end_watch_mark
    e2e_sign_out_through_settings
    wait_for '^content signIn$'
    wait_until "the account's files stayed after the sign-out" no_account_files
    [ ! -e "$this_run_mark" ] || fail "the mark of the sign-in for this run stayed after the sign-out"
    # And once more, quit signed in: still no record.
    enter_password
    watch_mark
    keyring_prompt_dismiss
    expect_this_run "your keyring stayed locked" "the keyring stayed locked"
    wait_until "the account's snapshot and rows were never written" has_account_files
    end_watch_mark
    expect_quit_leaves_nothing
    no_record || fail "the sign-ins piled up records of sign-outs: $(cat "$standard")"
    expect_signed_out_launch "sign-ins whose keyring stayed locked"
    echo "sign-ins whose keyring prompt was dismissed went on for the run only and left nothing"
    ;;
  new-keyring)
    launch
    wait_for '^content signIn$'
    e2e_enter_code
    expect_waiting_on_prompt "$create_sentence" waiting-for-new-keyring
    keeps_holding $((save_wait_ms + 2000)) "the sign-in stopped waiting while the new keyring's prompt was up" \
      waits_on_prompt "$create_sentence"
    keyring_prompt_choose
    wait_for '^content mainView$'
    wait_for '^row trip '
    picture signed-in
    e2e_lacks '^accountNotice ' "$probe" || fail "a kept sign-in is told as not remembered"
    wait_until "the session is not in the new keyring" keyring_session_item_exists
    wait_until "the account's snapshot and rows were never written" has_account_files
    e2e_quit_app
    [ ! -e "$this_run_mark" ] || fail "a kept sign-in left a mark of a sign-in for this run"
    expect_signed_in_launch
    picture relaunch
    echo "a sign-in on a desktop without a keyring yet waited while the person made one, and was kept"
    ;;
  locked-daemon-ends)
    launch
    wait_for '^content signIn$'
    e2e_enter_code
    expect_waiting_on_prompt "$unlock_sentence" waiting-for-unlock
    watch_mark
    keyring_end
    keyring_wait "the keyring's prompt stayed after its daemon ended" keyring_prompt_gone
    # Told at once, or, on a very busy machine, once the wait for a keyring that says nothing is over.
    expect_this_run "the keyring did not answer" "the keyring did not answer( within $save_wait_ms ms)?"
    picture this-run
    wait_until "the account's snapshot and rows were never written" has_account_files
    end_watch_mark
    expect_quit_leaves_nothing
    echo "a sign-in whose keyring's daemon ended during its prompt went on for the run only, told as unanswered"
    ;;
  launch-daemon-ends)
    # The session kept in the locked keyring through the sign-in's unlock; then the keyring locked again.
    launch
    wait_for '^content signIn$'
    e2e_enter_code
    keyring_prompt_unlock
    wait_for '^content mainView$'
    wait_until "the session is not in the keyring after the unlock" keyring_session_item_exists
    wait_until "the account's snapshot and rows were never written" has_account_files
    e2e_quit_app
    keyring_lock
    # The launch's read raises the unlock prompt, and the daemon ends while it shows.
    launch
    wait_for '^content keyringWait$'
    wait_for "^waitText $launch_unlock_sentence\$"
    keyring_prompt_wait
    keyring_end
    keyring_wait "the keyring's prompt stayed after its daemon ended" keyring_prompt_gone
    wait_for "^errorText $launch_no_answer_sentence\$"
    wait_for '^content signIn$'
    e2e_settled
    expect_in_view "shown signInError" "the sentence that the keyring did not answer"
    picture launch-no-answer
    wait_logged_since_launch "keyring: did not answer at launch once its unlock prompt showed"
    has_account_files || fail "the account's files went when the keyring did not answer at launch"
    e2e_quit_app
    echo "a launch whose keyring's daemon ended during its unlock prompt said the keyring did not answer"
    ;;
  new-keyring-dismissed)
    launch
    wait_for '^content signIn$'
    e2e_enter_code
    expect_waiting_on_prompt "$create_sentence" waiting-for-new-keyring
    watch_mark
    keyring_prompt_dismiss
    expect_this_run "you did not create a keyring" "the person did not create a keyring"
    picture this-run
    wait_until "the account's snapshot and rows were never written" has_account_files
    end_watch_mark
    expect_quit_leaves_nothing
    expect_signed_out_launch "a sign-in whose new keyring was not made"
    echo "a sign-in whose new keyring the person did not make went on for the run only, told so"
    ;;
  no-service)
    # Three runs: signed out by the settings, quit, and ended by a crash.
    for run in sign-out quit crash; do
      expect_signed_out_launch "the run before the $run"
      watch_mark
      if [ "$run" = quit ]; then enter_password; else e2e_enter_code; fi
      expect_this_run "there is no keyring on this computer to keep it" "there is no Secret Service"
      this_launch_logged 'waits for the person' && fail "the sign-in waited for a keyring there is not"
      picture "this-run-$run"
      wait_until "the account's snapshot and rows were never written" has_account_files
      end_watch_mark
      case $run in
        sign-out)
          # The notice goes with its OK.
          click "button accountNoticeOK"
          wait_gone '^accountNotice '
          e2e_sign_out_through_settings
          wait_for '^content signIn$'
          wait_until "the account's files stayed after the sign-out" no_account_files
          [ ! -e "$this_run_mark" ] || fail "the mark of the sign-in for this run stayed after the sign-out"
          e2e_quit_app
          ;;
        quit)
          expect_quit_leaves_nothing
          ;;
        crash)
          kill -KILL "$app_pid"
          wait "$app_pid" 2>/dev/null
          app_pid=""
          [ -s "$this_run_mark" ] || fail "no mark of the sign-in for this run after the crash"
          has_account_files || fail "the crash took the account's files with it: the launch after it has nothing to do"
          ;;
      esac
      no_record || fail "the $run left a record of a sign-out in the settings: $(cat "$standard")"
    done
    # The launch after the crash removes what that run left.
    expect_signed_out_launch "the launch after a crash"
    picture after-crash
    no_record || fail "a record of a sign-out stayed: $(cat "$standard")"
    echo "without a Secret Service every sign-in went on for its run only and left nothing"
    ;;
  launch-stopped-magic)
    link="wendlow://app/auth/magic?email=pat%40example.com&t=$magic_token"
    keyring_stop
    launch
    wait_for '^content keyringWait$'
    wait_for '^waitText The keyring is not answering'
    picture waiting
    # The link, as a mail program opens it: a second launch hands it to the running app, which holds it.
    "$app" "$link" >/dev/null 2>&1 </dev/null
    wait_in "$diaglog" "magic link held until the keyring answers"
    grep -q '^dialog ' "$probe" && fail "the link's question came before the keyring answered"
    grep -q 'auth/magic' "$work/server.err" && fail "the link was sent before the keyring answered"
    picture link-held
    keyring_continue
    # The launch's read answers (nobody signed in), and the held link asks its question.
    wait_for '^dialog Sign in as pat@example.com\?$'
    wait_for '^dialogButton .* Sign In$'
    cp "$probe.dialog.png" "$artefacts/$case-question.png" 2>/dev/null || fail "no picture of the question"
    read -r x y w h < <(sed -n 's/^dialogButton \(-\?[0-9]*\) \(-\?[0-9]*\) \([0-9]*\) \([0-9]*\) Sign In$/\1 \2 \3 \4/p' "$probe")
    [ -n "${h:-}" ] || fail "the question shows no Sign In button"
    xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
    wait_for '^content mainView$'
    wait_for '^row trip '
    picture signed-in
    wait_logged "$work/server.err" 'POST /wendlow/api/v1/auth/magic' "the server was never asked for the link"
    [ "$(grep -c 'auth/magic' "$work/server.err")" = 1 ] || fail "the link was sent more than once: $(grep 'auth/magic' "$work/server.err")"
    grep -q 'sign-in dropped' "$diaglog" && fail "a sign-in was dropped"
    wait_until "the session is not in the keyring" keyring_session_item_exists
    echo "a magic link opened while the launch waited on the keyring was held, then signed in once"
    ;;
  stop-waiting)
    launch
    wait_for '^content signIn$'
    e2e_enter_code
    expect_waiting_on_prompt "$unlock_sentence" waiting-for-unlock
    prompt_aside
    watch_mark
    click "button signInStopWaiting"
    expect_this_run "you stopped waiting for the keyring" "the person stopped waiting for the keyring"
    picture this-run
    wait_until "the account's snapshot and rows were never written" has_account_files
    end_watch_mark
    # The prompt is still open: brought back, the password typed into it keeps the session after all.
    prompt_back
    keyring_prompt_unlock
    wait_in "$diaglog" "keyring: the session was kept after all; this sign-in is remembered"
    wait_gone '^accountNotice '
    picture kept-after-all
    [ ! -e "$this_run_mark" ] || fail "the mark of the sign-in for this run stayed once the session was kept"
    wait_until "the session is not in the keyring after the late unlock" keyring_session_item_exists
    e2e_quit_app
    has_account_files || fail "the quit removed the files of a sign-in kept after all"
    grep -q "quit: the sign-in for this run ends" "$diaglog" && fail "the quit ended a sign-in kept after all"
    expect_signed_in_launch
    picture relaunch
    echo "a sign-in whose wait the person stopped went on, and was kept once they unlocked the keyring"
    ;;
  return-stopped)
    launch
    wait_for '^content signIn$'
    e2e_focus_window
    wait_for '^focus signInEmail$'
    # The launch's own keyring sign-ins have ended (as many as have begun) before the daemon stops.
    wait_until "the launch's keyring sign-in did not end" e2e_keyring_attempts_settled
    begun=$(e2e_keyring_attempts Begun)
    keyring_stop
    e2e_return_to_window
    wait_until "no keyring sign-in began on the return to the window" e2e_keyring_attempts_begun_after "$begun"
    # The keys typed at once land in the e-mail field while the look-up waits on the stopped daemon.
    xdotool type --delay 20 "pat"
    wait_for '^field signInEmail [-0-9]* [-0-9]* [0-9]* [0-9]* chars=3$'
    picture typed-while-looking
    # The look-up is given up on within the keyring sign-in's own time, the daemon still stopped; the form took
    # input throughout and keeps it.
    wait_logged_since_launch "keyring: the shared item's look-up did not answer within 4 seconds; not trying now"
    wait_until "the keyring sign-in did not end while the daemon was stopped" e2e_keyring_attempts_settled
    grep -qE '^field signIn(Email|Password) .* disabled$' "$probe" && fail "the form waits: $(grep '^field ' "$probe")"
    xdotool type --delay 20 "@"
    wait_for '^field signInEmail [-0-9]* [-0-9]* [0-9]* [0-9]* chars=4$'
    keyring_continue
    echo "the window returned to while the keyring did not answer took every key, and its keyring sign-in gave up in time"
    ;;
esac
exit 0
