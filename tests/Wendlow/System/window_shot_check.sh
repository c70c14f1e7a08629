#!/usr/bin/env bash
# "--window-shot DIR" from the real binary on a machine that the scratch configuration names as the
# capture machine, for a live run whose job renders offscreen: four PNG files, light then dark, and
# one "wrote" line each; then a read-only folder gives four "FAILED" lines and status 1.
#   window_shot_check.sh <binary> <artefact folder>
set -uo pipefail
binary=$1 artefacts=$2
[ -r /etc/machine-id ] || { echo "no /etc/machine-id"; exit 77; }
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" "$scratch/config/Wendlow" "$scratch/.drove-shot/runs/shots-1" && chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen
export VQ_SELFTEST_FOCUS_GUARD=1  # a capture run that takes the focus ends with status 97
cp /etc/machine-id "$scratch/config/Wendlow/capture-machines"
printf '{"job":"shots","manifest":{"jobs":{"shots":{"offscreen":true}}}}' >"$scratch/.drove-shot/runs/shots-1/request.json"
printf 'shots-1 %s\n' $$ >"$scratch/.drove-shot/gui.lock"
rm -rf "$artefacts"
DROVE_SHOT_RUN=shots-1 "$binary" --window-shot "$artefacts" >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
fail=0
[ "$status" = 0 ] || { echo "exit status $status"; cat "$scratch/err"; fail=1; }
i=0
for want in shortcuts-light settings-login-light shortcuts-dark settings-login-dark; do
  i=$((i + 1))
  line=$(sed -n "${i}p" "$scratch/out")
  case "$line" in "wrote $artefacts/$want.png ("*" bytes)") ;; *) echo "line $i: $line"; fail=1 ;; esac
  [ -s "$artefacts/$want.png" ] || { echo "missing $want.png"; fail=1; }
done
grep -q "settings-login-light.png (500x210, " "$scratch/out" || { echo "the login card is not 500x210"; fail=1; }
[ "$(wc -l <"$scratch/out")" = 4 ] || { echo "wanted four lines:"; cat "$scratch/out"; fail=1; }
if [ "$(id -u)" != 0 ]; then
  mkdir -p "$scratch/readonly" && chmod 500 "$scratch/readonly"
  DROVE_SHOT_RUN=shots-1 "$binary" --window-shot "$scratch/readonly" >"$scratch/out2" 2>/dev/null </dev/null
  status=$?
  [ "$status" = 1 ] || { echo "read-only folder: exit status $status"; fail=1; }
  [ "$(grep -c '^FAILED ' "$scratch/out2")" = 4 ] || { echo "read-only folder:"; cat "$scratch/out2"; fail=1; }
fi
exit $fail
