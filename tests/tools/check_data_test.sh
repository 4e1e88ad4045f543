#!/bin/sh
# td-check-data on a full-size ensemble and on copies of it with one fault
# each: the exact lines and the exit status of every case.
#   check_data_test.sh TD_CHECK_DATA TD_GENERATE_ENSEMBLE SOURCE_DIR GZIP_BUILT
# GZIP_BUILT is 1 when the build reads gzip, else 0.
set -eu
check=$1
generate=$2
src=$3
gzip_built=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/tests/support/emulator.sh"
check=$(emulated "$work" "$check") generate=$(emulated "$work" "$generate")
cd "$work"
"$generate" --seed 5 e.txt >/dev/null

failed=0
# expect NAME STATUS FILE...: the lines wanted on standard output are read
# from standard input.
expect() {
  name=$1
  want=$2
  shift 2
  cat >want.out
  status=0
  "$check" "$@" >got.out 2>got.err || status=$?
  if [ "$status" != "$want" ] || ! cmp -s want.out got.out; then
    echo "FAILED: $name: status $status (wanted $want)"
    diff want.out got.out || true
    cat got.err
    failed=1
  fi
}

gzip -c e.txt >e.gz
# Day 10 with two numbers that abut ("4.4-82"), which the field-by-field
# reader reads: its date is read there too.
awk 'NR == 10 { $9 = $9 "-" $10; $10 = "" } { print }' e.txt >abut.txt
if [ "$gzip_built" = 1 ]; then
  expect "clean files, plain, compressed and with numbers that abut" 0 e.txt e.gz abut.txt <<'OUT'
e.txt: 1095700 records, clean
e.gz: 1095700 records, clean
abut.txt: 1095700 records, clean
OUT
else
  expect "clean files, plain and with numbers that abut; gzip not built" 1 e.txt e.gz abut.txt <<'OUT'
e.txt: 1095700 records, clean
e.gz: cannot be read: is compressed with gzip, which this build cannot read
abut.txt: 1095700 records, clean
OUT
fi

# Day 5000 of run 1 written twice: every later run starts a day early.
sed '5000p' e.txt >repeated.txt
expect "a day repeated" 1 repeated.txt <<'OUT'
repeated.txt: run 1, day 5001: 1994-09-09 follows 1994-09-09
repeated.txt: run 2, day 1: the run starts on 2010-12-31, run 1 on 1981-01-01
repeated.txt: run 2, day 2: 1981-01-01 follows 2010-12-31
repeated.txt: run 3, day 1: the run starts on 2010-12-31, run 1 on 1981-01-01
repeated.txt: run 3, day 2: 1981-01-01 follows 2010-12-31
repeated.txt: run 4, day 1: the run starts on 2010-12-31, run 1 on 1981-01-01
repeated.txt: run 4, day 2: 1981-01-01 follows 2010-12-31
repeated.txt: run 5, day 1: the run starts on 2010-12-31, run 1 on 1981-01-01
repeated.txt: run 5, day 2: 1981-01-01 follows 2010-12-31
repeated.txt: run 6, day 1: the run starts on 2010-12-31, run 1 on 1981-01-01
repeated.txt: 1095701 records, 1 more than 100 x 10957, which the detector never reads, 100 dates out of order, 100 runs starting on another date
OUT

sed '5000d' e.txt >missing.txt
expect "a day missing" 1 missing.txt <<'OUT'
missing.txt: run 1, day 5000: 1994-09-10 follows 1994-09-08
missing.txt: run 1, day 10957: 1981-01-01 follows 2010-12-31
missing.txt: run 2, day 1: the run starts on 1981-01-02, run 1 on 1981-01-01
missing.txt: run 2, day 10957: 1981-01-01 follows 2010-12-31
missing.txt: run 3, day 1: the run starts on 1981-01-02, run 1 on 1981-01-01
missing.txt: run 3, day 10957: 1981-01-01 follows 2010-12-31
missing.txt: run 4, day 1: the run starts on 1981-01-02, run 1 on 1981-01-01
missing.txt: run 4, day 10957: 1981-01-01 follows 2010-12-31
missing.txt: run 5, day 1: the run starts on 1981-01-02, run 1 on 1981-01-01
missing.txt: run 6, day 1: the run starts on 1981-01-02, run 1 on 1981-01-01
missing.txt: 1095699 records, 1 fewer than 100 x 10957: the file ends before run 100, day 10957, 100 dates out of order, 99 runs starting on another date
OUT

{ cat e.txt; head -n 10957 e.txt; } >extra.txt
expect "an extra run" 1 extra.txt <<'OUT'
extra.txt: 1106657 records, 10957 more than 100 x 10957, which the detector never reads
OUT

# Month 13 on day 3, Tmin 40 on day 7 and a word on day 2 (of three files).
awk 'NR == 3 { $2 = 13 } { print }' e.txt >month.txt
awk 'NR == 7 { $7 = 40 } { print }' e.txt >tmin.txt
awk 'NR == 2 { $8 = "abc" } { print }' e.txt >word.txt
expect "a month 13, Tmin above Tmax, a record the detector cannot read" 1 month.txt tmin.txt word.txt <<'OUT'
month.txt: run 1, day 3: the month 13 is outside 1 to 12
month.txt: 1095700 records, 1 month outside 1 to 12
tmin.txt: run 1, day 7: Tmin 40 is above Tmax 0.9
tmin.txt: 1095700 records, 1 Tmin above Tmax
word.txt: run 1, day 2: field 8 (Tmax) is not a number: found "abc"
word.txt: run 1, day 2: reading stops here, as the detector's does
word.txt: 1 record, 1 unreadable record
OUT

: >empty.txt
expect "files that cannot be read" 1 nothing.txt empty.txt <<'OUT'
nothing.txt: cannot be read: No such file or directory
empty.txt: cannot be read: is empty
OUT

expect "no file" 2 </dev/null
expect "an unknown option" 2 -x e.txt </dev/null
"$check" --help >help.out
grep -q '^Usage: td-check-data FILE' help.out || { echo "FAILED: --help"; failed=1; }

if [ "$failed" != 0 ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
