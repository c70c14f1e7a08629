#!/usr/bin/env bash
# Runs one GoogleTest suite of a runner in one process (the CTest test "<Suite>.*", see
# tests/TestSuites.cmake). When the suite fails, whatever the way (a failed expectation, a crash, a
# sanitizer's report, a leak found at exit), each of its tests runs again alone, so that every failing
# test is named:
#   FAILED: Suite.Test
# and when each passes alone, that they fail only together.
#
#   run-suite.sh <runner> <suite> [runner arguments...]
set -uo pipefail

runner=$1
suite=$2
shift 2

"$runner" "--gtest_filter=$suite.*" "$@"
status=$?
[[ $status -eq 0 ]] && exit 0

echo
echo "run-suite: $suite failed (status $status); running each of its tests alone to name the failing ones"
mapfile -t tests < <("$runner" "--gtest_filter=$suite.*" --gtest_list_tests 2>/dev/null |
  awk '/^[^ ]/ { next } { sub(/^ +/, ""); sub(/ .*/, ""); print }')
if [[ ${#tests[@]} -eq 0 ]]; then
  echo "run-suite: $suite lists no tests"
  exit 1
fi
failed=()
for t in "${tests[@]}"; do
  [[ $t == DISABLED_* ]] && continue
  echo
  echo "run-suite: $suite.$t alone"
  if ! "$runner" "--gtest_filter=$suite.$t" "$@"; then
    failed+=("$suite.$t")
  fi
done
echo
if [[ ${#failed[@]} -eq 0 ]]; then
  echo "run-suite: every test of $suite passes alone: they fail only when run together in one process" \
    "(state one test leaves for another, or a leak found when the suite's process ends)"
else
  for t in "${failed[@]}"; do echo "FAILED: $t"; done
  echo "run-suite: ${#failed[@]} of ${#tests[@]} tests of $suite fail alone"
fi
exit 1
