#!/bin/sh
# tools/plot-results.sh on a real run of the detector: broken result
# directories give one line on stderr naming the file and a non-zero status;
# the picture has a row per set in the configuration's order, titled in
# words, with axes that say their units and per month, in the format the
# output's extension asks for, 7.25 in wide with text of at least 7 pt; the
# period comes from the data file; several ensembles share one figure; text
# from names is shown as it is and never runs.
#   plot_results_test.sh PLOT_TOOL DETECTOR GENERATOR SOURCE_DIR
# Exits 77 (skipped) after the fault checks when gnuplot is not installed.
# shellcheck disable=SC2016 # names that hold $ and backquotes as they are
set -eu
plot=$1 detector=$2 generator=$3 src=$4

tmp=$(mktemp -d "${TMPDIR:-/tmp}/plot-results-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }
. "$src/tests/support/emulator.sh"
detector=$(emulated "$tmp" "$detector") generator=$(emulated "$tmp" "$generator")

mkdir "$tmp/run"
cp "$src/examples/TAV_WG_dly_TD_ini.txt" "$tmp/run/"
"$generator" --seed 1 "$tmp/run/ensemble.txt"
(cd "$tmp/run" && "$detector" >/dev/null)
rm "$tmp/run/ensemble.txt"

# case name | what to do in the copy | file the message must name | words it must hold
while IFS='|' read -r name action file words; do
  dir="$tmp/$name"
  mkdir "$dir"
  cp "$tmp/run"/*_results.csv "$dir/"
  (cd "$dir" && eval "$action")
  status=0
  "$plot" "$dir" "$dir/out.png" >/dev/null 2>"$dir/stderr" || status=$?
  msg=$(cat "$dir/stderr")
  lines=$(wc -l <"$dir/stderr")
  [ "$status" -ne 0 ] || fail "$name: status 0"
  [ "$lines" -eq 1 ] || fail "$name: $lines lines on stderr: $msg"
  case $msg in *"$file"*) ;; *) fail "$name: message does not name $file: $msg" ;; esac
  case $msg in *"$words"*) ;; *) fail "$name: message lacks '$words': $msg" ;; esac
  [ ! -e "$dir/out.png" ] || fail "$name: a picture was written"
done <<'CASES'
truncated count|head -n 57 DEMO_Tmax_GT30.0_count_results.csv >t && mv t DEMO_Tmax_GT30.0_count_results.csv|DEMO_Tmax_GT30.0_count_results.csv|truncated: 57 of 103 lines
no SD line|head -n 102 DEMO_Tmin_LT0.0_sum_results.csv >t && mv t DEMO_Tmin_LT0.0_sum_results.csv|DEMO_Tmin_LT0.0_sum_results.csv|no SD line
mean line lost|sed '102d' DEMO_Tmin_LT0.0_count_results.csv >t && mv t DEMO_Tmin_LT0.0_count_results.csv|DEMO_Tmin_LT0.0_count_results.csv|line 102
non-numeric field|sed '40s/^39,[^,]*,/39,n\/a,/' DEMO_Tmax_GT25.0_sum_2nd_cond_RN_LT0.5_results.csv >t && mv t DEMO_Tmax_GT25.0_sum_2nd_cond_RN_LT0.5_results.csv|DEMO_Tmax_GT25.0_sum_2nd_cond_RN_LT0.5_results.csv|line 40: value 1 is not a number
sum file missing|rm DEMO_Tmax_GT25.0_sum_2nd_cond_RN_LT0.5_results.csv|DEMO_Tmax_GT25.0_sum_2nd_cond_RN_LT0.5_results.csv|missing
count file missing|rm DEMO_Tmin_LT0.0_count_results.csv|DEMO_Tmin_LT0.0_count_results.csv|missing
no result files|rm ./*_results.csv|no result files|no result files
config names a missing file|cp "$src/examples/TAV_WG_dly_TD_ini.txt" . && rm DEMO_Tmin_LT0.0_sum_results.csv|DEMO_Tmin_LT0.0_sum_results.csv|missing (set 2 of TAV_WG_dly_TD_ini.txt)
CASES

# A long directory name with an escape byte: the one line keeps within 300
# characters, with the byte as ? and the file's own name at the end.
esc=$(printf '\033')
long=$tmp/L$esc$(printf 'x%.0s' $(seq 250))
mkdir "$long"
head -n 57 "$tmp/run/DEMO_Tmax_GT30.0_count_results.csv" >"$long/DEMO_Tmax_GT30.0_count_results.csv"
status=0
"$plot" "$long" "$tmp/long.png" >/dev/null 2>"$tmp/stderr" || status=$?
[ "$status" -ne 0 ] && [ "$(wc -l <"$tmp/stderr")" -eq 1 ] && LC_ALL=C awk 'length($0) > 300 { exit 1 }' "$tmp/stderr" &&
  ! grep -q "$esc" "$tmp/stderr" && grep -q 'L?xxx.*\.\.\..*xxx/DEMO_Tmax_GT30.0_count_results.csv: truncated' "$tmp/stderr" ||
  fail "a long directory name: status $status: $(cat "$tmp/stderr")"

# Usage faults: nothing drawn, status 2.
for args in "$tmp/run $tmp/run/out.jpg" "--per-decade $tmp/run" "$tmp/run a.png b.png" \
  "-o $tmp/run/out.jpg $tmp/run" "-o $tmp/run/out.png" "--label a --label b -o $tmp/run/out.jpg $tmp/run" \
  "--unit 10=K $tmp/run" "--unit Tmax $tmp/run" "--period"; do
  status=0
  # shellcheck disable=SC2086 # the words are the arguments
  "$plot" $args >/dev/null 2>"$tmp/stderr" || status=$?
  [ "$status" -eq 2 ] || fail "$args: status $status, not 2"
  [ "$(wc -l <"$tmp/stderr")" -eq 1 ] || fail "$args: $(cat "$tmp/stderr")"
done
if [ -e "$tmp/run/out.jpg" ] || [ -e "$tmp/run/out.png" ]; then fail "a picture was written"; fi

# Ensembles with different sets: one line naming the first difference.
mkdir "$tmp/other"
cp "$tmp/run"/*_results.csv "$tmp/other/"
awk 'NR == 12 { $0 = "-5.0" } 1' "$src/examples/TAV_WG_dly_TD_ini.txt" >"$tmp/other/TAV_WG_dly_TD_ini.txt"
for f in "$tmp/other"/DEMO_Tmin_LT0.0_*; do mv "$f" "$(printf '%s' "$f" | sed 's/LT0\.0/LT-5.0/')"; done
status=0
"$plot" -o "$tmp/two.png" "$tmp/run" "$tmp/other" >/dev/null 2>"$tmp/stderr" || status=$?
if [ "$status" -ne 1 ] || [ "$(wc -l <"$tmp/stderr")" -ne 1 ] || [ -e "$tmp/two.png" ]; then
  fail "different sets: status $status: $(cat "$tmp/stderr")"
fi
grep -q "other: its sets differ from those of .*run: row 2 is set 2: Tmin < -5.0, not set 2: Tmin < 0.0" "$tmp/stderr" ||
  fail "different sets: $(cat "$tmp/stderr")"

status=0
GNUPLOT="$tmp/no-such-gnuplot" "$plot" "$tmp/run" "$tmp/run/out.png" 2>"$tmp/stderr" || status=$?
[ "$status" -eq 3 ] || fail "without gnuplot: status $status"
grep -q 'apt-get install gnuplot-nox' "$tmp/stderr" || fail "without gnuplot: $(cat "$tmp/stderr")"

if ! command -v gnuplot >/dev/null 2>&1; then
  [ "$failures" -eq 0 ] || exit 1
  echo "gnuplot is not installed: the picture is not checked"
  exit 77
fi

draw() { "$plot" "$@" >/dev/null 2>"$tmp/stderr" || fail "drawing $*: status $?: $(cat "$tmp/stderr")"
  [ ! -s "$tmp/stderr" ] || fail "drawing $*: stderr: $(cat "$tmp/stderr")"; }

draw "$tmp/run" "$tmp/run/results.png"
png=$tmp/run/results.png
if [ -f "$png" ]; then
  # Signature, then the IHDR width and height: 7.25 in at 300 dpi, three rows.
  head=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
  [ "${head%"${head#????????????????}"}" = 89504e470d0a1a0a ] || fail "not a PNG: $head"
  size=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$size" = 2175x2212 ] || fail "picture is $size, expected 2175x2212 (three rows)"
  bytes=$(wc -c <"$png")
  [ "$bytes" -gt 40000 ] || fail "picture is only $bytes bytes"
else
  fail "no picture written"
fi

draw "$tmp/run" "$tmp/run/results.pdf"
[ "$(head -c 5 "$tmp/run/results.pdf" 2>/dev/null)" = "%PDF-" ] || fail "results.pdf is not a PDF"
# A page of 7.25 in by its rows, in points.
grep -a -q 'MediaBox \[ *0 0 522 531 *\]' "$tmp/run/results.pdf" ||
  fail "results.pdf: $(grep -a -o 'MediaBox[^]]*]' "$tmp/run/results.pdf")"

# Data of other years: run 1 of an ensemble shifted by 40 years, plain and
# compressed; and a rain set, found from the result names alone.
"$generator" --seed 2 --runs 1 "$tmp/run1.txt"
for d in shifted packed rain; do mkdir "$tmp/$d"; done
cp "$tmp/run"/*_results.csv "$src/examples/TAV_WG_dly_TD_ini.txt" "$tmp/shifted/"
awk '{ $1 += 40; print }' "$tmp/run1.txt" >"$tmp/shifted/ensemble.txt"
cp "$tmp/run"/*_results.csv "$tmp/packed/"
sed 's/^ensemble.txt/ensemble.gz/' "$src/examples/TAV_WG_dly_TD_ini.txt" >"$tmp/packed/TAV_WG_dly_TD_ini.txt"
gzip -c "$tmp/shifted/ensemble.txt" >"$tmp/packed/ensemble.gz"
cp "$tmp/run/DEMO_Tmax_GT30.0_count_results.csv" "$tmp/rain/DEMO_RN_GT10.0_count_results.csv"
cp "$tmp/run/DEMO_Tmax_GT30.0_sum_results.csv" "$tmp/rain/DEMO_RN_GT10.0_sum_results.csv"

# The SVG's text, in drawing order: the heading, the legend, then per panel
# its letter, the row's title and the axis title.
texts() { grep -o '<text[^>]*>.*</text>' "$1" | sed 's/<[^>]*>//g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g'; }
# picture | arguments (OUT the picture, else it comes last) | expected lines (; apart), in order
while IFS='|' read -r name args want; do
  svg=$tmp/$name.svg
  case $args in *OUT*) args=$(printf '%s' "$args" | sed "s|OUT|$svg|") ;; *) args="$args $svg" ;; esac
  # shellcheck disable=SC2086
  draw $args
  texts "$svg" >"$tmp/$name.texts"
  rest=$want
  while [ -n "$rest" ]; do
    line=${rest%%;*}
    [ "$line" = "$rest" ] && rest= || rest=${rest#*;}
    # Each expected line, after the previous one.
    n=$(grep -n -F -x -m 1 -- "$line" "$tmp/$name.texts" | cut -d: -f1)
    if [ -z "$n" ]; then
      fail "$name: no text '$line' (in order) in: $(tr '\n' '|' <"$tmp/$name.texts")"
      break
    fi
    tail -n +"$((n + 1))" "$tmp/$name.texts" >"$tmp/$name.rest" && mv "$tmp/$name.rest" "$tmp/$name.texts"
  done
done <<CASES
per-year|$tmp/run|DEMO results of ensemble.txt;Ensemble means of the 100 runs, monthly values of a mean year (each run's totals ÷ 30);ensemble mean of the 100 runs;±1 SD across the 100 runs;(a);set 1: Tmax > 30.0;count of days;days per month;(b);sum of (Tmax − 30.0);°C days per month;(c);set 2: Tmin < 0.0;days per month;(d);sum of (0.0 − Tmin);°C days per month;(e);set 3: Tmax > 25.0 and RN < 0.5;days per month;(f);sum of (Tmax − 25.0);°C days per month
per-run|--per-run $tmp/run|Ensemble means of the 100 runs, monthly totals of a run of 30 years;set 1: Tmax > 30.0;days per month in 30 years;sum of (Tmax − 30.0);°C days per month in 30 years
units|--unit Tmax=K --unit 1=degC $tmp/run|set 1: Tmax > 30.0;K days per month;set 2: Tmin < 0.0;degC days per month
period-given|--period 2071-2100 $tmp/run|DEMO results of ensemble.txt, 2071-2100
period-from-data|$tmp/shifted|DEMO results of ensemble.txt, 2021–2050
period-gzip|$tmp/packed|DEMO results of ensemble.gz, 2021–2050
rain-no-configuration|$tmp/rain|DEMO results in $tmp/rain;RN > 10.0;sum of (RN − 10.0);mm per month
three-ensembles|--label baseline --label RUN_A_B --label it's -o OUT $tmp/shifted $tmp/packed $tmp/shifted|Results of 3 ensembles, 2021–2050;baseline;RUN_A_B;it's;±1 SD across the 100 runs;(a)
default-labels|-o OUT $tmp/run/ $tmp/shifted|Results of 2 ensembles;run;shifted (2021–2050)
CASES
# The journal's page: 7.25 in wide, drawn in points, no text under 7 pt.
for svg in "$tmp"/*.svg; do
  sed -n '1,/viewBox/p' "$svg" | tr -d '\n' | grep -q 'width="7.2500in" height="[0-9.]*in" *viewBox="0 0 522 ' ||
    fail "${svg##*/}: not 7.25 in wide: $(sed -n '1,/viewBox/p' "$svg" | tr -d '\n')"
  small=$(grep -o 'font-size="[0-9.]*"' "$svg" | tr -dc '0-9.\n' | awk '$1 < 7' | head -n 1)
  [ -z "$small" ] || fail "${svg##*/}: text of $small pt"
done

# Without a configuration: the conditions from the names, in name order.
mkdir "$tmp/names"
cp "$tmp/run"/*_results.csv "$tmp/names/"
draw "$tmp/names" "$tmp/names.svg"
texts "$tmp/names.svg" | grep -E '^(set|Tmax|Tmin)' >"$tmp/names.titles"
printf '%s\n' 'Tmax > 25.0 and RN < 0.5' 'Tmax > 30.0' 'Tmin < 0.0' | cmp -s - "$tmp/names.titles" ||
  fail "row titles without a configuration: $(tr '\n' '|' <"$tmp/names.titles")"

# Names with quotes, backquoted commands, $( ), a line end and gnuplot's own
# specials: shown as they are (a line end as ?), and nothing runs. gnuplot
# works in a directory under TMPDIR, so ../PWNED is beside it.
mkdir "$tmp/t"
dir=$tmp/t/'d`cd${IFS}..;touch${IFS}PWNED`$(touch PWNED)'\''@x'
mkdir "$dir"
prefix='RUN_A_B`cd${IFS}..;touch${IFS}PWNED`'
for f in "$tmp/run"/*_results.csv; do cp "$f" "$dir/${prefix}_${f##*/DEMO_}"; done
sed 's/^ensemble.txt/a`touch${IFS}..\/PWNED`.txt/; s/^DEMO/RUN_A_B`cd${IFS}..;touch${IFS}PWNED`/' "$src/examples/TAV_WG_dly_TD_ini.txt" >"$dir/TAV_WG_dly_TD_ini.txt"
label='l`touch${IFS}../PWNED`'\''
system("touch ../PWNED")'
(cd "$tmp/t" && TMPDIR=$tmp/t "$plot" "$dir" "$tmp/t/one.svg" >/dev/null 2>"$tmp/stderr" &&
  TMPDIR=$tmp/t "$plot" --label "$label" --label x -o "$tmp/t/two.svg" "$dir" "$dir" >/dev/null 2>>"$tmp/stderr") ||
  fail "names: $(cat "$tmp/stderr")"
if [ -e "$tmp/t/PWNED" ]; then fail "names: a command in a name ran"; fi
texts "$tmp/t/one.svg" | grep -q -F -x "$prefix"' results of a`touch${IFS}../PWNED`.txt' ||
  fail "names: heading: $(texts "$tmp/t/one.svg" | head -n 1)"
texts "$tmp/t/two.svg" | grep -q -F -x 'l`touch${IFS}../PWNED`'\''?system("touch ../PWNED")' ||
  fail "names: label: $(texts "$tmp/t/two.svg" | head -n 4 | tr '\n' '|')"

[ "$failures" -eq 0 ]
