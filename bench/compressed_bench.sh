#!/bin/bash
# Compressed data files: the processor time (user + system) of the detector
# reading a .gz and a .zst ensemble, against the detector on the plain file
# plus `gzip -dc` or `zstd -dc` alone writing to /dev/null. The runs go
# interleaved, page cache warm; the medians are printed, and the share of
# the decompression inside the program against the decompressor's own.
#   bench/compressed_bench.sh [RUNS] [SPELLING]   (default 7 runs; demo)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
spelling=${2:-demo}
build="$root/build-bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in gzip zstd /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: gzip, zstd, time)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTD_BUILD_BENCH=ON -DTD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target threshold-detector td-generate-ensemble >/dev/null
detector="$build/src/threshold-detector"

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# time LOG COMMAND...: appends "cpu_ms peak_kib" of one run to LOG.
time_run() {
  local log=$1
  shift
  /usr/bin/time -f '%U %S %M' -o "$work/t" "$@" >/dev/null
  awk '{ printf "%.1f %d\n", ($1 + $2) * 1000, $3 }' "$work/t" >>"$log"
}

data="$work/ensemble.txt"
"$build/tools/td-generate-ensemble" --seed 1 --spelling "$spelling" "$data"
gzip -6 -c "$data" >"$data.gz"
zstd -q -3 -c "$data" >"$data.zst"
for name in plain gz zst; do
  mkdir "$work/$name"
  file=$data
  [ "$name" = plain ] || file="$data.$name"
  sed "1s|.*|$file|" "$root/examples/TAV_WG_dly_TD_ini.txt" >"$work/$name/TAV_WG_dly_TD_ini.txt"
done
cat "$data" "$data.gz" "$data.zst" >/dev/null # warm the page cache

for _ in $(seq "$runs"); do
  for name in plain gz zst; do
    (cd "$work/$name" && time_run "$work/$name.log" "$detector")
  done
  time_run "$work/gzip.log" gzip -dc "$data.gz"
  time_run "$work/zstd.log" zstd -q -dc "$data.zst"
done
for name in gz zst; do
  cmp -s <(cat "$work/plain"/*_results.csv) <(cat "$work/$name"/*_results.csv) ||
    { echo "the .$name file gave other results than the plain file" >&2; exit 1; }
done

cpu() { cut -d' ' -f1 "$work/$1.log" | median; }
rss() { cut -d' ' -f2 "$work/$1.log" | sort -n | tail -1; }
plain=$(cpu plain)
printf '%-30s %9s %9s\n' "" "CPU ms" "peak RSS"
row() { awk -v n="$1" -v c="$2" -v r="$3" 'BEGIN { printf "%-30s %9.1f %5.1f MiB\n", n, c, r / 1024 }'; }
row "threshold-detector, plain" "$plain" "$(rss plain)"
for pair in gz:gzip zst:zstd; do
  name=${pair%%:*}
  tool=${pair#*:}
  inside=$(cpu "$name")
  alone=$(cpu "$tool")
  row "threshold-detector, .$name" "$inside" "$(rss "$name")"
  row "$tool -dc alone" "$alone" "$(rss "$tool")"
  awk -v n="$tool" -v p="$plain" -v i="$inside" -v a="$alone" 'BEGIN {
    printf "  %s inside the program: %.1f ms, as its own process: %.1f ms (%.2fx)\n", n, i - p, a, (i - p) / a }'
done
echo "($runs interleaved runs each, medians; $spelling spelling, $(stat -c %s "$data") bytes plain; $(date +%F))"
