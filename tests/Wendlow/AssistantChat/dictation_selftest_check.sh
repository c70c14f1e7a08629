#!/usr/bin/env bash
# Runs the real binary's dictation self-check offscreen with a scratch home and the focus guard armed
# (a check that makes the app active ends with status 97), and checks its exit status and its three
# lines; the measured heights depend on the fonts, so those two lines are matched by shape and the
# verdict line exactly.
#   dictation_selftest_check.sh <binary>
set -uo pipefail
binary=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
export VQ_SELFTEST_FOCUS_GUARD=1
timeout 60 "$binary" --selftest-dictation >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
fail=0
[ "$status" = 0 ] || { echo "exit status $status, wanted 0"; fail=1; }
mapfile -t lines <"$scratch/out"
num='[0-9]+\.[0-9]'
[ "${#lines[@]}" = 3 ] || { echo "wanted 3 lines, got ${#lines[@]}"; fail=1; }
[[ "${lines[0]:-}" =~ ^control:\ found=true\ emptyBefore=true\ oneLine=$num\ after=$num\ sent=1$ ]] ||
  { echo "control line: ${lines[0]:-}"; fail=1; }
[[ "${lines[1]:-}" =~ ^decoy:\ \ \ found=true\ oneLine=$num\ after=$num$ ]] || { echo "decoy line: ${lines[1]:-}"; fail=1; }
ok="dictation selftest OK (control: paragraph whole, field grew, Return sent it once; decoy: one-line field failed the growth check)"
[ "${lines[2]:-}" = "$ok" ] || { echo "verdict line: ${lines[2]:-}"; fail=1; }
[ "$fail" = 0 ] || { echo "--- stdout"; cat "$scratch/out"; echo "--- stderr"; cat "$scratch/err"; }
exit $fail
