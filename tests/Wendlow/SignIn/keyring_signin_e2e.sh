#!/usr/bin/env bash
# A person whose shared keyring item holds a valid keyring token opens the app and is signed in with
# nothing asked: the real app binary against the fake app API and account server on a loopback port,
# with the item in the private Secret Service of scripts/with-keyring (skipped, status 77, without it).
#   keyring_signin_e2e.sh <app binary> <fake server binary>
set -uo pipefail
binary=$1 fake=$2
[ "${WL_KEYRING_AVAILABLE:-}" = 1 ] || { echo "no Secret Service here: run under scripts/with-keyring"; exit 77; }
token="hvk_e2e-$$-$RANDOM"
attrs=(service app.halvorn.keyring account keyring)
session=(service com.halvornstudios.wendlow account session)
# The app saves the session it opens: hold the lock the keychain tests take around the session item.
exec 9>"${XDG_RUNTIME_DIR:-/tmp}/wendlow-keyring-tests.lock"
flock -w 60 9 || { echo "the keyring tests' lock stayed taken"; exit 1; }
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
app="" server=""
cleanup() {
  [ -n "$app" ] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; }
  [ -n "$server" ] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
  secret-tool clear "${attrs[@]}" 2>/dev/null
  secret-tool clear "${session[@]}" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

"$fake" --port 0 --keyring-token "$token" >"$scratch/server.out" 2>"$scratch/server.err" </dev/null &
server=$!
origin=""
for _ in $(seq 1 100); do
  origin=$(sed -n 's/^fake-server: serving sample data on \(http:[^ ]*\)$/\1/p' "$scratch/server.out")
  [ -n "$origin" ] && break
  sleep 0.1
done
[ -n "$origin" ] || { echo "the fake server did not start"; cat "$scratch/server.err"; exit 1; }

secret-tool clear "${attrs[@]}" 2>/dev/null
secret-tool clear "${session[@]}" 2>/dev/null
printf '%s' "$token" | secret-tool store --label="Halvorn account" "${attrs[@]}" || { echo "cannot store the item"; exit 1; }

export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
WL_API_ORIGIN="$origin" WL_ACCOUNT_ORIGIN="$origin" "$binary" >"$scratch/out" 2>"$scratch/err" </dev/null &
app=$!
log="$scratch/cache/Wendlow/diaglog.txt"
wait_for() {
  for _ in $(seq 1 200); do
    grep -qF -- "$1" "$log" 2>/dev/null && return 0
    kill -0 "$app" 2>/dev/null || { echo "the app ended early"; cat "$scratch/err"; return 1; }
    sleep 0.1
  done
  echo "no log line containing: $1"; cat "$log" 2>/dev/null; return 1
}
# The fake server writes its request log every 100 ms: wait for a line rather than reading it once.
server_saw() {
  for _ in $(seq 1 50); do
    grep -qF -- "$1" "$scratch/server.err" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
fail=0
wait_for "keyring: signed in with no sheet" || fail=1
wait_for "refresh ok: 1 upcoming" || fail=1
grep -qF "signed in as pat@example.com" "$log" || { echo "no sign-in line"; fail=1; }
if grep -qF "hvk_" "$log"; then echo "a keyring token reached the log"; fail=1; fi
server_saw "POST /native/web-handoff" || { echo "no web hand-off"; fail=1; }
server_saw "POST /wendlow/api/v1/auth/halvorn" || { echo "no session request"; fail=1; }
[ "$fail" = 0 ] || { echo "--- log"; cat "$log"; echo "--- server"; cat "$scratch/server.err"; }
exit $fail
