#!/bin/sh
# The README's Slurm recipe on a real single-node Slurm cluster that this
# test starts (munged, slurmctld and slurmd, as root, on ports of its own)
# and stops again by PID, with a MaxArraySize of 3: the installed
# td-submit-slurm on four ensembles, one cut short, and a directory that
# does not exist, listed without a final line end, takes two arrays. The
# collection job must fail and list those two alone, and write the tables.
# A --skip-done pass runs nothing but the two. Then two arrays submitted by
# hand, held, with one task cancelled before it ran, must list that task as
# none although its directory still holds the record of the first pass.
# An sbatch that refuses must make td-submit-slurm fail.
#   slurm_test.sh BUILD_DIR GENERATOR SOURCE_DIR
# Exits 77 (skipped) when Slurm or munge is not installed or not root.
set -eu
build=$1 generator=$2 src=$3
. "$src/tests/engines/common.sh"

skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the Slurm test starts its own cluster and must run as root"
for p in munged mungekey slurmctld slurmd sbatch scontrol scancel sinfo; do
  command -v "$p" >/dev/null 2>&1 ||
    skip "$p is not installed (Debian: apt-get install slurm-wlm munge)"
done

tmp=$(mktemp -d /tmp/slurm-test.XXXXXX)
# munged wants its socket in a directory everyone may search.
chmod 755 "$tmp"
pids=
stop() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do
    i=0
    while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap stop EXIT
trap 'exit 130' INT TERM
failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }
logs() { for f in "$tmp"/log/*; do echo "== $f"; tail -n 15 "$f"; done >&2; }
# wait_for SECONDS WHAT COMMAND...: COMMAND succeeds within SECONDS.
wait_for() {
  limit=$(($1 * 5)) what=$2 i=0
  shift 2
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    if [ "$i" -ge "$limit" ]; then
      echo "FAIL: timed out waiting for $what" >&2
      logs
      exit 1
    fi
    sleep 0.2
  done
}

# Two free ports next to each other, away from Slurm's own 6817 and 6818.
port=$((20000 + $$ % 20000))
if command -v ss >/dev/null 2>&1; then
  while ss -Htan | awk -v a=":$port" -v b=":$((port + 1))" '$4 ~ a "$" || $4 ~ b "$" { f = 1 } END { exit !f }'; do
    port=$((port + 2))
  done
fi
host=$(hostname -s)
mkdir "$tmp/munge" "$tmp/state" "$tmp/spool" "$tmp/log"
chmod 755 "$tmp/munge"

mungekey -c -k "$tmp/munge/munge.key" >/dev/null 2>&1
munged -F --key-file="$tmp/munge/munge.key" --socket="$tmp/munge/socket" \
  --pid-file="$tmp/munge/munged.pid" --seed-file="$tmp/munge/seed" \
  >"$tmp/log/munged" 2>&1 &
pids="$!"
wait_for 10 munged test -S "$tmp/munge/socket"

cat >"$tmp/slurm.conf" <<CONF
ClusterName=tdtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$tmp/munge/socket
CredType=cred/munge
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=2 RealMemory=2000 State=UNKNOWN
PartitionName=td Nodes=ALL Default=YES MaxTime=INFINITE State=UP
MaxArraySize=3
CONF
SLURM_CONF=$tmp/slurm.conf
export SLURM_CONF
slurmctld -D >"$tmp/log/slurmctld" 2>&1 &
pids="$! $pids"
slurmd -D >"$tmp/log/slurmd" 2>&1 &
pids="$! $pids"
node_idle() { [ "$(sinfo -h -n "$host" -o %t 2>/dev/null)" = idle ]; }
wait_for 30 "the node to come up" node_idle

install_tree "$build" "$tmp/prefix"
PATH=$tmp/prefix/bin:$PATH
export PATH
recipe "$src/README.md" '### Cluster: Slurm' >"$tmp/recipe.sh"
[ -s "$tmp/recipe.sh" ] || { echo "FAIL: no Slurm recipe in README.md" >&2; exit 1; }

mkdir "$tmp/work"
cd "$tmp/work"
four_ensembles "$generator" "$src"
printf '%s\nruns/gone' "$(cat dirs.txt)" >dirs.tmp && mv dirs.tmp dirs.txt

# ended JOB: the job has ended, in whatever state.
ended() { scontrol show job "$1" 2>/dev/null | grep -Eq 'JobState=(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY)'; }
job_field() { scontrol show job "$1" | grep -o "$2=[^ ]*" | head -n 1; }

sh "$tmp/recipe.sh" >recipe.out 2>recipe.err </dev/null ||
  { echo "FAIL: the recipe: $(cat recipe.err)" >&2; logs; exit 1; }
grep -q '^array job [0-9]*: directories 1-3$' recipe.out && grep -q '^array job [0-9]*: directories 4-5$' recipe.out ||
  fail "two arrays under MaxArraySize 3: $(cat recipe.out)"
collect=$(sed -n 's/^collection job \([0-9][0-9]*\)$/\1/p' recipe.out)
[ -n "$collect" ] || { echo "FAIL: no collection job in: $(cat recipe.out)" >&2; exit 1; }
wait_for 90 "the collection job $collect" ended "$collect"
[ "$(job_field "$collect" JobState)" = JobState=FAILED ] || fail "collection job: $(job_field "$collect" JobState)"
[ "$(job_field "$collect" ExitCode)" = ExitCode=1:0 ] || fail "collection job: $(job_field "$collect" ExitCode)"
printf 'runs/broken 3\nruns/gone cd-failed\n' | cmp -s - failures.txt || fail "failures.txt: $(cat failures.txt)"
[ "$(tail -n 1 collect.out)" = "5 ensembles: 2 failed (see failures.txt)" ] ||
  fail "collect.out: $(cat collect.out)"
for d in runs/a runs/b runs/c; do
  has_results "$d" || fail "$d has no complete results"
  grep -q '^task=[0-9]*_[0-9]*$' "$d/threshold-detector.run" || fail "$d/threshold-detector.run: $(cat "$d/threshold-detector.run")"
done
[ "$(grep -c '^runs/[abc],' results-values.csv)" -eq $((3 * 6 * 102 * 12)) ] ||
  fail "results-values.csv: $(wc -l <results-values.csv) lines"
grep -q '^runs/broken,failed,3,' results-ensembles.csv || fail "results-ensembles.csv: $(cat results-ensembles.csv)"
ls slurm-*.out >/dev/null 2>&1 && fail "task output in the submit directory: $(ls slurm-*.out)"

# --skip-done: only the broken and the missing directory run again.
cp runs/a/threshold-detector.run a.run
td-submit-slurm --skip-done dirs.txt >skip.out 2>&1 || fail "td-submit-slurm --skip-done: $(cat skip.out)"
collect=$(sed -n 's/^collection job \([0-9][0-9]*\)$/\1/p' skip.out)
wait_for 90 "the --skip-done collection job $collect" ended "$collect"
printf 'runs/broken 3\nruns/gone cd-failed\n' | cmp -s - failures.txt || fail "--skip-done: failures.txt: $(cat failures.txt)"
grep -v '^task=' runs/a/threshold-detector.run | cmp -s - "$(grep -v '^task=' a.run >a.kept && echo a.kept)" ||
  fail "--skip-done: runs/a ran again"

# Third pass by hand, two held arrays; task 1 of the first (runs/b) is
# cancelled before it could run.
slurm=$tmp/prefix/share/threshold-detector/slurm
job=$(sbatch --parsable --hold --array=0-2 "$slurm/ensembles.sbatch" dirs.txt 0)
job2=$(sbatch --parsable --hold --array=0-1 "$slurm/ensembles.sbatch" dirs.txt 3)
scancel "${job}_1"
collect=$(sbatch --parsable --dependency=afterany:"$job:$job2" --output=collect.out "$slurm/collect.sh" dirs.txt "$job,$job2+3" 5)
scontrol release "$job" "$job2"
wait_for 90 "the third collection job $collect" ended "$collect"
printf 'runs/b none\nruns/broken 3\nruns/gone cd-failed\n' | cmp -s - failures.txt ||
  fail "third pass: failures.txt: $(cat failures.txt)"
[ "$(job_field "$collect" JobState)" = JobState=FAILED ] || fail "third collection job: $(job_field "$collect" JobState)"

# Names a shell would take for commands or options, with white space,
# quotes and a control byte, over two arrays, from a list called -h: each
# is run where it is, exactly as listed, and no command in a name runs.
mkdir names
esc=$(printf '\033')
for d in -P 'x$(touch PWNED)' 'a`touch PWNED`b' "sp ace q'u\"o" "e${esc}x"; do
  mkdir -- "names/$d"
  cp runs/a/TAV_WG_dly_TD_ini.txt "names/$d/"
  ln -s "$PWD/data/a.txt" "names/$d/a.txt"
  printf 'names/%s\n' "$d"
done >./-h
td-submit-slurm -- -h >names.out 2>&1 || fail "td-submit-slurm -- -h: $(cat names.out)"
collect=$(sed -n 's/^collection job \([0-9][0-9]*\)$/\1/p' names.out)
wait_for 90 "the collection job $collect of the list -h" ended "$collect"
[ "$(job_field "$collect" JobState)" = JobState=COMPLETED ] && [ ! -s failures.txt ] ||
  fail "the list -h: $(job_field "$collect" JobState): $(cat failures.txt)"
while IFS= read -r d; do
  has_results "$d" || fail "the list -h: $d not run"
done <./-h
[ ! -e PWNED ] && [ ! -e names/PWNED ] && [ ! -e "$HOME/PWNED" ] || fail "the list -h: a command in a name ran"
[ "$(grep -c '^names/-P,' results-values.csv)" -eq $((6 * 102 * 12)) ] ||
  fail "the list -h: results-values.csv: $(grep -c '^names/-P,' results-values.csv) rows of names/-P"

# An sbatch that refuses: td-submit-slurm fails and says so.
mkdir bin
printf '#!/bin/sh\necho "sbatch: error: Batch job submission failed: Invalid job array specification" >&2\nexit 1\n' >bin/sbatch
chmod +x bin/sbatch
status=0
PATH=$PWD/bin:$PATH td-submit-slurm dirs.txt >refused.out 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q 'Invalid job array specification' refused.out ||
  fail "a refused sbatch: status $status: $(cat refused.out)"

[ "$failures" -eq 0 ] || { logs; exit 1; }
