#!/usr/bin/env bash
# Runs the sign-in self-check of the real binary against the shared keyring item in one state:
#   signin_selftest_check.sh <gate check script> <binary> empty|present|nobus <status> <stdout>
# "empty" and "present" need the private Secret Service of scripts/with-keyring (skipped, status 77,
# without it); "nobus" runs with no D-Bus session at all.
set -uo pipefail
gate=$1 binary=$2 state=$3 want_status=$4 want_out=$5
attrs=(service app.halvorn.keyring account keyring)
case "$state" in
  empty|present)
    [ "${WL_KEYRING_AVAILABLE:-}" = 1 ] || { echo "no Secret Service here: run under scripts/with-keyring"; exit 77; }
    secret-tool clear "${attrs[@]}" 2>/dev/null
    if [ "$state" = present ]; then
      printf 'hvk_selftest-item' | secret-tool store --label="Halvorn account" "${attrs[@]}" || exit 1
      trap 'secret-tool clear "${attrs[@]}" 2>/dev/null' EXIT
    fi
    bash "$gate" "$binary" "$want_status" "$want_out" "" --selftest-signin
    ;;
  nobus)
    env -u DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/wendlow-no-bus" DISPLAY= \
      bash "$gate" "$binary" "$want_status" "$want_out" "" --selftest-signin
    ;;
  *) echo "unknown state $state"; exit 2 ;;
esac
