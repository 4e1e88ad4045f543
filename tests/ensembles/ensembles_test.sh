#!/bin/sh
# tools/prepare-ensembles.sh and tools/run-ensembles.sh together, as the
# README's many-ensembles recipe uses them: three ensembles, one of them
# truncated; the good two get their results and the broken one is listed
# as failed with status 3, from a list with blank lines and no final line
# end. A pass stopped by a usage or setup fault leaves no failures file.
# The faults of both tools as a table; --skip-done after changes;
# td-collect-results against the result files; then tools/slurm/collect.sh
# on run records as the array tasks leave them.
#   ensembles_test.sh SOURCE_DIR DETECTOR GENERATOR
# td-collect-results is taken from TD_COLLECT_RESULTS, else from the build
# tree beside the detector.
set -eu
src=$1 detector=$2 generator=$3
. "$src/tests/engines/common.sh"
prepare=$src/tools/prepare-ensembles.sh
run=$src/tools/run-ensembles.sh
config=TAV_WG_dly_TD_ini.txt

tmp=$(mktemp -d "${TMPDIR:-/tmp}/ensembles-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }
# Under an emulator every program of the build tree starts through it, the
# tools' default detector and td-collect-results included.
collect_results=${TD_COLLECT_RESULTS:-$(dirname "$detector")/../tools/td-collect-results}
detector=$(emulated "$tmp" "$detector") generator=$(emulated "$tmp" "$generator")
collect_results=$(emulated "$tmp" "$collect_results")
TD_DETECTOR=$detector TD_COLLECT_RESULTS=$collect_results
export TD_DETECTOR TD_COLLECT_RESULTS
cd "$tmp"

mkdir data
"$generator" --seed 1 data/alpha.txt
cp data/alpha.txt beta.dat
head -c 20000000 data/alpha.txt >data/broken.txt
printf '# three ensembles\n%s\n\ndata/broken.txt\nbeta.dat\n' "$tmp/data/alpha.txt" >list.txt
cp "$src/examples/$config" template.txt

# A list naming a missing file prepares nothing at all.
printf 'beta.dat\ndata/missing.txt\n' >bad-list.txt
status=0
"$prepare" -o bad template.txt bad-list.txt >/dev/null 2>bad.err || status=$?
[ "$status" -eq 1 ] || fail "prepare with a missing data file: status $status, not 1"
grep -q 'data/missing.txt' bad.err || fail "prepare does not name the missing file: $(cat bad.err)"
[ ! -e bad ] || fail "prepare made directories although a data file is missing"

# td-prepare-ensembles faults: the list, the template, the exact line and
# status 1; nothing is made, and the configuration beside OUTDIR is left
# as it was.
mkdir rcp45 rcp85
touch rcp45/ens.txt rcp85/ens.txt ./...dat ./-x.txt rcp45/threshold-detector.log
{ echo '# a comment'; cat template.txt; } >comment.txt
head -c 2000000 /dev/zero | tr '\0' 1 >endless.txt
cp template.txt "$config"
while IFS='|' read -r entries tmpl line; do
  printf '%b' "$entries" >plist.txt
  status=0
  "$prepare" -o pout "$tmpl" plist.txt >/dev/null 2>prep.err || status=$?
  [ "$status" -eq 1 ] || fail "prepare $entries: status $status, not 1"
  grep -qxF -- "$line" prep.err || fail "prepare $entries: no line '$line' in: $(cat prep.err)"
  [ ! -e pout ] || fail "prepare $entries: pout was made"
  cmp -s "$config" template.txt || fail "prepare $entries: ./$config was changed"
done <<'CASES'
...dat|template.txt|td-prepare-ensembles: plist.txt line 1: ...dat would give the directory "..": not ., .. or a name starting with -
beta.dat\n-x.txt|template.txt|td-prepare-ensembles: plist.txt line 2: -x.txt would give the directory "-x": not ., .. or a name starting with -
rcp45/ens.txt\nbeta.dat\nrcp85/ens.txt|template.txt|td-prepare-ensembles: rcp45/ens.txt and rcp85/ens.txt give the same directory pout/ens
beta.dat|comment.txt|td-prepare-ensembles: comment.txt: the detector refuses this template (status 2):
beta.dat|endless.txt|td-prepare-ensembles: endless.txt: the detector refuses this template (status 2):
rcp45/threshold-detector.log|template.txt|td-prepare-ensembles: plist.txt line 1: a data file may not be called threshold-detector.log
CASES
# A compressed data file gives the directory of its plain name.
gzip -c data/alpha.txt >ens.txt.gz
echo ens.txt.gz >plist.txt
[ "$("$prepare" -o zout template.txt plist.txt)" = zout/ens ] && [ -L zout/ens/ens.txt.gz ] &&
  [ "$(head -n 1 zout/ens/$config)" = ens.txt.gz ] || fail "prepare of ens.txt.gz: $(ls -R zout)"

"$prepare" -o runs template.txt list.txt >dirs.txt
printf 'runs/alpha\nruns/broken\nruns/beta\n' >expected-dirs.txt
cmp -s dirs.txt expected-dirs.txt || fail "prepare printed: $(cat dirs.txt)"
# Each configuration is the template with only its first token replaced.
tail -n +2 template.txt >template-rest.txt
for pair in alpha:alpha.txt broken:broken.txt beta:beta.dat; do
  dir=runs/${pair%%:*} name=${pair#*:}
  [ "$(head -n 1 "$dir/$config")" = "$name" ] || fail "$dir/$config starts with '$(head -n 1 "$dir/$config")'"
  tail -n +2 "$dir/$config" | cmp -s - template-rest.txt || fail "$dir/$config differs from the template after its first token"
  [ -L "$dir/$name" ] && [ -s "$dir/$name" ] || fail "$dir/$name is not a link to the data file"
done

status=0
# Blank lines and a last line without its line end, as hand-made lists have.
printf 'runs/alpha\n\n  \nruns/beta\nruns/broken' |
  "$run" -j 2 -f failures.txt -x "$detector" 2>run.err || status=$?
[ "$status" -eq 1 ] || fail "run with a broken ensemble: status $status, not 1"
[ "$(cat failures.txt)" = "runs/broken 3" ] || fail "failures.txt holds: $(cat failures.txt)"
grep -q '^Error reading data file broken.txt: run [0-9]*, day [0-9]*: the file ends early' runs/broken/threshold-detector.log ||
  fail "runs/broken/threshold-detector.log: $(cat runs/broken/threshold-detector.log)"
grep -q 'runs/broken: status 3' run.err || fail "the runner does not report runs/broken: $(cat run.err)"
[ "$(tail -n 1 run.err)" = "3 ensembles: 1 failed (see failures.txt)" ] ||
  fail "the runner's last line: $(tail -n 1 run.err)"
grep -q ' done, ' run.err && fail "progress shown although stderr is not a terminal: $(cat run.err)"
for dir in runs/alpha runs/beta; do
  n=0
  for f in "$dir"/*_results.csv; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    [ "$(wc -l <"$f" | tr -d ' ')" -eq 103 ] || fail "$f is not complete"
  done
  [ "$n" -eq 6 ] || fail "$dir has $n result files, not 6"
done
cmp -s runs/alpha/DEMO_Tmin_LT0.0_sum_results.csv runs/beta/DEMO_Tmin_LT0.0_sum_results.csv ||
  fail "the same ensemble gave different results in two directories"

# A clean pass rewrites the failures list as empty and ends with 0.
status=0
"$run" -j 2 -f failures.txt -x "$detector" runs/alpha runs/beta 2>/dev/null || status=$?
[ "$status" -eq 0 ] || fail "run of the good directories: status $status, not 0"
[ -f failures.txt ] && [ ! -s failures.txt ] || fail "failures.txt after a clean pass: $(cat failures.txt 2>&1)"

# A pass that stops before running anything removes the failures file of
# the pass before, whichever option is at fault.
while IFS='|' read -r args words; do
  echo "runs/broken 3" >failures.txt
  status=0
  # shellcheck disable=SC2086 # the words are the arguments
  "$run" $args </dev/null 2>stop.err || status=$?
  [ "$status" -eq 2 ] || fail "$args: status $status, not 2"
  [ ! -e failures.txt ] || fail "$args: the old failures.txt is still there"
  grep -qF -- "$words" stop.err || fail "$args: no '$words' in: $(cat stop.err)"
done <<CASES
-j 0|-j needs a whole number
-q -f failures.txt|unknown option -q
-f failures.txt -x $detector runs/alpha ./runs/alpha/|runs/alpha and ./runs/alpha/: listed twice, one directory
-f failures.txt -x ./no-such-detector runs/alpha|./no-such-detector: not an executable file
-f failures.txt -x no-such-detector runs/alpha|no-such-detector: not found in PATH
-f failures.txt -x $detector|no directories given
CASES

# On a terminal the runner shows its progress.
if command -v script >/dev/null 2>&1; then
  script -qec "'$run' -j 2 -x '$detector' -f tty-failures.txt runs/alpha runs/beta" /dev/null >tty.out 2>&1 </dev/null || true
  grep -q '2 of 2 done, 0 failed' tty.out || fail "no progress on a terminal: $(cat tty.out)"
else
  echo "script(1) is not installed: the progress display is not checked"
fi

# td-run-ensembles faults, each with its list, the exact line on standard
# error, the status, failures.txt and what is left on disk. The good
# directories keep their results; the last field names a path that must
# exist afterwards (or "-").
mkdir -p -- -P - runs/nolog/threshold-detector.log
ln -s /dev/null devnull
cp runs/alpha/"$config" runs/alpha/alpha.txt -- -P/
cp runs/alpha/"$config" runs/alpha/alpha.txt ./-/
cp runs/alpha/"$config" runs/alpha/alpha.txt runs/nolog/
while IFS='|' read -r args list line want_status want_failures left; do
  rm -f -- -P/*_results.csv ./-/*_results.csv
  status=0
  # shellcheck disable=SC2086 # the words are the arguments
  printf '%b' "$list" | "$run" -f failures.txt -x "$detector" $args >fault.out 2>fault.err || status=$?
  [ "$status" -eq "$want_status" ] || fail "$list: status $status, not $want_status: $(cat fault.err)"
  grep -qxF -- "$line" fault.err || fail "$list: no line '$line' in: $(cat fault.err)"
  got=$(cat failures.txt 2>/dev/null || echo absent)
  [ "$got" = "$(printf '%b' "$want_failures")" ] || fail "$list: failures.txt: $got"
  [ "$left" = - ] || [ -e "$left" ] || fail "$list: $left is not there"
done <<'CASES'
|runs/alpha\nruns/gone\nruns/beta|3 ensembles: 1 failed (see failures.txt)|1|runs/gone cd-failed|runs/beta/DEMO_Tmin_LT0.0_sum_results.csv
|-P|1 ensemble: 0 failed (see failures.txt)|0||-P/DEMO_Tmin_LT0.0_sum_results.csv
|-|1 ensemble: 0 failed (see failures.txt)|0||-/DEMO_Tmin_LT0.0_sum_results.csv
|runs/nolog|td-run-ensembles: runs/nolog: status log-failed|1|runs/nolog log-failed|runs/nolog/threshold-detector.run
|e\033[2Jx|td-run-ensembles: e?[2Jx: status cd-failed|1|e\033[2Jx cd-failed|-
-j 2147483648|runs/alpha\nruns/beta|2 ensembles: 2 failed (see failures.txt)|1|runs/alpha none\nruns/beta none|-
-j 2147483648|runs/alpha|td-run-ensembles: runs/alpha: status none|1|runs/alpha none|-
|runs/alpha\nruns/beta\nruns/alpha/|td-run-ensembles: runs/alpha and runs/alpha/: listed twice, one directory (two runs would share it)|2|absent|-
-f devnull|runs/alpha|1 ensemble: 0 failed (see devnull)|0|absent|devnull
|runs/alpha\r\n\r\nruns/beta\r\n|2 ensembles: 0 failed (see failures.txt)|0||-
CASES

# Usage faults of td-run-one, td-submit-slurm and td-collect-results: the
# arguments, the exact line and the status; nothing is run or submitted.
: >empty.txt
while IFS='%' read -r tool args line want; do
  status=0
  # shellcheck disable=SC2086 # the words are the arguments
  sh "$src/tools/$tool" $args </dev/null >usage.out 2>usage.err || status=$?
  [ "$status" -eq "$want" ] || fail "$tool $args: status $status, not $want"
  [ "$(cat usage.err)" = "$line" ] || fail "$tool $args: $(cat usage.err)"
done <<'CASES'
run-one.sh%%td-run-one: one directory is needed; usage: run-one.sh [--skip-done] [--report | --report-all] [-x DETECTOR] [--] DIR%125
run-one.sh%-x ./nope runs/alpha%td-run-one: ./nope: not found, or not an executable file%127
submit-slurm.sh%--max-running 0 dirs.txt%td-submit-slurm: --max-running needs a whole number of at least 1, not '0'%2
submit-slurm.sh%missing.txt%td-submit-slurm: missing.txt: cannot read the list of directories%2
submit-slurm.sh%empty.txt%td-submit-slurm: empty.txt: no directories listed%2
CASES
status=0
"$collect_results" -o x missing.txt 2>usage.err || status=$?
[ "$status" -eq 2 ] && [ "$(cat usage.err)" = "td-collect-results: missing.txt: cannot read the list: No such file or directory" ] ||
  fail "collect of a missing list: status $status: $(cat usage.err)"

# Long names and control bytes in the messages of every tool: each line
# stays within 300 characters and shows the name's start and end, with the
# escape byte as ?.
esc=$(printf '\033')
# shellcheck disable=SC2034 # the commands of the table use it
long=S$esc$(printf 'x%.0s' $(seq 400))E
clash=C$esc$(printf 'y%.0s' $(seq 240)).txt
mkdir c1 c2
: >"c1/$clash"
: >"c2/$clash"
while IFS='|' read -r want start end cmd; do
  status=0
  eval "$cmd" >/dev/null 2>long.err || status=$?
  [ "$status" -eq "$want" ] || fail "$cmd: status $status, not $want: $(cat long.err)"
  LC_ALL=C awk 'length($0) > 300 { exit 1 }' long.err || fail "$cmd: a line over 300 characters: $(cat long.err)"
  grep -q "$esc" long.err && fail "$cmd: an escape byte on standard error"
  grep -qF -- "$start" long.err && grep -qF -- "$end" long.err || fail "$cmd: no $start...$end in: $(cat long.err)"
done <<'CASES'
2|S?xxxx|xxxxE|"$run" -f failures.txt -x "$detector" -- "$long" "./$long"
1|S?xxxx|xxxxE|"$run" -f failures.txt -x "$detector" -- "$long"
2|S?xxxx|xxxxE/failures.txt|"$run" -f "$long/failures.txt" -x "$detector" runs/alpha
125|S?xxxx|xxxxE|sh "$src/tools/run-one.sh" -x "$detector" -- "$long"
1|c1/C?yyyy|yyyy.txt|printf 'c1/%s\nc2/%s\n' "$clash" "$clash" >long.txt && "$prepare" -o pout template.txt long.txt
1|S?xxxx|xxxxE|printf '%s\n' "$long" >long.txt && "$prepare" -o pout template.txt long.txt
2|S?xxxx|xxxxE|sh "$src/tools/submit-slurm.sh" --max-running "$long" dirs.txt
1|S?xxxx|xxxxE|printf '%s\n' "$long" | "$collect_results" -o long-tab
2|S?xxxx|xxxxE|"$collect_results" -o long-tab -- "$long"
2|S?xxxx|xxxxE|sh "$src/tools/slurm/collect.sh" "$long" 41 1
CASES

# The run record of a clean run.
rec=runs/alpha/threshold-detector.run
"$run" -f failures.txt -x "$detector" runs/alpha 2>/dev/null
for key in status=0 "version=$("$detector" --version)" "host=$(uname -n)" data_file=alpha.txt \
  "data_sha256=$(sha256sum <data/alpha.txt | cut -d' ' -f1)" \
  "config_sha256=$(sha256sum <runs/alpha/$config | cut -d' ' -f1)"; do
  grep -qxF -- "$key" "$rec" || fail "$rec has no line $key: $(cat "$rec")"
done
grep -Eq '^start=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$' "$rec" || fail "$rec: no start time"
# A configuration that is one endless word: the detector refuses it, and
# the record stays small (its data file name is cut as the detector cuts it).
mkdir endless
head -c 2000000 /dev/zero | tr '\0' 1 >endless/"$config"
status=0
sh "$src/tools/run-one.sh" -x "$detector" endless 2>/dev/null || status=$?
[ "$status" -eq 2 ] && [ "$(wc -c <endless/threshold-detector.run)" -lt 8192 ] ||
  fail "an endless configuration: status $status, a record of $(wc -c <endless/threshold-detector.run) bytes"

# --skip-done: everything done is skipped; then a changed configuration, a
# changed data file and a cut result file each run their directory again.
mkdir skip
for e in one two three four; do
  mkdir "skip/$e"
  cp data/alpha.txt "skip/$e/alpha.txt"
  cp runs/alpha/"$config" "skip/$e/"
done
printf 'skip/%s\n' one two three four >skip.txt
"$run" -f failures.txt -x "$detector" <skip.txt 2>/dev/null || fail "skip: the first pass failed"
status=0
"$run" --skip-done -f failures.txt -x "$detector" <skip.txt 2>skip.err || status=$?
[ "$status" -eq 0 ] && [ "$(tail -n 1 skip.err)" = "4 ensembles: 0 failed, 4 skipped (see failures.txt)" ] ||
  fail "skip: a pass over done directories: status $status: $(cat skip.err)"
cp skip/one/threshold-detector.run one.run
printf '\n' >>skip/two/"$config"
printf '\n' >>skip/three/alpha.txt
head -n 50 skip/four/DEMO_Tmax_GT30.0_sum_results.csv >cut.csv && mv cut.csv skip/four/DEMO_Tmax_GT30.0_sum_results.csv
"$run" --skip-done -f failures.txt -x "$detector" <skip.txt 2>skip.err || status=$?
[ "$(tail -n 1 skip.err)" = "4 ensembles: 0 failed, 1 skipped (see failures.txt)" ] ||
  fail "skip: after three changes: $(cat skip.err)"
cmp -s one.run skip/one/threshold-detector.run || fail "skip: the skipped directory's record changed"
has_results skip/four || fail "skip: the cut result file was not written again"

# td-collect-results against the result files: every value, as text, in the
# order of the files; the ensembles table; status 1 for a directory that is
# not done, which still leaves the rows of the others.
mkdir -p never
status=0
printf 'runs/alpha\nruns/broken\n\nnever\nruns/beta' | "$collect_results" -o tab >collect.out 2>collect.err || status=$?
[ "$status" -eq 1 ] || fail "collect: status $status, not 1"
printf 'td-collect-results: runs/broken: failed with status 3\ntd-collect-results: never: never ran\n' |
  cmp -s - collect.err || fail "collect: standard error: $(cat collect.err)"
{
  echo ensemble,set,condition,tally,run,month,value
  for e in runs/alpha runs/beta; do
    while IFS='|' read -r file set cond tally; do
      tr -d '\r' <"$e/$file" | awk -F, -v p="$e,$set,$cond,$tally" 'NR > 1 { for (m = 1; m <= 12; m++) print p "," $1 "," m "," $(m + 1) }'
    done <<'FILES'
DEMO_Tmax_GT30.0_count_results.csv|1|Tmax > 30.0|count
DEMO_Tmin_LT0.0_count_results.csv|2|Tmin < 0.0|count
DEMO_Tmax_GT25.0_count_2nd_cond_RN_LT0.5_results.csv|3|Tmax > 25.0 and RN < 0.5|count
DEMO_Tmax_GT30.0_sum_results.csv|1|Tmax > 30.0|sum
DEMO_Tmin_LT0.0_sum_results.csv|2|Tmin < 0.0|sum
DEMO_Tmax_GT25.0_sum_2nd_cond_RN_LT0.5_results.csv|3|Tmax > 25.0 and RN < 0.5|sum
FILES
  done
} >expected-values.csv
cmp -s expected-values.csv tab-values.csv || fail "collect: tab-values.csv differs from the result files: $(diff expected-values.csv tab-values.csv | head -n 5)"
[ "$(wc -l <tab-values.csv)" -eq $((2 * 6 * 102 * 12 + 1)) ] || fail "collect: $(wc -l <tab-values.csv) rows"
cut -d, -f1-3,8 tab-ensembles.csv >states.csv
printf '%s\n' ensemble,state,status,data_file runs/alpha,done,0,alpha.txt runs/broken,failed,3,broken.txt \
  'never,never ran,,' runs/beta,done,0,beta.dat | cmp -s - states.csv || fail "collect: tab-ensembles.csv: $(cat states.csv)"
# A set equal to an earlier one shares its file; its rows are still there.
mkdir shared
cp data/alpha.txt shared/
awk 'NR >= 3 && NR <= 9 { a[NR] = $0 } NR >= 17 && NR <= 23 { $0 = a[NR - 14] } { print }' runs/alpha/"$config" |
  sed '1s/.*/alpha.txt/' >shared/"$config"
(cd shared && "$detector" >/dev/null)
echo shared | "$collect_results" -o shared-tab 2>/dev/null || fail "collect: a set sharing a file: status $?"
[ "$(grep -c '^shared,3,Tmax > 30.0,sum,' shared-tab-values.csv)" -eq 1224 ] ||
  fail "collect: the shared set has $(grep -c '^shared,3,Tmax > 30.0,sum,' shared-tab-values.csv) sum rows"
# A result file that is a FIFO is not waited for.
mkdir fifo
cp runs/alpha/"$config" fifo/
mkfifo fifo/DEMO_Tmin_LT0.0_count_results.csv
status=0
echo fifo | timeout 20 "$collect_results" -o fifo-tab 2>fifo.err || status=$?
[ "$status" -eq 1 ] && [ "$(cat fifo.err)" = "td-collect-results: fifo: never ran" ] ||
  fail "collect: a FIFO for a result file: status $status: $(cat fifo.err)"
printf 'runs/alpha\r\n\r\n' | "$collect_results" -o crlf 2>/dev/null && grep -q '^runs/alpha,done,' crlf-ensembles.csv ||
  fail "collect: a list with CR LF line ends: $(cat crlf-ensembles.csv)"
status=0
"$collect_results" -q >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "collect: an unknown option: status $status"

# collect.sh on the run records that the tasks of two arrays leave: jobs 41
# (lines 1-3) and 42 (lines 4-5). A run that ended with 0, one with 3, a
# stale record of an earlier array, a task that left none, and a directory
# that is gone; the first lines end in CR LF.
collect=$src/tools/slurm/collect.sh
mkdir -p slurm/d1 slurm/d2 slurm/d3 slurm/d4
printf 'status=0\ntask=41_0\n' >slurm/d1/threshold-detector.run
printf 'status=3\ntask=41_1\n' >slurm/d2/threshold-detector.run
printf 'status=0\ntask=40_2\n' >slurm/d3/threshold-detector.run
printf 'd1\r\n\r\nd2\nd3\nd4\ngone' >slurm/dirs.txt
status=0
(cd slurm && PATH=$(dirname "$collect_results"):$PATH sh "$collect" dirs.txt 41,42+3 5 >collect.out 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "collect.sh: status $status, not 1"
printf 'd2 3\nd3 none\nd4 none\ngone cd-failed\n' | cmp -s - slurm/failures.txt ||
  fail "collect.sh failures.txt: $(cat slurm/failures.txt)"
[ -s slurm/results-ensembles.csv ] || fail "collect.sh wrote no results-ensembles.csv"
grep -q 'dirs.txt holds 5 directories, but the arrays had 5' slurm/collect.out &&
  fail "collect.sh counts the list wrongly: $(cat slurm/collect.out)"
status=0
(cd slurm && sh "$collect" dirs.txt 41 6 >collect.out 2>&1) || status=$?
grep -q 'dirs.txt holds 5 directories, but the arrays had 6 tasks' slurm/collect.out ||
  fail "collect.sh with one task more than the list: status $status: $(cat slurm/collect.out)"
printf 'd1\n' >slurm/dirs.txt
status=0
(cd slurm && PATH=$(dirname "$collect_results"):$PATH sh "$collect" dirs.txt "41;cluster" 1 >collect.out 2>&1) || status=$?
[ "$status" -eq 0 ] && [ ! -s slurm/failures.txt ] ||
  fail "collect.sh on a clean array: status $status, failures: $(cat slurm/failures.txt)"
[ "$(tail -n 1 slurm/collect.out)" = "1 ensemble: 0 failed (see failures.txt)" ] ||
  fail "collect.sh's last line: $(tail -n 1 slurm/collect.out)"

[ "$failures" -eq 0 ] || exit 1
echo "ensemble scripts passed"
