#!/usr/bin/env bash
# Runs the keychain's prompt tests (a test program and a GoogleTest filter) on an X server of their own, in a
# D-Bus session whose keyring is in the state named (scripts/with-keyring --keyring), with the desktop's prompter
# (gcr-prompter) showing its prompts on that display; the tests answer them through tests/support/keyring.sh.
#   keychain_prompt_check.sh <state> <test program> <filter>
# Skipped (status 77) where the X server, the prompter or the input tool is missing (scripts/install-deps
# installs them).
set -euo pipefail
support="$(cd "$(dirname "$0")/../../support" && pwd)"
. "$support/e2e.sh"
state=$1 runner=$2 filter=$3
if [ "${WL_E2E_INSIDE:-}" != 1 ]; then
  for tool in xvfb-run xdotool gnome-keyring-daemon secret-tool gdbus dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps installs it)"; exit 77; }
  done
  [ -x /usr/libexec/gcr-prompter ] || { echo "gcr-prompter is missing (scripts/install-deps installs gcr)"; exit 77; }
  export WL_KEYRING_STATE=$state
  e2e_enter "$0" "$@"
fi
[ "${WL_KEYRING_STATE:-}" = "$state" ] || { echo "the keyring is not $state but ${WL_KEYRING_STATE:-unknown}"; exit 1; }
export WL_KEYRING_HELPERS="$support/e2e.sh"
exec "$runner" --gtest_filter="$filter"
