#!/bin/sh
# Runs threshold-detector in one working directory and records the run.
#   td-run-one [--skip-done] [--report | --report-all] [-x DETECTOR] [--] DIR
#   (tools/run-one.sh in the source tree)
# The detector's messages go to DIR/threshold-detector.log, and the run
# record to DIR/threshold-detector.run, key=value lines:
#   status=0                      the detector's exit status
#   version=threshold-detector 1.0.0
#   host=node17
#   start=2026-12-13T04:00:00Z    UTC
#   end=2026-12-13T04:00:01Z
#   data_file=ens.txt             as the configuration names it
#   data_sha256=...               the data file as it stands on disk (empty
#                                 when it is not a regular file)
#   config_sha256=...             TAV_WG_dly_TD_ini.txt
#   task=JOB_N                    only in a task of a Slurm job array (a
#                                 skipped task writes its own here)
# The record of an earlier run is removed when the run starts, so a run that
# never ends leaves none.
# --skip-done: leave DIR as it is when its record says status 0, its data
# file and configuration still have the recorded checksums, and its result
# files are whole (td-collect-results finds them so).
# --report: print "DIR STATUS" on standard output unless the run ended with
# 0 or was skipped; STATUS is the detector's status, "cd-failed" when DIR
# cannot be entered, or "log-failed" when the log cannot be made.
# --report-all: the same line for every DIR, with 0, or "skipped".
# -x DETECTOR: the program to run (default: $TD_DETECTOR, else
# threshold-detector from PATH).
# Exit status: the detector's; 0 when skipped; 125 DIR cannot be entered,
# the log cannot be made, or a usage fault; 127 the detector is not found.
set -eu
me=td-run-one
config=TAV_WG_dly_TD_ini.txt
log=threshold-detector.log
record=threshold-detector.run

# enter DIR: cd into DIR, a relative name always from here: "cd -- -" would
# go to $OLDPWD, and CDPATH could send a bare name elsewhere.
enter() { case $1 in /*) cd -- "$1" || return ;; *) cd -- "./$1" || return ;; esac; }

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

skip=0 report=0
detector=${TD_DETECTOR:-threshold-detector}
usage() { printf '%s: %s; usage: %s\n' "$me" "$1" \
  "${0##*/} [--skip-done] [--report | --report-all] [-x DETECTOR] [--] DIR" >&2; exit 125; }
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) sed -n '2,/^set -eu$/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --skip-done) skip=1; shift ;;
    --report) report=1; shift ;;
    --report-all) report=2; shift ;;
    -x) [ $# -ge 2 ] || usage "-x needs a value"; detector=$2; shift 2 ;;
    --) shift; break ;;
    -?*) usage "unknown option $(shown "$1" 100)" ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || usage "one directory is needed"
dir=$1
# The helper that judges result files stands beside this script.
here=$(dirname -- "$0")
collect=${TD_COLLECT_RESULTS:-}
if [ -z "$collect" ]; then
  if [ -x "$here/td-collect-results" ]; then
    collect=$here/td-collect-results
  else
    collect=td-collect-results
  fi
fi
case $collect in /*) ;; */*) collect=$(enter "$(dirname -- "$collect")" && pwd -P)/${collect##*/} ;; esac
finish() {
  case $report:$1 in
    0:*|1:0|1:skipped) ;;
    *) printf '%s %s\n' "$dir" "$1" ;;
  esac
  exit "$2"
}

asked=$detector
case $detector in
  /*) ;;
  */*) detector=$(enter "$(dirname -- "$detector")" && pwd -P)/${detector##*/} ;;
  *) detector=$(command -v -- "$detector" 2>/dev/null) || detector= ;;
esac
[ -n "$detector" ] && [ -x "$detector" ] || {
  printf '%s: %s: not found, or not an executable file\n' "$me" "$(shown "$asked")" >&2
  finish 127 127
}

enter "$dir" 2>/dev/null || {
  printf '%s: %s: cannot enter the directory\n' "$me" "$(shown "$dir")" >&2
  finish cd-failed 125
}

# sha FILE: the SHA-256 of a regular file, empty for anything else (a FIFO
# would be read away, a device never ends). openssl uses the processor's
# SHA instructions where it has them: a few times faster than sha256sum,
# which counts on a data file of 60 MB.
if command -v openssl >/dev/null 2>&1 && openssl dgst -sha256 -r </dev/null >/dev/null 2>&1; then
  sha256() { openssl dgst -sha256 -r; }
else
  sha256() { sha256sum; }
fi
sha() {
  if [ -f "$1" ] && [ -r "$1" ]; then
    sha256 <"$1" | cut -d' ' -f1
  fi
}
# The data file is the configuration's first token. Its first 8 KiB hold it
# (the detector takes no name over 4096 bytes): a configuration that is one
# endless word is never read whole, nor written whole into the record.
data_name() {
  [ -f "$config" ] && [ -r "$config" ] || return 0
  head -c 8192 -- "$config" | tr '\r' ' ' | LC_ALL=C awk 'NF { print substr($1, 1, 4097); exit }'
}
# field KEY: the value of KEY in the record.
field() { sed -n "s/^$1=//p" "$record" | head -n 1; }

if [ "$skip" -eq 1 ] && [ -f "$record" ] && [ "$(field status)" = 0 ]; then
  data=$(data_name)
  sum=$(field data_sha256)
  if [ -n "$sum" ] && [ "$(field data_file)" = "$data" ] && [ "$(sha "$data")" = "$sum" ] &&
    [ "$(sha "$config")" = "$(field config_sha256)" ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/$me.XXXXXX")
    whole=0
    printf '.\n' | "$collect" -o "$scratch/t" >/dev/null 2>&1 && whole=1
    rm -rf -- "$scratch"
    if [ "$whole" -eq 1 ]; then
      # A Slurm task that skips still accounts for the directory.
      if [ -n "${SLURM_ARRAY_JOB_ID:-}" ] && [ -n "${SLURM_ARRAY_TASK_ID:-}" ]; then
        { grep -v '^task=' "$record"
          printf 'task=%s_%s\n' "$SLURM_ARRAY_JOB_ID" "$SLURM_ARRAY_TASK_ID"; } >"$record.new" &&
          mv -f -- "$record.new" "$record"
      fi
      finish skipped 0
    fi
  fi
fi

rm -f -- "$record"
# The inputs are read for their checksums before the run: the record then
# tells the inputs that the run read (and the detector finds them cached).
data=$(data_name)
data_sum=
[ -z "$data" ] || data_sum=$(sha "$data")
config_sum=$(sha "$config")
start=$(date -u +%Y-%m-%dT%H:%M:%SZ)
if ! true 2>/dev/null >"$log"; then
  printf '%s: %s: cannot make the log\n' "$me" "$(shown "$dir/$log")" >&2
  status="log-failed"
else
  status=0
  "$detector" >"$log" 2>&1 </dev/null || status=$?
fi
end=$(date -u +%Y-%m-%dT%H:%M:%SZ)
{
  printf 'status=%s\n' "$status"
  printf 'version=%s\n' "$("$detector" --version 2>/dev/null | head -n 1)"
  printf 'host=%s\n' "$(uname -n)"
  printf 'start=%s\nend=%s\n' "$start" "$end"
  printf 'data_file=%s\n' "$data"
  printf 'data_sha256=%s\nconfig_sha256=%s\n' "$data_sum" "$config_sum"
  if [ -n "${SLURM_ARRAY_JOB_ID:-}" ] && [ -n "${SLURM_ARRAY_TASK_ID:-}" ]; then
    printf 'task=%s_%s\n' "$SLURM_ARRAY_JOB_ID" "$SLURM_ARRAY_TASK_ID"
  fi
} >"$record.new" 2>/dev/null && mv -f -- "$record.new" "$record" 2>/dev/null ||
  printf '%s: %s: cannot write the run record\n' "$me" "$(shown "$dir/$record")" >&2

case $status in
  log-failed) finish log-failed 125 ;;
  *) finish "$status" "$status" ;;
esac
