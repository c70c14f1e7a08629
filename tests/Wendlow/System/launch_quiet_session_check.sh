#!/usr/bin/env bash
# The quiet-launch self-check of the real binary inside a login session: a stand-in logind on a
# private bus (used as the system bus) knows session "c7" of this user, begun an hour ago. Every
# check runs, and the reading shows that hour.
#   launch_quiet_session_check.sh <wendlow> <stand-in login1>
set -uo pipefail
binary=$1 login1=$2
if [ "${WL_PRIVATE_BUS:-}" != 1 ]; then
  WL_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
scratch=$(mktemp -d)
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
export VQ_SELFTEST_FOCUS_GUARD=1  # a self-check that takes the focus ends with status 97
started=$(( ($(date +%s) - 3600) * 1000000 ))
"$login1" "c7:$(id -u):$started" >"$scratch/login1" &
service=$!
trap 'kill $service 2>/dev/null; rm -rf "$scratch"' EXIT
for ((end = SECONDS + ${E2E_WAIT_LIMIT:-120}; SECONDS < end; )); do
  grep -qs ready "$scratch/login1" && break
  sleep 0.1
done
grep -qs ready "$scratch/login1" || { echo "the stand-in login service did not start"; exit 1; }
boot=$(cat /proc/sys/kernel/random/boot_id)
out=$(env DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" XDG_SESSION_ID=c7 "$binary" --selftest-launch-quiet \
  2>/dev/null </dev/null)
status=$?
fail=0
[ "$status" = 0 ] || { echo "exit status $status, wanted 0"; fail=1; }
for line in "PASS  this session reads as c7@$boot" "PASS  session clock reads only this person's sessions" \
  "launch-quiet selftest: all passed"; do
  grep -qxF "$line" <<<"$out" || { echo "missing: $line"; fail=1; }
done
# An hour, give or take the seconds the run took.
grep -qE '^reading: session age 36[0-9][0-9]s, login switch off, decision now show$' <<<"$out" ||
  { echo "no reading of an hour-old session"; fail=1; }
[ $fail = 0 ] || printf '%s\n' "$out"
exit $fail
