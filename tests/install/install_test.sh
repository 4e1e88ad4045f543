#!/bin/sh
# cmake --install into a scratch prefix: the installed program runs a full
# ensemble in a working directory of its own, the manual page lands where
# man finds it, the tools and the Slurm scripts are installed and answer
# --help, and with the prefix's bin on PATH the README's xargs recipe runs
# as written.
#   install_test.sh BUILD_DIR GENERATOR SOURCE_DIR
# CMAKE names the cmake to install with (default: cmake from PATH).
set -eu
build=$1 generator=$2 src=$3

tmp=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

prefix=$tmp/prefix
"${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
  { cat "$tmp/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
. "$src/tests/support/emulator.sh"
emulate_installed "$prefix"
generator=$(emulated "$tmp" "$generator")

exe=$prefix/bin/threshold-detector
page=$prefix/share/man/man1/threshold-detector.1
[ -x "$exe" ] || fail "$exe is missing or not executable"
if [ -f "$page" ]; then
  cmp -s "$page" "$src/man/threshold-detector.1" || fail "$page differs from man/threshold-detector.1"
  if command -v man >/dev/null 2>&1; then
    found=$(MANPATH=$prefix/share/man man -w threshold-detector 2>/dev/null || true)
    [ "$found" = "$page" ] || fail "man -w threshold-detector with MANPATH=$prefix/share/man gives '$found'"
  fi
else
  fail "$page is missing"
fi

if [ -x "$exe" ]; then
  work=$tmp/work
  mkdir "$work"
  cp "$src/examples/TAV_WG_dly_TD_ini.txt" "$work/"
  "$generator" --seed 1 "$work/ensemble.txt"
  status=0
  (cd "$work" && "$exe" >"$tmp/stdout" 2>"$tmp/stderr") || status=$?
  [ "$status" -eq 0 ] || fail "installed program ended with status $status: $(cat "$tmp/stdout")"
  [ "$(cat "$tmp/stdout")" = "Runnning threshold detector...please wait" ] ||
    fail "unexpected output: $(cat "$tmp/stdout")"
  [ ! -s "$tmp/stderr" ] || fail "output on stderr: $(cat "$tmp/stderr")"
  n=0
  for f in "$work"/*_results.csv; do
    [ -f "$f" ] || continue
    n=$((n + 1))
    lines=$(wc -l <"$f" | tr -d ' ')
    [ "$lines" -eq 103 ] || fail "${f##*/}: $lines lines, not 103"
  done
  [ "$n" -eq 6 ] || fail "$n result files, not 6"
fi

# Each tool, installed under its td- name, answers --help on stdout, whole.
# file | word its help must hold
while IFS='|' read -r file word; do
  if [ ! -x "$prefix/$file" ]; then
    fail "$file is missing or not executable"
    continue
  fi
  status=0
  "$prefix/$file" --help >"$tmp/help" 2>&1 || status=$?
  [ "$status" -eq 0 ] && grep -qF -- "$word" "$tmp/help" ||
    fail "$file --help: status $status: $(head -n 3 "$tmp/help")"
  # The help is whole: it ends with its exit statuses' last sentence.
  tail -n 1 "$tmp/help" | grep -q '\.$' || fail "$file --help ends mid-sentence: $(tail -n 2 "$tmp/help")"
done <<'TOOLS'
bin/td-prepare-ensembles|td-prepare-ensembles [-o OUTDIR] [-x DETECTOR] TEMPLATE LIST
bin/td-run-ensembles|td-run-ensembles [-j N] [-f FAILURES]
bin/td-run-one|td-run-one [--skip-done] [--report | --report-all] [-x DETECTOR] [--] DIR
bin/td-submit-slurm|td-submit-slurm [--skip-done] [--max-running N] [--] LIST
bin/td-collect-results|usage: td-collect-results [-o OUT] [LIST]
bin/td-plot-results|td-plot-results [--per-year | --per-run] [WORKDIR [OUTPUT]]
bin/td-generate-ensemble|usage: td-generate-ensemble
share/threshold-detector/slurm/ensembles.sbatch|sbatch --array=0-999 ensembles.sbatch [--skip-done] LIST [OFFSET]
share/threshold-detector/slurm/collect.sh|collect.sh LIST JOBS N
TOOLS
for f in ensembles.sbatch collect.sh; do
  cmp -s "$prefix/share/threshold-detector/slurm/$f" "$src/tools/slurm/$f" ||
    fail "share/threshold-detector/slurm/$f differs from tools/slurm/$f"
done
# The example configuration, where the manual page says it is.
example=share/threshold-detector/examples/TAV_WG_dly_TD_ini.txt
cmp -s "$prefix/$example" "$src/examples/TAV_WG_dly_TD_ini.txt" || fail "$example is missing or differs"
grep -qF 'share/threshold\-detector/examples' "$src/man/threshold-detector.1" ||
  fail "the manual page does not say where the example configuration is"

# The README's xargs recipe on the installed tree: the prefix's bin on PATH
# and nothing else. The good ensemble and a truncated copy of it.
. "$src/tests/engines/common.sh"
recipe "$src/README.md" '### One machine: xargs -P' >"$tmp/recipe.sh"
if [ -s "$tmp/recipe.sh" ] && [ -x "$exe" ]; then
  mkdir "$tmp/many"
  head -c 20000000 "$work/ensemble.txt" >"$tmp/many/broken.txt"
  printf '%s\n' "$work/ensemble.txt" broken.txt >"$tmp/many/list.txt"
  status=0
  on_path=$prefix/bin:$PATH
  (cd "$tmp/many" &&
    PATH=$on_path td-prepare-ensembles -o runs "$src/examples/TAV_WG_dly_TD_ini.txt" list.txt >dirs.txt &&
    PATH=$on_path sh "$tmp/recipe.sh" >out.txt 2>err.txt </dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "the xargs recipe: status $status: $(cat "$tmp/many/err.txt" 2>/dev/null)"
  [ "$(cat "$tmp/many/failures.txt" 2>&1)" = "runs/broken 3" ] ||
    fail "the xargs recipe's failures.txt: $(cat "$tmp/many/failures.txt" 2>&1)"
  grep -q '^2 ensembles: 1 failed (see failures.txt)$' "$tmp/many/err.txt" ||
    fail "the xargs recipe's summary: $(cat "$tmp/many/err.txt")"
  has_results "$tmp/many/runs/ensemble" || fail "the xargs recipe left runs/ensemble without its results"
  # Then the --skip-done recipe, which skips the good one, and the table.
  recipe "$src/README.md" '### Running again what changed' >"$tmp/skip.sh"
  recipe "$src/README.md" '### One table of all results' >"$tmp/table.sh"
  status=0
  (cd "$tmp/many" && PATH=$on_path sh "$tmp/skip.sh" >out.txt 2>err.txt </dev/null) || status=$?
  [ "$status" -eq 1 ] && [ "$(tail -n 1 "$tmp/many/err.txt")" = "2 ensembles: 1 failed, 1 skipped (see failures.txt)" ] ||
    fail "the --skip-done recipe: status $status: $(cat "$tmp/many/err.txt")"
  status=0
  (cd "$tmp/many" && PATH=$on_path sh "$tmp/table.sh" >out.txt 2>err.txt </dev/null) || status=$?
  [ "$status" -eq 1 ] && [ "$(cat "$tmp/many/err.txt")" = "td-collect-results: runs/broken: failed with status 3" ] ||
    fail "the table recipe: status $status: $(cat "$tmp/many/err.txt")"
  [ "$(grep -c '^runs/ensemble,' "$tmp/many/results-values.csv")" -eq 7344 ] ||
    fail "the table recipe: results-values.csv: $(head -n 3 "$tmp/many/results-values.csv")"
  # The README's pandas and R readers of the table, where they are installed.
  block() { awk -v h='### One table of all results' -v b="$1" '$0 == h { f = 1; next }
    f && $0 == "```" b { p = 1; next } p && /^```$/ { exit } p' "$src/README.md"; }
  py=
  for p in python3 /usr/bin/python3; do
    if [ -z "$py" ] && "$p" -c 'import pandas' 2>/dev/null; then py=$p; fi
  done
  if [ -n "$py" ]; then
    block python >"$tmp/read.py"
    (cd "$tmp/many" && "$py" "$tmp/read.py" >py.out 2>&1 && grep -q '^runs/ensemble ' py.out) || fail "the pandas reader: $(cat "$tmp/many/py.out")"
  else
    echo "pandas is not installed: the README's pandas reader is not run"
  fi
  if command -v Rscript >/dev/null 2>&1; then
    block r >"$tmp/read.r"
    (cd "$tmp/many" && Rscript "$tmp/read.r" >r.out 2>&1 && grep -q '^runs/ensemble ' r.out) || fail "the R reader: $(cat "$tmp/many/r.out")"
  else
    echo "R is not installed: the README's R reader is not run"
  fi
else
  fail "no xargs recipe in README.md, or no installed program"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install test passed"
