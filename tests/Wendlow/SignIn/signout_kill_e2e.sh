#!/usr/bin/env bash
# End to end: a sign-out ended by kill -9 at one of its steps, then a launch. The real app under Xvfb
# against the local fake server signs in with an e-mailed code and writes the account's launch
# snapshot and quick-launcher rows; then, for each step of the table below, the app starts signed in
# with WL_TEST_SIGNOUT_KILL_AT naming the step (test builds end the process there with SIGKILL, once
# the keyring has carried out what it was handed), the person signs out through Settings ▸ Account ▸
# Sign Out and its question with real clicks, the process must die of SIGKILL, and a launch without the
# variable must show what the table says:
#   in:  the account still signed in, its trips listed, its snapshot and rows on disk and no sign-out
#        mark left (the process ended before the session went);
#   out: the sign-in window, and on disk no snapshot, no rows, no temporary of either, no document cache
#        and no sign-out mark.
# Before each sign-out a temporary of a save cut short lies beside each file (the rows at the place
# earlier versions kept them, which are gone, and the sign-out mark included) and a document in the
# cache, as a save or a download that the kill interrupted would leave them. A launch that finds nobody
# signed in signs in again by code for the next step. Saves the question's picture and the window's after
# each launch. With "linked", the app's data folder is a link to a folder elsewhere (as a person keeps it
# on another disk), for a few of the steps: every removal goes through it as the writes do, and the
# log names no file as left. A failing run keeps its scratch folder (the app's data, cache and state folders, its
# log and the server's among them) in the artefact folder, as failed-run-<time>-<pid>.
#   signout_kill_e2e.sh <wendlow binary> <fake-server binary> <artefact folder> [linked]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3 linked=${4:-}
# Each step of a sign-out, in the order it passes them, and what the launch after a kill there shows.
steps=("start:in" "marked:in" "session removed:out" "fields reset:out" "snapshot removed:out" "rows removed:out"
  "documents removed:out" "settled:out")
[ "$linked" = linked ] && steps=("marked:in" "session removed:out" "rows removed:out" "settled:out")
probe="$artefacts/probe.txt"
settings="$artefacts/settings-probe.txt"
e2e_begin "$artefacts"
rm -f "$artefacts"/*.txt "$artefacts"/*.png
# The app's folders in the scratch folder: fail() shows the app's log from there.
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
export FEEDBACK_QA_MUTE=1
support=$XDG_DATA_HOME/Wendlow
snapshot=$support/wl-launch-snapshot.v1.json
rows=$XDG_DATA_HOME/Wendlow/vezuzevur-rows.tsv      # beside the support folder, in a folder of the same name
old_rows=$support/Wendlow/vezuzevur-rows.tsv         # where earlier versions kept them
documents=$XDG_CACHE_HOME/Wendlow/TripDocuments
marks=("$support/wl-signed-out.json" "$XDG_STATE_HOME/Wendlow/wl-signed-out.json")
if [ "$linked" = linked ]; then
  mkdir -p "$work/elsewhere/Wendlow" "$XDG_DATA_HOME" && ln -s "$work/elsewhere/Wendlow" "$support" ||
    fail "could not link the data folder"
fi
log=$XDG_CACHE_HOME/Wendlow/diaglog.txt
e2e_on_exit() {
  [ "$e2e_status" = 0 ] && return 0
  local kept
  kept="$artefacts/failed-run-$(date +%Y%m%d-%H%M%S)-$$"
  cp -a "$work" "$kept" 2>/dev/null
  echo "the failing run's folder is kept in $kept"
}
# What the app's log says of the sign-out's marks, for a failure's message.
mark_lines() { grep -s 'sign-out: .*mark' "$log" | sed 's/^/  /'; }
e2e_start_server


has_account_files() { grep -qs '"acct-1"' "$snapshot" && [ -s "$rows" ]; }
no_mark() { for m in "${marks[@]}"; do [ ! -e "$m" ] || return 1; done; }
# The files of a signed-out account still there, one a line: the snapshot, the rows, temporaries of
# either, the marks, and the document cache with the folders it was set aside as for removal.
leftovers() {
  local f
  {
    for f in "$snapshot" "$rows" "$old_rows" "${marks[@]}"; do [ -e "$f" ] && echo "$f"; done
    for f in "$snapshot" "$rows" "$old_rows" "${marks[@]}"; do
      find "$(dirname "$f")/" -maxdepth 1 -name ".$(basename "$f").*" 2>/dev/null
    done
    find "$(dirname "$documents")" -maxdepth 1 \
      \( -name "$(basename "$documents")" -o -name ".$(basename "$documents").removed-*" \) 2>/dev/null
  } | sort -u
}
# Waits until none is left (the document cache's removal runs off the window's thread: it may still be
# going when the window shows); fails naming those still there.
wait_nothing_left() {
  local end=$((SECONDS + e2e_wait_limit))
  until [ -z "$(leftovers)" ]; do
    ((SECONDS < end)) || fail "signed out after a kill at \"$1\", but left: $(leftovers | tr '\n' ' ')"
    sleep 0.1
  done
}

# What a save and a download cut short by the kill would leave: a temporary beside each file, a document.
plant_cut_short_writes() {
  printf 'cut short' >"$support/.wl-launch-snapshot.v1.json.Ab12Cd" || fail "could not plant a temporary"
  printf 'cut short' >"$(dirname "$rows")/.vezuzevur-rows.tsv.Ef34Gh" || fail "could not plant a temporary"
  { mkdir -p "$(dirname "$old_rows")" && printf 'cut short' >"$(dirname "$old_rows")/.vezuzevur-rows.tsv.Ij56Kl"; } ||
    fail "could not plant a temporary"
  for m in "${marks[@]}"; do
    { mkdir -p "$(dirname "$m")" && printf 'cut short' >"$(dirname "$m")/.wl-signed-out.json.Mn78Op"; } ||
      fail "could not plant a temporary"
  done
  { mkdir -p "$documents/sample-lisbon" && printf '%%PDF' >"$documents/sample-lisbon/boarding-pass.pdf"; } ||
    fail "could not plant a document"
}


# Waits for the app to end by itself and checks that SIGKILL ended it.
expect_killed_at() {
  local end=$((SECONDS + e2e_wait_limit)) status
  while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < end)) || fail "the app was not killed at \"$1\""
    sleep 0.1
  done
  wait "$app_pid" 2>/dev/null
  status=$?
  app_pid=""
  [ "$status" = 137 ] || fail "the app ended with status $status at \"$1\", not by SIGKILL"
}

# The first sign-in, by code, writes the account's files.
e2e_launch
wait_for '^content signIn$'
e2e_sign_in_by_code
wait_until "the account's snapshot and rows were never written" has_account_files
e2e_quit_app

for entry in "${steps[@]}"; do
  step=${entry%:*} expected=${entry##*:}
  shot=$artefacts/after-${step// /-}.png
  plant_cut_short_writes
  e2e_launch WL_TEST_SIGNOUT_KILL_AT="$step"
  wait_for '^row trip '
  e2e_sign_out_through_settings "$artefacts/signout-question.png"
  expect_killed_at "$step"

  e2e_launch
  wait_until "neither the trips nor the sign-in window after a kill at \"$step\"" \
    grep -qsE '^(content signIn|row trip )' "$probe"
  if [ "$expected" = out ]; then
    grep -qs '^content signIn$' "$probe" ||
      fail "still signed in after a kill at \"$step\"; the log on the marks:
$(mark_lines)"
    wait_nothing_left "$step"
    cp "$probe.png" "$shot" 2>/dev/null || fail "no window picture after \"$step\""
    echo "kill at \"$step\": signed out, none of the account's files left"
    e2e_sign_in_by_code
  else
    grep -qs '^row trip ' "$probe" || fail "signed out after a kill at \"$step\""
    has_account_files || fail "signed in after a kill at \"$step\", but without its snapshot and rows"
    no_mark || fail "signed in after a kill at \"$step\", with a sign-out mark left"
    cp "$probe.png" "$shot" 2>/dev/null || fail "no window picture after \"$step\""
    echo "kill at \"$step\": still signed in, with the account's files"
  fi
  wait_until "the account's snapshot and rows were not written again" has_account_files
  e2e_quit_app
done
if [ "$linked" = linked ]; then
  [ -L "$support" ] || fail "the data folder is no longer a link"
  ! grep -qsF "could not all be removed" "$log" || fail "files named as left: $(grep -F "could not all be removed" "$log")"
fi
echo "a kill at each of ${#steps[@]} sign-out steps, then a launch, left the account signed in with its files" \
  "or signed out with none of them; pictures in $artefacts"
exit 0
