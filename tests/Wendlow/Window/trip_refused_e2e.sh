#!/usr/bin/env bash
# End to end: the real app under Xvfb against the local fake server, whose sample trip's detail is
# refused (--refuse-trip). With 500, a real click on the trip's row opens its pane, whose wait ends in
# the plain sentence and a "Try again" button, both in view; a real click on the button asks again.
# With 404 (deleted elsewhere) the lists are asked again and the trip leaves the sidebar.
#   trip_refused_e2e.sh <wendlow binary> <fake-server binary> <artefact folder> <500|404>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/e2e.sh"
e2e_enter "$0" "$@"
app=$1 server=$2 artefacts=$3 refusal=$4
probe="$artefacts/probe-$refusal.txt"
e2e_begin "$artefacts"
rm -f "$probe" "$probe.png"
e2e_start_server --refuse-trip "$refusal"

printf '%s' '{"token":"fake-session-token","email":"traveler@example.com","account":"acc-sample"}' |
  secret-tool store --label="Wendlow session" service com.halvornstudios.wendlow account session ||
  fail "could not store the session"

WL_API_ORIGIN=$origin WL_ACCOUNT_ORIGIN=$origin WL_UI_PROBE=$probe "$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

if [ "$refusal" = 404 ]; then
  # The first detail request (the launch's prefetch, or a click) learns that the trip is gone: the
  # lists are asked again, and the main window lists no trip.
  for ((end = SECONDS + e2e_wait_limit; SECONDS < end; )); do
    [ "$(grep -c 'GET /wendlow/api/v1/me/trips$' "$work/server.err")" -ge 2 ] && grep -q '^content ' "$probe" &&
      ! grep -q '^row trip ' "$probe" && break
    sleep 0.1
  done
  trip_id=$(sed -n 's|.*GET /wendlow/api/v1/me/trip/\(.*\)$|\1|p' "$work/server.err" | head -1)
  [ -n "$trip_id" ] || fail "the trip's detail was never asked for"
  [ "$(grep -c 'GET /wendlow/api/v1/me/trips$' "$work/server.err")" -ge 2 ] || fail "the lists were not asked again"
  grep -q '^row trip ' "$probe" && fail "the deleted trip is still in the sidebar"
  grep -q '^row lane ' "$probe" || fail "no sidebar"
  cp "$probe.png" "$artefacts/trip-deleted.png" 2>/dev/null || fail "no window picture"
  echo "trip $trip_id: deleted elsewhere, gone from the sidebar"
  exit 0
fi

wait_for '^row trip '
read -r _ _ trip_id x y w h title <<<"$(grep -m1 '^row trip ' "$probe")"
trip_requests() { grep -c "GET /wendlow/api/v1/me/trip/$trip_id\$" "$work/server.err"; }
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
wait_for '^detail tripDetail '

sentence="Wendlow had a problem on its end. Try again in a moment."
wait_for "^tripLoadError $sentence\$"
wait_for '^button tripTryAgain '
wait_for '^tripLoading 0'
read -r _ wx wy ww wh <<<"$(grep -m1 '^window ' "$probe")"
read -r _ _ bx by bw bh <<<"$(grep -m1 '^button tripTryAgain ' "$probe")"
[ "$bw" -gt 0 ] && [ "$bh" -gt 0 ] && [ "$bx" -ge "$wx" ] && [ "$by" -ge "$wy" ] &&
  [ $((bx + bw)) -le $((wx + ww)) ] && [ $((by + bh)) -le $((wy + wh)) ] || fail "the button is not in the window"
cp "$probe.png" "$artefacts/trip-refused.png" 2>/dev/null || fail "no window picture"
before=$(trip_requests)
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
for ((end = SECONDS + e2e_wait_limit; SECONDS < end; )); do [ "$(trip_requests)" -gt "$before" ] && break; sleep 0.1; done
[ "$(trip_requests)" -gt "$before" ] || fail "\"Try again\" asked nothing"
wait_for "^tripLoadError $sentence\$"
echo "trip $trip_id ($title): \"$sentence\" with \"Try again\" in view; it asked again ($(trip_requests) requests)"
exit 0
