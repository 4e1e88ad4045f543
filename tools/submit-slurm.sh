#!/bin/sh
# Submits a pass over many working directories to Slurm: job arrays that
# run td-run-one on each directory, and a collection job that waits for all
# of them.
#   td-submit-slurm [--skip-done] [--max-running N] [--] LIST
#   (tools/submit-slurm.sh in the source tree)
# LIST names the directories, one a line (blank lines are skipped, a CR
# before a line end is dropped, a last line without a line end counts), relative to the current directory, from
# which the jobs are submitted. The arrays are as many as the list needs
# under the cluster's MaxArraySize (scontrol show config). Each task runs
# ensembles.sbatch: the detector's messages go to DIR/threshold-detector.log
# and the run record to DIR/threshold-detector.run, nothing to the submit
# directory. The collection job, collect.sh, then writes failures.txt ("DIR
# STATUS" for every directory that did not end with 0, "none" for a task
# that never ran), results-values.csv and results-ensembles.csv
# (td-collect-results) and collect.out; it fails when any directory failed.
# --skip-done: tasks leave a directory whose last run is done and unchanged
# as it is (see td-run-one --help).
# --max-running N: at most N tasks at a time; the arrays then run one after
# the other.
# Prints "array job JOB: directories FIRST-LAST" per array and
# "collection job JOB".
# Exit status: 0 submitted; 1 an sbatch failed (the arrays already
# submitted are cancelled); 2 usage, or Slurm or the job scripts not found.
set -eu
me=td-submit-slurm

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
usage() { die 2 "$1; usage: ${0##*/} [--skip-done] [--max-running N] [--] LIST"; }

skip='' max=''
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) sed -n '2,/^set -eu$/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --skip-done) skip=--skip-done; shift ;;
    --max-running) [ $# -ge 2 ] || usage "--max-running needs a value"; max=$2; shift 2 ;;
    --) shift; break ;;
    -?*) usage "unknown option $(shown "$1" 100)" ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || usage "one list is needed"
list=$1
# The job scripts take the list as an argument: a name like -h must not
# read as an option there.
case $list in -*) list=./$list ;; esac
case $max in '') ;; *[!0-9]*|0) die 2 "--max-running needs a whole number of at least 1, not '$(shown "$max" 100)'" ;; esac
[ -f "$list" ] && [ -r "$list" ] || die 2 "$(shown "$list"): cannot read the list of directories"
n=$(awk '{ sub(/\r$/, "") } NF { n++ } END { print n + 0 }' <"$list")
[ "$n" -gt 0 ] || die 2 "$(shown "$list"): no directories listed"

# The job scripts: installed under share/threshold-detector/slurm, or in
# tools/slurm beside this script in the source tree.
here=$(enter "$(dirname -- "$0")" && pwd -P)
slurm=$here/../share/threshold-detector/slurm
[ -f "$slurm/ensembles.sbatch" ] || slurm=$here/slurm
[ -f "$slurm/ensembles.sbatch" ] && [ -f "$slurm/collect.sh" ] ||
  die 2 "the job scripts ensembles.sbatch and collect.sh are not found beside $(shown "$0")"
command -v sbatch >/dev/null 2>&1 && command -v scontrol >/dev/null 2>&1 ||
  die 2 "sbatch or scontrol not found in PATH"
for tool in td-run-one td-collect-results; do
  command -v "$tool" >/dev/null 2>&1 ||
    die 2 "$tool not found in PATH: the jobs run it (add the bin directory of the installation to PATH)"
done

config=$(scontrol show config 2>/dev/null) || die 2 "scontrol show config failed: is Slurm running?"
size=$(printf '%s\n' "$config" | awk -F= '$1 ~ /^MaxArraySize *$/ { gsub(/ /, "", $2); print $2; exit }')
case $size in ''|*[!0-9]*|0) size=1001 ;; esac

submitted=
cancel() {
  # shellcheck disable=SC2086 # one word a job ID
  [ -z "$submitted" ] || scancel $submitted 2>/dev/null || true
}
# submit WHAT SBATCH-ARGS...: the job ID that sbatch --parsable prints.
submit() {
  what=$1
  shift
  out=$(sbatch --parsable "$@" 2>&1) && id=${out%%;*} && case $id in ''|*[!0-9]*) false ;; esac || {
    cancel
    die 1 "sbatch refused the $what: $(shown "$out" 120)${submitted:+ (cancelled: $(shown "${submitted# }" 80))}"
  }
  submitted="$submitted $id"
}

jobs='' deps='' prev='' offset=0
while [ "$offset" -lt "$n" ]; do
  count=$((n - offset))
  [ "$count" -le "$size" ] || count=$size
  spec=0-$((count - 1))
  after=
  if [ -n "$max" ]; then
    spec=$spec%$max
    [ -z "$prev" ] || after=--dependency=afterany:$prev
  fi
  submit "array of directories $((offset + 1))-$((offset + count))" \
    --array="$spec" ${after:+"$after"} --output=/dev/null \
    "$slurm/ensembles.sbatch" ${skip:+"$skip"} "$list" "$offset"
  printf 'array job %s: directories %s-%s\n' "$id" "$((offset + 1))" "$((offset + count))"
  jobs=$jobs${jobs:+,}$id+$offset
  deps=$deps:$id
  prev=$id
  offset=$((offset + count))
done
submit "collection job" --dependency=afterany"$deps" --output=collect.out \
  "$slurm/collect.sh" "$list" "$jobs" "$n"
printf 'collection job %s\n' "$id"
