#!/usr/bin/env bash
# The link handler's entry names the program bare, so a path that a shell or a glob would read as
# anything but itself is refused (the entry is never written), and an ordinary one is taken as it is.
#   link_handler_refusals.sh <scripts/link-handler>
set -uo pipefail
handler=$1
failed=0
refused=(
  '/opt/p[x]/wendlow' '/opt/p{a,b}/wendlow' '/opt/hi!/wendlow' '/opt/a^b/wendlow' '/opt/a*/wendlow'
  '/opt/a?/wendlow' '/opt/~a/wendlow' '/opt/a&b/wendlow' '/opt/a;b/wendlow' '/opt/a|b/wendlow'
  '/opt/a<b/wendlow' '/opt/a>b/wendlow' '/opt/a(b)/wendlow' '/opt/a#b/wendlow' '/opt/a$b/wendlow'
  '/opt/a\b/wendlow' '/opt/a`b`/wendlow' '/opt/a b/wendlow' "/opt/a'b/wendlow" '/opt/a"b/wendlow'
  '/opt/a%b/wendlow' $'/opt/a\tb/wendlow' $'/opt/a\nb/wendlow' $'/opt/a\x01b/wendlow' 'relative/wendlow'
)
accepted=('/opt/Wendlow-1.2_b+3/bin/wendlow' '/home/j.o@x:y,z=1/bin/wendlow' $'/home/j\xc3\xb6rg/bin/wendlow')
for path in "${refused[@]}"; do
  if out=$(bash "$handler" entry "$path" 2>&1); then
    echo "FAIL: $(printf '%q' "$path") was written into the entry: $(grep '^Exec=' <<<"$out")"
    failed=1
  fi
done
for path in "${accepted[@]}"; do
  if ! out=$(bash "$handler" entry "$path" 2>&1) || ! grep -qxF "Exec=$path %u" <<<"$out"; then
    echo "FAIL: $(printf '%q' "$path") was not taken: $out"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "PASS: ${#refused[@]} paths refused, ${#accepted[@]} taken"
exit "$failed"
