#!/bin/sh
# Runs threshold-detector in many working directories, N at a time.
#   td-run-ensembles [-j N] [-f FAILURES] [-x DETECTOR] [--skip-done] [DIR...]
#   (tools/run-ensembles.sh in the source tree)
# Without DIR arguments the directories are read from standard input, one a
# line, as td-prepare-ensembles prints them; blank lines are skipped, a CR
# before a line end is dropped, and a last line without a line end counts. A directory listed twice (also as
# a, ./a and a/) is refused before any run starts.
# Each directory is run by td-run-one: the detector's messages go to
# DIR/threshold-detector.log and its run record to DIR/threshold-detector.run.
# Every directory whose run does not end with status 0 is written to FAILURES
# (default failures.txt) as "DIR STATUS", in the order given. STATUS is the
# detector's exit status (see EXIT STATUS in threshold-detector(1)),
# "cd-failed" for a directory that is missing or could not be entered,
# "log-failed" when DIR/threshold-detector.log could not be made, or "none"
# for a run that never reported. FAILURES is removed when the pass starts and
# written when it ends, so it is empty after a clean pass and absent after a
# pass that stopped early (status 2 or an interrupt); a FAILURES that is not
# a regular file (/dev/null) is only written. One that cannot be written
# stops the pass before any run.
# The last line on standard error is "N ensembles: K failed (see FAILURES)",
# with ", S skipped" after K under --skip-done; while the runs go on,
# progress is shown there when it is a terminal.
# -j N: runs at a time (default: the number of processors);
# -x DETECTOR: the program to run (default: $TD_DETECTOR, else
# threshold-detector from PATH);
# --skip-done: leave a directory as it is when its run record says status 0,
# its data file and configuration still have the recorded checksums and its
# six result files are whole (see td-run-one --help).
# Exit status: 0 every run ended with 0 (or was skipped), 1 a run failed or
# never reported, 2 usage or setup (the detector not found, FAILURES not
# writable).
set -eu
me=td-run-ensembles

# enter DIR: cd into DIR, a relative name always from here: "cd -- -" would
# go to $OLDPWD, and CDPATH could send a bare name elsewhere.
enter() { case $1 in /*) cd -- "$1" || return ;; *) cd -- "./$1" || return ;; esac; }

die() { status=$1; shift; printf '%s: %s\n' "$me" "$*" >&2; exit "$status"; }

# shown NAME [MAX]: NAME as a message shows it: control bytes (and C1
# controls) as ?, so that an escape sequence cannot hide or rewrite the line,
# and a name longer than MAX bytes (default 200) as its start and its end
# with ... between, cut between UTF-8 characters; every line stays within
# 300 characters.
shown() {
  printf '%s' "$1" | LC_ALL=C awk -v max="${2:-200}" '
    { s = s (NR > 1 ? "\n" : "") $0 }
    END {
      gsub(/[\001-\037\177]|\302[\200-\237]/, "?", s)
      n = length(s)
      if (n > max) {
        h = int((max - 3) / 2)
        t = n - (max - 3 - h) + 1
        while (h > 0 && substr(s, h + 1, 1) ~ /[\200-\277]/) h--
        while (t <= n && substr(s, t, 1) ~ /[\200-\277]/) t++
        s = substr(s, 1, h) "..." substr(s, t)
      }
      printf "%s", s
    }'
}

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
failures=failures.txt
detector=${TD_DETECTOR:-threshold-detector}
# Every option is read before a usage fault is reported, so that the
# failures file named by -f is the one removed.
bad_usage=
skip=
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) sed -n '2,/^set -eu$/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -j|-f|-x)
      if [ $# -lt 2 ]; then bad_usage="$1 needs a value"; break; fi
      case $1 in -j) jobs=$2 ;; -f) failures=$2 ;; -x) detector=$2 ;; esac
      shift 2 ;;
    --skip-done) skip=--skip-done; shift ;;
    --) shift; break ;;
    -?*) bad_usage=${bad_usage:-"unknown option $(shown "$1" 100)"}; shift ;;
    *) break ;;
  esac
done
# A failures file of an earlier pass is removed; what is not a regular file
# (/dev/null, /dev/stdout, a link) is only written at the end: a device
# given as FAILURES must never be removed.
if [ -f "$failures" ] && [ ! -L "$failures" ]; then
  rm -f -- "$failures" 2>/dev/null && [ ! -e "$failures" ] ||
    die 2 "$(shown "$failures"): cannot remove the failures file of an earlier pass"
fi
[ -z "$bad_usage" ] ||
  die 2 "$bad_usage; usage: ${0##*/} [-j N] [-f FAILURES] [-x DETECTOR] [--skip-done] [DIR...]"
case $jobs in ''|*[!0-9]*|0) die 2 "-j needs a whole number of at least 1, not '$(shown "$jobs" 100)'" ;; esac
# A failures file that cannot be written is found before any run, not at
# the end of a long pass.
if [ -e "$failures" ] || [ -L "$failures" ]; then
  [ -w "$failures" ]
else
  # (in a subshell: sh leaves when a redirection of : fails)
  (: >"$failures") 2>/dev/null && rm -f -- "$failures"
fi || die 2 "$(shown "$failures"): cannot write the failures file"

# Each run changes into its directory, so the detector needs an absolute name.
case $detector in
  */*) [ -x "$detector" ] && [ -f "$detector" ] || die 2 "$(shown "$detector"): not an executable file"
       detector=$(enter "$(dirname -- "$detector")" && pwd -P)/${detector##*/} ;;
  *) found=$(command -v -- "$detector" 2>/dev/null) ||
       die 2 "$(shown "$detector" 150): not found in PATH (add the bin directory of the installation to PATH, or give -x PROGRAM)"
     detector=$found ;;
esac
# td-run-one stands beside this script: installed under its td- name, or as
# run-one.sh in the source tree.
here=$(enter "$(dirname -- "$0")" && pwd -P)
if [ -x "$here/td-run-one" ]; then
  run_one=$here/td-run-one
elif [ -x "$here/run-one.sh" ]; then
  run_one=$here/run-one.sh
else
  run_one=$(command -v td-run-one 2>/dev/null) || die 2 "td-run-one: not found beside $(shown "$0") or in PATH"
fi

# --skip-done needs td-collect-results, as td-run-one finds it, to judge the
# result files; without it every directory would run.
if [ -n "$skip" ] && [ -z "${TD_COLLECT_RESULTS:-}" ] && [ ! -x "$(dirname -- "$run_one")/td-collect-results" ]; then
  command -v td-collect-results >/dev/null 2>&1 ||
    die 2 "--skip-done needs td-collect-results beside td-run-one or in PATH"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/td-run-ensembles.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM

dirs=$tmp/dirs
if [ $# -gt 0 ]; then
  printf '%s\n' "$@" >"$dirs"
else
  # awk also keeps a last line that has no line end; a list written on
  # Windows has CR LF line ends.
  awk '{ sub(/\r$/, "") } NF' >"$dirs"
fi
[ -s "$dirs" ] || die 2 "no directories given"
# One directory may be written in many ways (a, ./a, a/, or through a
# link): realpath gives each its one name, also for a missing directory.
# A name realpath cannot take (too long, say) stands for itself: then each
# line is taken alone, so that the names stay in step with the list.
if ! tr '\n' '\0' <"$dirs" | xargs -0 realpath -m -- >"$tmp/real" 2>/dev/null ||
  [ "$(wc -l <"$tmp/real")" -ne "$(wc -l <"$dirs")" ]; then
  while IFS= read -r d; do
    realpath -m -- "$d" 2>/dev/null || printf '%s\n' "$d"
  done <"$dirs" >"$tmp/real"
fi
dup=$(paste -d '\n' "$tmp/real" "$dirs" |
  awk 'NR % 2 { r = $0; next } r in first { print first[r]; print; exit } { first[r] = $0 }')
[ -z "$dup" ] || die 2 "$(shown "$(printf '%s\n' "$dup" | sed -n 1p)" 110) and $(shown "$(printf '%s\n' "$dup" | sed -n 2p)" 110): listed twice, one directory (two runs would share it)"
total=$(wc -l <"$dirs" | tr -d ' ')

progress=0
[ -t 2 ] && progress=1

# Every run reports "DIR STATUS" on the pipe; lines that short are written
# whole, so parallel runs cannot mix them. Its own messages are left out:
# every failure is reported below, with the last line of its log.
tr '\n' '\0' <"$dirs" |
  xargs -0 -n 1 -P "$jobs" sh -c 'exec "$@" 2>/dev/null' sh \
    "$run_one" --report-all ${skip:+"$skip"} -x "$detector" -- |
  {
    ended=0 failed=0
    while IFS= read -r line; do
      printf '%s\n' "$line" >>"$tmp/statuses"
      ended=$((ended + 1))
      case $line in *" 0"|*" skipped") ;; *) failed=$((failed + 1)) ;; esac
      [ "$progress" -eq 0 ] ||
        printf '\r%s: %s of %s done, %s failed ' "$me" "$ended" "$total" "$failed" >&2
    done
    [ "$progress" -eq 0 ] || printf '\n' >&2
  } || true
[ -e "$tmp/statuses" ] || : >"$tmp/statuses"

# The statuses are told from the list by the file's name, not by NR == FNR,
# which an empty status file would make true for the list.
awk -v out="$tmp/skipped" 'FILENAME == ARGV[1] { s = $0; sub(/.* /, "", s); sub(/ [^ ]*$/, ""); status[$0] = s; next }
     !($0 in status) { print $0, "none"; next }
     status[$0] == "skipped" { skipped++ ; next }
     status[$0] != "0" { print $0, status[$0] }
     END { print skipped + 0 >out }' "$tmp/statuses" "$dirs" >"$tmp/failures"
cp -- "$tmp/failures" "$failures" 2>/dev/null || die 2 "$(shown "$failures"): cannot write the failures file"

failed=$(wc -l <"$tmp/failures" | tr -d ' ')
# On the terminal, names are shown as shown() gives them; failures.txt
# keeps them whole. The last line of the log is shown only when this pass
# ran the detector: a run that never reported left the log of an earlier one.
while IFS= read -r line; do
  d=${line% *} s=${line##* }
  case $s in
    *[!0-9]*) printf '%s: %s: status %s\n' "$me" "$(shown "$d")" "$s" >&2 ;;
    *) last=$(tail -n 1 -- "$d/threshold-detector.log" 2>/dev/null || true)
       printf '%s: %s: status %s: %s\n' "$me" "$(shown "$d" 100)" "$s" "$(shown "$last" 160)" >&2 ;;
  esac
done <"$tmp/failures"
plural=s
[ "$total" -ne 1 ] || plural=
skipped=
[ -z "$skip" ] || skipped=", $(cat "$tmp/skipped") skipped"
printf '%s ensemble%s: %s failed%s (see %s)\n' "$total" "$plural" "$failed" "$skipped" "$(shown "$failures")" >&2
[ "$failed" -eq 0 ]
