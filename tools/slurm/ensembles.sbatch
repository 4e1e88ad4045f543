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
case $offset in ''|*[!0-9]*) echo "$me: '$offset' is not an offset in the list" >&2; exit 1 ;; esac
[ -r "$list" ] || { echo "$me: $list: cannot read the list of directories" >&2; exit 1; }
dir=$(awk -v n="$((offset + task + 1))" 'NF && ++i == n { print; exit }' <"$list")
[ -n "$dir" ] || { echo "$me: $list has no directory for task $task" >&2; exit 1; }
exec td-run-one ${skip:+"$skip"} -- "$dir"
