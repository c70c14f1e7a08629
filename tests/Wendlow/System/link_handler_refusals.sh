#!/usr/bin/env bash
# The link handler's entry names the program bare, so a path that a shell or a glob would read as
# anything but itself is refused (the entry is never written), and an ordinary one is taken as it is.
# Outside ASCII only letters (Unicode's general category L) are taken, less the invisible Hangul
# fillers: spaces, invisible characters, direction marks, line separators, combining marks, digits,
# letter numbers and circled letters are refused, in whatever locale the handler runs.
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
  # no-break space, right-to-left override, zero-width space, line and paragraph separators, next
  # line (C1), ideographic space, soft hyphen, a combining diaeresis, a byte that is not UTF-8
  $'/opt/a\u00a0b/wendlow' $'/opt/evil\u202egpj/wendlow' $'/opt/a\u200bb/wendlow' $'/opt/a\u2028b/wendlow'
  $'/opt/a\u2029b/wendlow' $'/opt/a\u0085b/wendlow' $'/opt/a\u3000b/wendlow' $'/opt/a\u00adb/wendlow'
  $'/home/jo\u0308rg/wendlow' $'/opt/a\xffb/wendlow'
  # the Hangul fillers (letters by category, but blank); combining marks that some C libraries count
  # as alphabetic (ypogegrammeni, sheva, Thai mai han-akat, Devanagari visarga); an Arabic-Indic
  # digit, a Roman numeral (a letter number) and a circled letter (a symbol)
  $'/opt/a\u3164b/wendlow' $'/opt/a\u115fb/wendlow' $'/opt/a\u1160b/wendlow' $'/opt/a\uffa0b/wendlow'
  $'/opt/a\u0345b/wendlow' $'/opt/a\u05b0b/wendlow' $'/opt/\u0e01\u0e31/wendlow' $'/opt/\u0915\u0903/wendlow'
  $'/opt/v\u0660/wendlow' $'/opt/v\u2160/wendlow' $'/opt/\u24b6/wendlow'
)
# Letters of other scripts: Latin, Han, Cyrillic, Thai, Devanagari, Hebrew, Hangul syllables, a modifier
# letter, and a letter outside the Basic Multilingual Plane (Gothic).
accepted=('/opt/Wendlow-1.2_b+3/bin/wendlow' '/home/j.o@x:y,z=1/bin/wendlow' $'/home/j\xc3\xb6rg/bin/wendlow'
  $'/home/\u4e2d\u6587/bin/wendlow' $'/home/\u0430\u043d\u044f/bin/wendlow' $'/home/\u0e01\u0e02/bin/wendlow'
  $'/home/\u0915\u0916/bin/wendlow' $'/home/\u05d0\u05d1/bin/wendlow' $'/home/\ud55c\uae00/bin/wendlow'
  $'/home/a\u02b0/bin/wendlow' $'/home/\U00010330/bin/wendlow')
for locale in C.UTF-8 C; do
  for path in "${refused[@]}"; do
    if out=$(LC_ALL=$locale bash "$handler" entry "$path" 2>&1); then
      echo "FAIL ($locale): $(printf '%q' "$path") was written into the entry: $(grep '^Exec=' <<<"$out")"
      failed=1
    fi
  done
  for path in "${accepted[@]}"; do
    if ! out=$(LC_ALL=$locale bash "$handler" entry "$path" 2>&1) || ! grep -qxF "Exec=$path %u" <<<"$out"; then
      echo "FAIL ($locale): $(printf '%q' "$path") was not taken: $out"
      failed=1
    fi
  done
done
[ "$failed" = 0 ] && echo "PASS: ${#refused[@]} paths refused, ${#accepted[@]} taken, in C.UTF-8 and in C"
exit "$failed"
