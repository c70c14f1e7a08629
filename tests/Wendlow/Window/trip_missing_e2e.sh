#!/usr/bin/env bash
# End to end: the real app under Xvfb against the local fake server, whose sample trip's detail answers 404.
# listed: the lists keep naming the trip (--keep-trip-listed). Watched idle for 30 s from the first detail
#   request, the app asks for the lists at most twice and for the trip's detail at most twice, and the trip
#   stays in the sidebar.
# gone: the trip leaves the lists after the first (deleted elsewhere). Once it has left the sidebar, a link to
#   it, handed over by a second launch, says in the pane that the trip is not on this account.
# back: only the first detail request answers 404, later ones the trip (--refuse-trip-once), every answer
#   10 s late (room for the click to land while that request runs on a loaded machine). The trip's pane,
#   opened by a click while that request runs, shows the failure; after the lists the 404 asked for again,
#   one click on the toolbar's Refresh fetches the detail, and the open pane shows its days.
# renamed: every list names the trip under a new id, whose detail answers 404 (--new-trip-ids). Watched idle
#   for 30 s from the first detail request, the app asks for the lists at most twice and for a detail at
#   most twice.
#   trip_missing_e2e.sh <wendlow binary> <fake-server binary> <artefact folder> <listed|gone|back|renamed>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3 mode=$4
probe="$artefacts/probe-$mode.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png"
if [ "$mode" = listed ]; then
  e2e_start_server --refuse-trip 404 --keep-trip-listed
elif [ "$mode" = back ]; then
  e2e_start_server --refuse-trip-once 404 --latency-ms 10000
elif [ "$mode" = renamed ]; then
  e2e_start_server --new-trip-ids
else
  e2e_start_server --refuse-trip 404
fi

printf '%s' '{"token":"fake-session-token","email":"traveler@example.com","account":"acc-sample"}' |
  secret-tool store --label="Wendlow session" service com.halvornstudios.wendlow account session ||
  fail "could not store the session"

WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

lists() { grep -c 'GET /wendlow/api/v1/me/trips$' "$work/server.err"; }
details() { grep -c 'GET /wendlow/api/v1/me/trip/' "$work/server.err"; }
lists_over() { [ "$(lists)" -gt "$1" ]; }
details_over() { [ "$(details)" -gt "$1" ]; }

if [ "$mode" = back ]; then
  # The trip's row comes with the lists, before the detail's late answer.
  wait_for '^row trip '
  read -r _ _ trip_id x y w h title <<<"$(grep -m1 '^row trip ' "$probe")"
else
  # The launch's refresh and the prefetch after it ask for the trip's detail, which answers 404.
  wait_in "$work/server.err" 'GET /wendlow/api/v1/me/trip/'
  trip_id=$(sed -n 's|.*GET /wendlow/api/v1/me/trip/\(.*\)$|\1|p' "$work/server.err" | head -1)
fi

if [ "$mode" = listed ] || [ "$mode" = renamed ]; then
  # Idle: nothing is sent to the app for these 30 s.
  end=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$end" ]; do
    kill -0 "$app_pid" 2>/dev/null || fail "the app ended early"
    [ "$(lists)" -le 2 ] && [ "$(details)" -le 2 ] || break
    sleep 0.5
  done
  [ "$(lists)" -le 2 ] || fail "$(lists) list requests in 30 s"
  [ "$(details)" -le 2 ] || fail "$(details) requests for the trip's detail in 30 s"
  if [ "$mode" = renamed ]; then
    echo "trip listed under a new id each time, each detail 404: $(lists) list and $(details) detail requests over 30 s idle"
    exit 0
  fi
  grep -q "^row trip $trip_id " "$probe" || fail "the trip left the sidebar"
  echo "trip $trip_id listed, its detail 404: $(lists) list and $(details) detail requests over 30 s idle"
  exit 0
fi

if [ "$mode" = back ]; then
  # Its pane asks for the detail, or joins the prefetch that does.
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  wait_for '^detail tripDetail '
  wait_for '^tripLoadError '
  wait_for '^button tripTryAgain '
  # The 404 asks for the lists once more; the trip stays listed.
  wait_until "the 404 did not ask for the lists again" lists_over 1
  grep -q "^row trip $trip_id " "$probe" || fail "the trip left the sidebar"
  [ "$(details)" -eq 1 ] || fail "$(details) requests for the trip's detail before Refresh (the click came too late)"
  cp "$probe.png" "$artefacts/trip-back-404.png" 2>/dev/null || fail "no window picture"
  wait_for '^button refresh '
  read -r _ _ rx ry rw rh <<<"$(grep -m1 '^button refresh ' "$probe")"
  xdotool mousemove $((rx + rw / 2)) $((ry + rh / 2)) click 1
  wait_until "Refresh did not ask for the trip's detail" details_over 1
  wait_for '^daySections [1-9]'
  wait_gone '^tripLoadError '
  wait_for '^tripLoading 0'
  [ "$(details)" -eq 2 ] || fail "$(details) requests for the trip's detail"
  cp "$probe.png" "$artefacts/trip-back.png" 2>/dev/null || fail "no window picture"
  echo "trip $trip_id ($title): 404 once, then one Refresh fetched its detail; the open pane shows $(grep -m1 '^daySections ' "$probe" | cut -d' ' -f2) days"
  exit 0
fi

trip_left() { [ "$(lists)" -ge 2 ] && grep -q '^content ' "$probe" && ! grep -q '^row trip ' "$probe"; }
wait_until "the deleted trip is still in the sidebar" trip_left
grep -q '^row lane ' "$probe" || fail "no sidebar"

# The link, as a mail program or a browser opens it: a second launch hands it to the running app.
"$app" "wendlow://trip/$trip_id" >/dev/null 2>&1 </dev/null
wait_for '^detail missingTripDetail '
wait_for '^tripMissing That trip is not on this account\.$'
cp "$probe.png" "$artefacts/trip-link-missing.png" 2>/dev/null || fail "no window picture"
echo "trip $trip_id: deleted elsewhere; a link to it says so in the pane"
exit 0
