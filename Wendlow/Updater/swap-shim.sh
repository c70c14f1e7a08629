# The swap script of the self-updater, run as /bin/sh -c after the app has put its inputs in front
# of this text as quoted literals:
#   PID CUR TGT NEW STAGE INC LOG LOCKDIR LOCK BID RELAUNCH COPY_WAIT.
# The relaunched app's variables come in this script's environment instead, as VQ_RELAUNCH_ENV: an
# argument vector is readable by every local user, an environment only by its owner. No command of
# the script gets them but the relaunched app.
# It waits for the app to exit, takes the lock of the install prefix, repairs what an interrupted
# swap left, refuses downgrades and swaps under a running copy, moves the new prefix into place
# with a rollback, relaunches when asked and logs every step to the updater log. It always exits 0;
# its outcome is read from the log. Paths reach commands and log lines only through quoted
# variables, and log lines are written with printf '%s', never echo.

DP=$CUR
FP=$TGT
umask 077

RELAUNCH_ENV=${VQ_RELAUNCH_ENV-}
unset VQ_RELAUNCH_ENV

# launch_env COMMAND...: runs COMMAND (an absolute path) with the relaunched app's variables and no
# others, never putting a value in an argument. The text exports each value under a plain name of its
# own (vq_e1, vq_e2, ...) and sets vq_env to "-i NAME=${vq_e1} ...": env makes the real names, so a
# name this shell would refuse or act on (OPTIND=x, IFS, PATH) never becomes a variable of the shell.
launch_env() (
  eval "$RELAUNCH_ENV"
  exec /usr/bin/env -S "${vq_env:--i}" "$@"
)

# Files provisioned on this machine beside app-info (not part of a release): they stay with the
# prefix across a swap, the installed copy's taking the place of any the new build brings.
LOCAL_FILES='feedback-hub.conf'

# The updater log starts over once it reaches this size.
LOG_LIMIT=262144

# lg MESSAGE: one log line, escaped as the app escapes: a backslash as \\, control characters as \xHH
# per byte (C0 controls and DEL, and the UTF-8 of the C1 controls U+0080-U+009F and of the line and
# paragraph separators U+2028, U+2029), and format characters (general category Cf: direction
# controls, zero-width characters, U+FEFF, tags…) as \u{hhhh}, so that a line reads one way only.
lg() {
  case $LOG in */*) [ -d "${LOG%/*}" ] || mkdir -p -- "${LOG%/*}" 2>/dev/null ;; esac
  if [ -f "$LOG" ] && [ "$(wc -c <"$LOG" 2>/dev/null || echo 0)" -ge "$LOG_LIMIT" ]; then : >"$LOG" 2>/dev/null; fi
  m=$(printf '%s\n' "$1" | LC_ALL=C awk '
    function hexval(s,   v, k) { v = 0; for (k = 1; k <= length(s); k++) v = v * 16 + index("0123456789abcdef", substr(s, k, 1)) - 1; return v }
    function utf8(u) {
      if (u < 2048) return sprintf("%c%c", 192 + int(u / 64), 128 + u % 64)
      if (u < 65536) return sprintf("%c%c%c", 224 + int(u / 4096), 128 + int(u / 64) % 64, 128 + u % 64)
      return sprintf("%c%c%c%c", 240 + int(u / 262144), 128 + int(u / 4096) % 64, 128 + int(u / 64) % 64, 128 + u % 64) }
    BEGIN { for (i = 1; i < 32; i++) h[sprintf("%c", i)] = sprintf("\\x%02x", i); h[sprintf("%c", 127)] = "\\x7f"; h["\\"] = "\\\\"
      for (i = 128; i < 160; i++) h2[sprintf("%c%c", 194, i)] = sprintf("\\xc2\\x%02x", i)
      h3[sprintf("%c%c%c", 226, 128, 168)] = "\\xe2\\x80\\xa8"; h3[sprintf("%c%c%c", 226, 128, 169)] = "\\xe2\\x80\\xa9"
      # The format characters of Unicode 15 (what the app takes from ICU 72).
      n = split("ad 600-605 61c 6dd 70f 890-891 8e2 180e 200b-200f 202a-202e 2060-2064 2066-206f feff fff9-fffb " \
        "110bd 110cd 13430-1343f 1bca0-1bca3 1d173-1d17a e0001 e0020-e007f", r, " ")
      for (k = 1; k <= n; k++) {
        lo = r[k]; hi = lo; if (j = index(lo, "-")) { hi = substr(lo, j + 1); lo = substr(lo, 1, j - 1) }
        for (u = hexval(lo); u <= hexval(hi); u++) f[utf8(u)] = sprintf("\\u{%04x}", u) } }
    { if (NR > 1) printf "\\x0a"; n = length($0)
      for (i = 1; i <= n; i++) {
        c = substr($0, i, 1)
        if (c in h) printf "%s", h[c]
        else if (substr($0, i, 2) in h2) { printf "%s", h2[substr($0, i, 2)]; i++ }
        else if (substr($0, i, 3) in h3) { printf "%s", h3[substr($0, i, 3)]; i += 2 }
        else if (substr($0, i, 2) in f) { printf "%s", f[substr($0, i, 2)]; i++ }
        else if (substr($0, i, 3) in f) { printf "%s", f[substr($0, i, 3)]; i += 2 }
        else if (substr($0, i, 4) in f) { printf "%s", f[substr($0, i, 4)]; i += 3 }
        else printf "%s", c } }')
  printf '%s shim: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$m" >>"$LOG" 2>/dev/null
}

# info_ok PREFIX: true when PREFIX/app-info reads as the app reads it: at most 64 KiB, no control
# character but the line ends (no carriage return), and every line empty, a "#" comment or KEY=VALUE.
info_ok() {
  [ -f "$1/app-info" ] && [ ! -L "$1/app-info" ] || return 1
  [ "$(wc -c <"$1/app-info" 2>/dev/null || echo 65537)" -le 65536 ] || return 1
  [ "$(LC_ALL=C tr -d '\n\040-\176\200-\377' <"$1/app-info" | wc -c)" = 0 ] || return 1
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in '' | '#'* | *=*) ;; *) return 1 ;; esac
  done <"$1/app-info"
  return 0
}

# field PREFIX KEY: the first "KEY=" line of PREFIX/app-info, read as data; nothing when the file
# does not read (info_ok).
field() {
  info_ok "$1" || return 0
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in "$2="*) printf '%s' "${line#*=}"; return 0 ;; esac
  done <"$1/app-info"
  return 0
}

# executable PREFIX: the relative executable path of PREFIX, empty when it is not a plain one.
executable() {
  e=$(field "$1" executable)
  case $e in '' | /* | *..* | *[!A-Za-z0-9/._-]*) e= ;; esac
  printf '%s' "$e"
}

# running PREFIX: true when a process runs the executable of PREFIX (the same file, whichever
# spelling of the path started it), not counting a "--permission-check" helper run.
running() {
  x=$(executable "$1")
  [ -n "$x" ] && [ -f "$1/$x" ] || return 1
  for d in /proc/[0-9]*; do
    # shellcheck disable=SC3013 # dash's test has -ef (same device and inode)
    [ "$d/exe" -ef "$1/$x" ] || continue
    if ! args=$(tr '\000' ' ' <"$d/cmdline" 2>/dev/null); then
      [ -d "$d" ] && return 0
      continue
    fi
    case "$args" in *" --permission-check" | *" --permission-check "*) continue ;; esac
    return 0
  done
  return 1
}

# vcmp A B: 1, 0 or -1 for two dotted numbers; nothing when either is anything else.
vcmp() {
  for v in "$1" "$2"; do
    case $v in '' | *[!0-9.]* | .* | *. | *..*) return 0 ;; esac
  done
  a=$1
  b=$2
  while [ -n "$a" ] || [ -n "$b" ]; do
    x=${a%%.*}
    y=${b%%.*}
    case $a in *.*) a=${a#*.} ;; *) a= ;; esac
    case $b in *.*) b=${b#*.} ;; *) b= ;; esac
    x=${x#"${x%%[!0]*}"}
    y=${y#"${y%%[!0]*}"}
    [ "$x" = "$y" ] && continue
    if [ "${#x}" -ne "${#y}" ]; then
      [ "${#x}" -gt "${#y}" ] && printf '1' || printf -- '-1'
      return 0
    fi
    first=$(printf '%s\n%s\n' "$x" "$y" | LC_ALL=C sort | head -n 1)
    [ "$first" = "$y" ] && printf '1' || printf -- '-1'
    return 0
  done
  printf '0'
}

# clear_or_stop PATH: removes PATH (never following links), else moves it aside, else fails.
clear_or_stop() {
  [ -e "$1" ] || [ -L "$1" ] || return 0
  rm -rf -- "$1" 2>/dev/null
  if [ -e "$1" ] || [ -L "$1" ]; then mv -T -- "$1" "$1.stuck.$$" 2>/dev/null; fi
  if [ -e "$1" ] || [ -L "$1" ]; then
    p=$1
    lg "cannot clear $p; the swap stops, staging left for the next attempt"
    return 1
  fi
  return 0
}

now_s() { date +%s; }

# carry_local FROM TO: copies the local files of prefix FROM into TO; fails (logged) when one cannot be.
carry_local() {
  for f in $LOCAL_FILES; do
    [ -f "$1/$f" ] && [ ! -L "$1/$f" ] || continue
    rm -f -- "$2/$f" 2>/dev/null
    if ! cp -p -- "$1/$f" "$2/$f" 2>/dev/null; then
      lg "cannot carry $f across to the new build; nothing changed, the installed bundle was never touched"
      return 1
    fi
  done
  return 0
}

# 1. Wait for the app to exit.
n=0
while kill -0 "$PID" 2>/dev/null && [ "$n" -lt 600 ]; do
  sleep 0.3
  n=$((n + 1))
done
if kill -0 "$PID" 2>/dev/null; then
  lg "pid $PID still alive after 180s; swap abandoned, staging left for the next attempt"
  exit 0
fi

# 2. The lock of this install prefix, held to the end.
mkdir -p -- "$LOCKDIR" 2>/dev/null
if ! (: >>"$LOCK") 2>/dev/null; then
  lg "cannot create the swap lock $LOCK; standing down, staging left for the next attempt"
  exit 0
fi
exec 9>>"$LOCK"
if ! flock -w 1800 9; then
  lg "another swap held the lock for 30 minutes; standing down, staging left for the next attempt"
  exit 0
fi

# 4. Recovery: an incoming copy is removed, a ".old" beside its prefix is a leftover, a ".old"
# alone is the app itself and goes back.
blocked=
clear_or_stop "$INC" || blocked=1
for p in "$CUR" "$TGT"; do
  if [ -d "$p.old" ] && [ ! -L "$p.old" ]; then
    if [ -d "$p" ]; then
      if clear_or_stop "$p.old"; then
        lg "removed a previous bundle a finished swap left at $p.old"
      else
        blocked=1
      fi
    elif mv -T -- "$p.old" "$p" 2>/dev/null; then
      lg "restored the previous bundle a cut-off swap left at $p.old"
    else
      lg "cannot restore $p.old to $p; the swap stops"
      blocked=1
    fi
  fi
done

# 5. The prefix this swap works on: an earlier shim may already have renamed it.
cur=$CUR
if [ ! -d "$CUR" ] && [ -d "$TGT" ] && [ -n "$BID" ] && [ "$(field "$TGT" id)" = "$BID" ]; then cur=$TGT; fi

# 6. Guard.
skipswap=$blocked
if [ -n "$blocked" ]; then
  lg "a leftover from an earlier swap could not be cleared. Standing down."
elif [ ! -d "$NEW" ]; then
  lg "staging is gone: another shim already installed this build. Standing down."
  skipswap=1
elif [ ! -d "$cur" ]; then
  lg "no installed bundle at $DP or $FP; standing down, staging left"
  skipswap=1
elif [ ! -f "$NEW/app-info" ]; then
  lg "staging has no app-info, so it is incomplete; standing down (the app's next check downloads it again)"
  skipswap=1
elif ! info_ok "$NEW"; then
  lg "the staged app-info does not read (a control character or a line that is not key=value); standing down"
  skipswap=1
elif ! info_ok "$cur"; then
  lg "the installed app-info at $cur does not read (a control character or a line that is not key=value); standing down, staging left"
  skipswap=1
else
  hv=$(field "$cur" version)
  wv=$(field "$NEW" version)
  c=$(vcmp "$hv" "$wv")
  if [ "$c" = 1 ]; then
    lg "installed v$hv is ahead of staged v$wv. Standing down."
    skipswap=1
  elif [ "$c" != -1 ]; then
    have=$(field "$cur" build)
    want=$(field "$NEW" build)
    c=$(vcmp "$have" "$want")
    if [ "$c" = 1 ] || [ "$c" = 0 ]; then
      lg "installed build $have is already at or ahead of staged $want. Standing down."
      skipswap=1
    fi
  fi
fi

# 7. A copy that runs from the prefix is never swapped under, whether or not this swap relaunches.
if [ -z "$skipswap" ]; then
  deadline=$(($(now_s) + COPY_WAIT))
  while running "$cur" && [ "$(now_s)" -lt "$deadline" ]; do sleep 0.3; done
  if running "$cur"; then
    lg "a copy started from $cur while this swap waited and is still running; leaving it and the staging alone (it installs this build at its next check)"
    exit 0
  fi
fi

# 8. Swap.
swapped=
if [ -z "$skipswap" ]; then
  lg "pid $PID exited after $((n * 3 / 10))s; swapping"
  cp -a -- "$NEW" "$INC" 2>/dev/null
  st=$?
  if [ "$st" != 0 ]; then
    lg "copy FAILED (exit $st); nothing changed, the installed bundle was never touched"
  else
    x=$(executable "$INC")
    if [ -z "$x" ] || [ ! -f "$INC/$x" ] || [ ! -x "$INC/$x" ]; then
      lg "the copied bundle has no main executable; nothing changed, the installed bundle was never touched"
    elif ! carry_local "$cur" "$INC"; then
      :
    elif running "$cur"; then
      lg "a copy started from $cur during the copy; leaving it and the staging alone"
    elif ! clear_or_stop "$cur.old"; then
      :
    else
      mv -T -- "$cur" "$cur.old" 2>/dev/null
      st=$?
      if [ "$st" != 0 ]; then
        lg "mv $cur -> .old FAILED (exit $st); nothing changed"
      else
        # @after-old
        if mv -T -- "$INC" "$cur" 2>/dev/null; then
          rm -rf -- "$cur.old" 2>/dev/null
          if [ -e "$cur.old" ]; then mv -T -- "$cur.old" "$cur.old.stuck.$$" 2>/dev/null; fi
          swapped=1
          b=$(field "$cur" build)
          lg "installed $cur (build $b)"
        else
          st=$?
          lg "moving the new bundle into place FAILED (exit $st); restoring the previous bundle"
          mv -T -- "$cur.old" "$cur" 2>/dev/null ||
            lg "the ROLLBACK FAILED too: the previous bundle is at $cur.old, and the next shim restores it"
        fi
      fi
    fi
  fi
  rm -rf -- "$INC" 2>/dev/null
fi

# 9. Rename, when the feed's app has another folder name.
now=$cur
if [ -n "$swapped" ] && [ "$TGT" != "$cur" ]; then
  if [ -e "$TGT" ] || [ -L "$TGT" ]; then
    lg "a bundle already sits at $FP; the update stays at $cur under its old name"
  elif mv -T -- "$cur" "$TGT" 2>/dev/null; then
    now=$TGT
    lg "renamed $cur to $FP"
  else
    lg "rename to $FP FAILED; the update stays at $cur"
  fi
fi

# 10. End state.
if [ -d "$now" ]; then
  lg "verified: a bundle is present at $now"
else
  lg "VERIFIED MISSING: no bundle at $now. Reinstall from the feed."
fi

# 11. Staging goes only with a swap that landed.
[ -n "$swapped" ] && rm -rf -- "$STAGE" 2>/dev/null

# 12. Relaunch, still under the lock; the started app never inherits it.
if [ -n "$RELAUNCH" ]; then
  if [ -d "$now" ]; then
    target=$now
  elif [ -d "$TGT" ]; then
    target=$TGT
  else
    target=$CUR
  fi
  if running "$target"; then
    lg "a copy is already running; not opening a second one"
  else
    opened=
    asked=0
    i=0
    while [ "$i" -lt 20 ] && [ "$asked" -lt 3 ]; do
      i=$((i + 1))
      if running "$target"; then
        opened=1
        break
      fi
      x=$(executable "$target")
      if [ -n "$x" ] && launch_env /usr/bin/setsid -f "$target/$x" </dev/null >/dev/null 2>&1 9>&-; then
        asked=$((asked + 1))
        deadline=$(($(now_s) + 10))
        while ! running "$target" && [ "$(now_s)" -lt "$deadline" ]; do sleep 0.3; done
        if running "$target"; then
          opened=1
          lg "relaunched OK (attempt $i)"
          break
        fi
        lg "open returned 0 but no process after 10 seconds (attempt $i)"
      else
        lg "open FAILED (attempt $i)"
        sleep 1.5
      fi
    done
    [ -n "$opened" ] || lg "relaunch FAILED: $target is not running after $i attempts"
  fi
fi

if [ -n "$RELAUNCH" ]; then lg "done; relaunch requested"; else lg "done"; fi
exit 0
