#!/usr/bin/env bash
# End to end: while the silent sign-in through the shared keyring runs, the sign-in form waits. The real app under
# Xvfb against the local fake server, whose account server answers the keyring hand-off after 3.5 s with a refusal
# ("revoked"; on a slow machine the app's 4-second deadline may end the attempt first, which fails it all the same). While the hand-off is out, every field and button of the form is disabled and typing reaches no
# field; once the refusal is in, the form is live with the keyboard in its e-mail field, and typing fills it.
# Keeps the pictures of the waiting and the live form.
#   keyring_signin_wait_e2e.sh <wendlow binary> <fake-server binary> <artefact folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3
probe="$artefacts/probe.txt"
token="hvk_e2e-wait-$$-$RANDOM"
attrs=(service app.halvorn.keyring account keyring)
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png"
# The shared keyring item is the app's to read here: hold the lock the keychain tests take around it.
exec 9>"${XDG_RUNTIME_DIR:-/tmp}/wendlow-keyring-tests.lock"
flock -w 240 9 || fail "the keyring tests' lock stayed taken"  # a limit against a hang: a holder's whole run
e2e_on_exit() { secret-tool clear "${attrs[@]}" 2>/dev/null; }
e2e_start_server --keyring-token "$token" --account-delay-ms 3500 --keyring-refuse revoked
secret-tool clear "${attrs[@]}" 2>/dev/null
printf '%s' "$token" | secret-tool store --label="Halvorn account" "${attrs[@]}" || fail "cannot store the item"

export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_for '^content signIn$'
e2e_focus_window
# The hand-off goes out at once and its answer comes 3.5 s after it arrived: meanwhile the form waits.
wait_for '^field signInEmail .* disabled$'
# One picture of the window, as the probe wrote it (a loaded machine may end the wait soon after).
cp "$probe" "$work/waiting.txt"
cp "$probe.png" "$artefacts/keyring-wait.png" 2>/dev/null || fail "no picture of the waiting form"
grep -q '^field signInPassword .* disabled$' "$work/waiting.txt" ||
  fail "the password field takes input while the keyring sign-in runs"
if grep '^button signIn' "$work/waiting.txt" | grep -v ' disabled$' | grep -q .; then
  fail "a button can be pressed while the keyring sign-in runs: $(grep '^button signIn' "$work/waiting.txt" | grep -v ' disabled$')"
fi
xdotool type --delay 10 "abc"
# Keys the waiting form drops change nothing in the report, so no state shows that the app has read them:
# the report is judged after more than one probe turn (250 ms), and a wait that ended meanwhile is said.
# One reading of the report: the wait may end between two.
sleep 0.4
cp "$probe" "$work/typed.txt"
if grep -q '^field signInEmail .* disabled$' "$work/typed.txt"; then
  grep -q '^field signInEmail .* chars=0 disabled$' "$work/typed.txt" || fail "typing reached the waiting form"
else
  echo "(the wait ended while typing: what was typed is not judged)"
fi

# (The fake server logs a request once it has answered it.)
wait_in "$work/server.err" "POST /native/web-handoff"
# The attempt has failed: the form is live, with the keyboard in its e-mail field, and typing fills it.
wait_in "$work/cache/Wendlow/diaglog.txt" "keyring: (refused by the hub \\(revoked\\); removed|gave up after 4 seconds)"
wait_for '^field signInEmail [-0-9]* [-0-9]* [0-9]* [0-9]* chars=[0-9]*$'
wait_for '^focus signInEmail$'
before=$(sed -n 's/^field signInEmail .* chars=\([0-9]*\)$/\1/p' "$probe")
grep -q '^field signInPassword .* disabled$' "$probe" && fail "the password field stays disabled"
grep -q '^content signIn$' "$probe" || fail "the window left the sign-in form"
xdotool type --delay 20 "pat"
wait_for "^field signInEmail [-0-9]* [-0-9]* [0-9]* [0-9]* chars=$((before + 3))\$"
cp "$probe.png" "$artefacts/keyring-refused-live.png" 2>/dev/null || fail "no picture of the live form"
echo "the form waited while the keyring sign-in ran and is live with the keyboard in its first field after it"
exit 0
