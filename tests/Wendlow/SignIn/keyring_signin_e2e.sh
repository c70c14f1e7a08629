#!/usr/bin/env bash
# A person whose shared keyring item holds a valid keyring token opens the app and is signed in with
# nothing asked: the real app binary against the fake app API and account server on a loopback port,
# with the item in the private Secret Service of scripts/with-keyring (skipped, status 77, without it).
#   keyring_signin_e2e.sh <app binary> <fake server binary>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
app=$1 server=$2
token="hvk_e2e-$$-$RANDOM"
attrs=(service app.halvorn.keyring account keyring)
session=(service com.halvornstudios.wendlow account session)
e2e_scratch
# The app saves the session it opens: hold the lock the keychain tests take around the session item.
exec 9>"${XDG_RUNTIME_DIR:-/tmp}/wendlow-keyring-tests.lock"
flock -w 240 9 || fail "the keyring tests' lock stayed taken"  # a limit against a hang: a holder's whole run
clear_items() {
  secret-tool clear "${attrs[@]}" 2>/dev/null
  secret-tool clear "${session[@]}" 2>/dev/null
}
e2e_on_exit() { clear_items; }
mkdir -p "$work/run" && chmod 700 "$work/run"
e2e_start_server --keyring-token "$token"

clear_items
printf '%s' "$token" | secret-tool store --label="Halvorn account" "${attrs[@]}" || fail "cannot store the item"

export HOME="$work" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
WL_API_ORIGIN="$origin" WL_ACCOUNT_ORIGIN="$origin" "$app" >"$work/app.out" 2>"$work/app.err" </dev/null &
app_pid=$!
# The app's log is what this run watches (and what a failure shows).
probe="$work/cache/Wendlow/diaglog.txt"
wait_for "keyring: signed in with no sheet"
wait_for "refresh ok: 1 upcoming"
grep -qF "signed in as pat@example.com" "$probe" || fail "no sign-in line"
grep -qF "hvk_" "$probe" && fail "a keyring token reached the log"
# The fake server writes its request log every 100 ms: wait for a line rather than reading it once.
wait_in "$work/server.err" "POST /native/web-handoff"
wait_in "$work/server.err" "POST /wendlow/api/v1/auth/halvorn"
echo "signed in from the keyring at launch, with nothing asked"
