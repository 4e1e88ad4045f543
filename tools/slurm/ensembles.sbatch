#!/bin/sh
#SBATCH --job-name=threshold-detector
#SBATCH --cpus-per-task=1
#SBATCH --mem=256M
#SBATCH --time=00:15:00
#SBATCH --output=/dev/null
# One task of a Slurm job array per working directory, as td-submit-slurm
# submits them:
#   sbatch --array=0-999 ensembles.sbatch [--skip-done] LIST [OFFSET]
# Task N runs td-run-one (from PATH) on the directory on line OFFSET+N+1 of
# LIST, counting non-blank lines (OFFSET defaults to 0; LIST and the
# directories are taken from the directory the job was submitted from).
# td-run-one leaves the detector's messages in DIR/threshold-detector.log
# and the run record in DIR/threshold-detector.run, with "task=JOB_N" where
# JOB is the array's job ID; collect.sh reads these when the arrays have
# ended. The task's own output goes nowhere: a directory that cannot be
# entered is listed by collect.sh as cd-failed.
# --skip-done: see td-run-one --help.
# The task ends with the detector's status, or 1 when it has no directory
# to run in.
set -u
me=ensembles.sbatch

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

skip=
case ${1:-} in
  -h|--help) sed -n '/^set -u/q; s/^# //p' "$0"; exit 0 ;;
  --skip-done) skip=--skip-done; shift ;;
esac
list=${1:-dirs.txt}
offset=${2:-0}
task=${SLURM_ARRAY_TASK_ID:-}
job=${SLURM_ARRAY_JOB_ID:-}
if [ -z "$task" ] || [ -z "$job" ]; then
  echo "$me: not a task of a job array; submit it with sbatch --array" >&2
  exit 1
fi
case $offset in ''|*[!0-9]*) echo "$me: '$(shown "$offset")' is not an offset in the list" >&2; exit 1 ;; esac
[ -r "$list" ] || { echo "$me: $(shown "$list"): cannot read the list of directories" >&2; exit 1; }
dir=$(awk -v n="$((offset + task + 1))" '{ sub(/\r$/, "") } NF && ++i == n { print; exit }' <"$list")
[ -n "$dir" ] || { echo "$me: $(shown "$list") has no directory for task $task" >&2; exit 1; }
exec td-run-one ${skip:+"$skip"} -- "$dir"
