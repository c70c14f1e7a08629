#!/usr/bin/env bash
# Runs the real app binary once with a scratch home and checks its exit status and exact output.
#   launch_gate_check.sh <binary> <status> <stdout> <stderr> [arguments…]
# <stdout> and <stderr> are the exact expected texts ("" for none); a line feed ends each line.
# In them, @ACCOUNT_HOME@ stands for the account's home (password database) and @BINARY@ for the
# binary's resolved path.
# The self-checks run with the focus guard armed (VQ_SELFTEST_FOCUS_GUARD=1), as a build runs them: a
# check that takes the keyboard focus ends with status 97. A test of the unarmed guard passes
# `env -u VQ_SELFTEST_FOCUS_GUARD <binary>` as the binary.
set -uo pipefail
binary=$1 want_status=$2 want_out=$3 want_err=$4
shift 4
account_home=$(realpath -m "$(getent passwd "$(id -u)" | cut -d: -f6)")
resolved=$(realpath "$binary")
want_out=${want_out//@ACCOUNT_HOME@/$account_home} want_out=${want_out//@BINARY@/$resolved}
want_err=${want_err//@ACCOUNT_HOME@/$account_home} want_err=${want_err//@BINARY@/$resolved}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
export VQ_SELFTEST_FOCUS_GUARD=1
"$binary" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
fail=0
if [ "$status" != "$want_status" ]; then echo "exit status $status, wanted $want_status"; fail=1; fi
if [ "$(cat "$scratch/out")" != "$(printf '%s' "$want_out")" ]; then
  echo "stdout differs:"; cat "$scratch/out"; echo "wanted:"; printf '%s\n' "$want_out"; fail=1
fi
# Qt may add its own warnings to stderr (offscreen platform); only our lines are compared.
got_err=$(grep -v '^qt\.\|^This plugin does not support' "$scratch/err" || true)
if [ "$got_err" != "$(printf '%s' "$want_err")" ]; then
  echo "stderr differs:"; cat "$scratch/err"; echo "wanted:"; printf '%s\n' "$want_err"; fail=1
fi
exit $fail
