#!/bin/sh
#SBATCH --job-name=threshold-detector-collect
#SBATCH --cpus-per-task=1
#SBATCH --mem=256M
#SBATCH --time=00:15:00
# Lists the failed tasks of the ensembles.sbatch arrays of a pass once they
# have ended, and collects the results:
#   sbatch --dependency=afterany:JOB1:JOB2 collect.sh LIST JOBS N
# LIST is the list of directories, N its number of directories, and JOBS the
# arrays' job IDs, comma-separated, each followed by +OFFSET where its task
# 0 ran line OFFSET+1 of LIST (JOB alone is JOB+0): 41,42+1000.
# For each non-blank line DIR of LIST, "DIR STATUS" goes to failures.txt (in
# the directory the job was submitted from) unless the task that ran DIR
# left a run record with status 0. STATUS is the record's status,
# "cd-failed" when DIR cannot be entered, or "none" when its task left no
# record: it never ran, was cancelled, hit its time limit or lost its node.
# A record left by an earlier pass counts as none.
# failures.txt is rewritten every time; then td-collect-results writes
# results-values.csv and results-ensembles.csv. The last line of output is
# "N ensembles: K failed (see failures.txt)".
# Exit status: 0 every task ended with 0; 1 a task failed or left no record,
# LIST does not hold N directories, or the tables could not be written;
# 2 usage.
set -u
me=collect.sh
failures=failures.txt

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

case ${1:-} in
  -h|--help) sed -n '/^set -u/q; s/^# //p' "$0"; exit 0 ;;
esac
if [ $# -ne 3 ]; then
  echo "$me: usage: collect.sh LIST JOBS N" >&2
  exit 2
fi
list=$1 jobs=$2 n=$3
# JOB[;CLUSTER][+OFFSET], as sbatch --parsable prints the ID.
arrays=$(printf '%s\n' "$jobs" | tr ',' '\n' |
  awk '{ off = 0; if (match($0, /\+[0-9]+$/)) { off = substr($0, RSTART + 1); $0 = substr($0, 1, RSTART - 1) }
         sub(/;.*/, "") }
       /^[0-9]+$/ { print off, $0; next } { bad = 1 } END { exit bad }' | sort -n) ||
  { echo "$me: '$(shown "$jobs")' is not a list of job IDs" >&2; exit 2; }
[ -n "$arrays" ] || { echo "$me: '$(shown "$jobs")' is not a list of job IDs" >&2; exit 2; }
case $n in ''|*[!0-9]*|0) echo "$me: '$(shown "$n")' is not a number of directories" >&2; exit 2 ;; esac
[ -r "$list" ] || { echo "$me: $(shown "$list"): cannot read the list of directories" >&2; exit 2; }

# awk numbers the directories as the tasks do, so the last line counts even
# without a line end, and blank lines take no task. Each line is given the
# task that ran it: JOB_ID of the array with the largest offset below it.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/collect.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT
awk '{ sub(/\r$/, "") } NF' <"$list" >"$tmp/dirs" || exit 2
printf '%s\n' "$arrays" >"$tmp/arrays"
awk 'NR == FNR { off[NR] = $1; job[NR] = $2; k = NR; next }
     { line++; a = 0; for (i = 1; i <= k; i++) if (off[i] < line) a = i
       print (a ? job[a] "_" (line - off[a] - 1) : "none") }' "$tmp/arrays" "$tmp/dirs" >"$tmp/tasks"
i=0
while IFS= read -r dir <&3 && IFS= read -r want <&4; do
  i=$((i + 1))
  if ! (enter "$dir") 2>/dev/null; then
    s=cd-failed
  else
    rec=$dir/threshold-detector.run
    task=$(sed -n 's/^task=//p' -- "$rec" 2>/dev/null | head -n 1)
    s=$(sed -n 's/^status=//p' -- "$rec" 2>/dev/null | head -n 1)
    [ "$task" = "$want" ] && [ -n "$s" ] || s=none
  fi
  [ "$s" = 0 ] || printf '%s %s\n' "$dir" "$s"
done 3<"$tmp/dirs" 4<"$tmp/tasks" >"$failures.new"
mv -f -- "$failures.new" "$failures" || exit 2

failed=$(wc -l <"$failures" | tr -d ' ')
status=0
[ "$failed" -eq 0 ] || status=1
if [ "$i" -ne "$n" ]; then
  echo "$me: $(shown "$list") holds $i directories, but the arrays had $n tasks" >&2
  status=1
fi
cat "$failures"
if command -v td-collect-results >/dev/null 2>&1; then
  s=0
  td-collect-results -o results "$tmp/dirs" 2>/dev/null || s=$?
  [ "$s" -le 1 ] || { echo "$me: td-collect-results could not write the tables" >&2; status=1; }
else
  echo "$me: td-collect-results is not on PATH: no tables written" >&2
  status=1
fi
plural=s
[ "$i" -ne 1 ] || plural=
echo "$i ensemble$plural: $failed failed (see $failures)"
exit "$status"
