#!/bin/sh
# The README's GNU parallel recipe, run on GNU parallel with the installed
# tools: four ensembles, one cut short, must give a failures.txt naming that
# one alone. Then a list with a blank line, a directory that does not exist,
# names that a shell would take for commands or options, and no final line
# end: every directory is run or listed exactly as written, the missing one
# as cd-failed, and no command in a name runs. A parallel that stops lists
# every directory as none.
#   parallel_test.sh BUILD_DIR GENERATOR SOURCE_DIR
# Exits 77 (skipped) when GNU parallel is not installed.
set -eu
build=$1 generator=$2 src=$3
. "$src/tests/engines/common.sh"

if ! command -v parallel >/dev/null 2>&1 || ! parallel --version 2>/dev/null | grep -q '^GNU parallel'; then
  echo "skipped: GNU parallel is not installed (Debian: apt-get install parallel)"
  exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/parallel-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

install_tree "$build" "$tmp/prefix"
PATH=$tmp/prefix/bin:$PATH
export PATH
# GNU parallel keeps its state under $HOME.
HOME=$tmp/home
export HOME
mkdir "$HOME"

recipe "$src/README.md" '### One machine: GNU parallel' >"$tmp/recipe.sh"
[ -s "$tmp/recipe.sh" ] || { echo "FAIL: no GNU parallel recipe in README.md" >&2; exit 1; }

mkdir "$tmp/work"
cd "$tmp/work"
four_ensembles "$generator" "$src"

status=0
sh "$tmp/recipe.sh" >out.txt 2>err.txt </dev/null || status=$?
[ "$status" -eq 0 ] || fail "the recipe ended with status $status: $(cat err.txt)"
[ "$(cat failures.txt)" = "runs/broken 3" ] || fail "failures.txt: $(cat failures.txt)"
grep -q '^failed ensembles' err.txt || fail "the recipe does not report the failure: $(cat err.txt)"
# parallel exits non-zero when a run fails; that alone is no stop.
grep -q 'did not finish' err.txt && fail "a failed run taken for a stopped parallel: $(cat err.txt)"
for d in runs/a runs/b runs/c; do
  has_results "$d" || fail "$d has no complete results"
done
grep -q 'the file ends early' runs/broken/threshold-detector.log ||
  fail "runs/broken/threshold-detector.log: $(cat runs/broken/threshold-detector.log)"

rm -f runs/a/*_results.csv runs/c/*_results.csv
for d in 'run(1)' 'x$(touch PWNED)' -P -; do
  mkdir -- "$d"
  cp runs/a/TAV_WG_dly_TD_ini.txt runs/a/a.txt -- "$d/"
done
mv -- 'x$(touch PWNED)/a.txt' 'x$(touch PWNED)/ab.txt'
printf 'runs/a\n\nruns/gone\nrun(1)\n-P\n-\nx$(touch PWNED)\nruns/c' >dirs.txt
status=0
sh "$tmp/recipe.sh" >out.txt 2>err.txt </dev/null || status=$?
[ "$status" -eq 0 ] || fail "second pass: status $status: $(cat err.txt)"
printf 'runs/gone cd-failed\nx$(touch PWNED) 3\n' | cmp -s - failures.txt ||
  fail "second pass: failures.txt: $(cat failures.txt)"
for d in runs/a runs/c 'run(1)' -P ./-; do
  has_results "$d" || fail "second pass: $d not run"
done
[ ! -e PWNED ] && [ ! -e "$HOME/PWNED" ] || fail "second pass: a command in a directory name ran"
[ ! -e "$HOME/threshold-detector.log" ] || fail "second pass: a run in \$HOME"

# parallel refuses to start: every directory is listed as none.
printf 'runs/a\nruns/c\n' >dirs.txt
mkdir bin
printf '#!/bin/sh\nexit 255\n' >bin/parallel
chmod +x bin/parallel
status=0
PATH=$PWD/bin:$PATH sh "$tmp/recipe.sh" >out.txt 2>err.txt </dev/null || status=$?
printf 'runs/a none\nruns/c none\n' | cmp -s - failures.txt || fail "a parallel that stops: failures.txt: $(cat failures.txt)"
grep -q '^parallel did not finish' err.txt || fail "a parallel that stops: $(cat err.txt)"

[ "$failures" -eq 0 ]
