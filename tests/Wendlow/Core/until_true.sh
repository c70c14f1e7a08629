# Sourced by the launch checks that run without an X server: waits for what a check waits for, as it happens.
#   until_true <what> <command…>   runs the command every 0.1 s until it succeeds; after `limit` seconds
#                                  (the sourcing script sets it) the script's `fail` says what it waited for
until_true() {
  local what=$1 end=$((SECONDS + limit))
  shift
  until "$@"; do
    ((SECONDS < end)) || fail "timed out waiting for: $what"
    sleep 0.1
  done
}
