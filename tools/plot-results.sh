#!/bin/sh
# Draws the result files of one or more ensembles as one figure: a row per
# set, each with two panels, the count and the sum, showing the monthly
# ensemble mean of the 100 runs with a band of one standard deviation across
# the runs either side (cut at zero).
#   td-plot-results [--per-year | --per-run] [WORKDIR [OUTPUT]]
#   td-plot-results [OPTIONS] -o OUTPUT DIR...
#   (both forms take every option below; tools/plot-results.sh in the
#   source tree)
# The first form draws one working directory (default .) as OUTPUT (default
# WORKDIR/results.png); the second draws every DIR into the same panels,
# each ensemble in its own colour, marker and dash with its own band. The
# ensembles must have the same sets. OUTPUT's extension chooses the format:
# .png (300 dpi), .svg or .pdf, all 7.25 in wide with 8 pt text.
# Options:
#   --per-year      values of a run divided by its 30 years: one month of a
#                   mean year (the default)
#   --per-run       the totals over the whole run, as the result files hold
#   --label NAME    the legend's name of the next DIR, given once per DIR in
#                   order (default: the directory's name)
#   --unit CODE=TEXT  the unit of a variable, by code (0-9) or name; the
#                   defaults: RN mm, Tmin and Tmax °C, VP hPa, RH %,
#                   WN m s⁻¹, SS h, diffradt and dirradt MJ m⁻² (daily
#                   sums), PET mm. Sums of daily totals (RN, SS, diffradt,
#                   dirradt, PET) keep the unit; the others are in UNIT days
#                   (°C days).
#   --period TEXT   the period the figure names, such as 2021-2050. Without
#                   it the period is read from the data file (also when
#                   compressed with gzip, zstd or xz, if the tool is
#                   installed) when the first integer of its records is a
#                   year: the years of the first and the last record of
#                   run 1. Otherwise the figure names no period.
#   -o, --output OUTPUT  the picture, for the second form
#   -h, --help      this text
# The sets, their order and the data file name come from each directory's
# TAV_WG_dly_TD_ini.txt. Without one, the sets are found from the
# *_count*_results.csv names (in name order), each with its _sum_ partner.
# Every file is checked (103 lines, the header, 100 run lines, the mean and
# SD lines, numeric fields) before anything is drawn.
# Exit status: 0 drawn, 1 a result file is missing or malformed, or the
# ensembles' sets differ, 2 usage, 3 gnuplot is missing or failed, or the
# picture could not be written.
# Needs gnuplot with its cairo terminals (Debian: apt-get install gnuplot-nox).
set -eu
me=td-plot-results
config=TAV_WG_dly_TD_ini.txt
years=30
days=10957

die() { status=$1; shift; printf '%s: %s\n' "$me" "$*" >&2; exit "$status"; }
usage() {
  [ $# -eq 0 ] || die 2 "$* (see ${0##*/} --help)"
  die 2 "usage: ${0##*/} [OPTIONS] [WORKDIR [OUTPUT]] or ${0##*/} [OPTIONS] -o OUTPUT DIR... (see --help)"
}

# Text from names and files, shown as it is but with control characters
# (line ends among them) as '?': it goes into one line of gnuplot's input.
clean() { printf '%s' "$1" | tr '\000-\037\177' '[?*]'; }
# A gnuplot string literal: single quotes, in which gnuplot substitutes
# nothing, inner quotes doubled.
gpstr() { printf "'%s'" "$(clean "$1" | sed "s/'/''/g")"; }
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

# The catalogue: code, name, default unit, and whether a value is a daily
# total (its sum keeps the unit) or a state (its sum is in unit days).
catalogue='0 RN mm total
1 Tmin °C state
2 Tmax °C state
3 VP hPa state
4 RH % state
5 WN m_s⁻¹ state
6 SS h total
7 diffradt MJ_m⁻² total
8 dirradt MJ_m⁻² total
9 PET mm total'
code_of() { printf '%s\n' "$catalogue" | awk -v w="$1" '$1 == w || $2 == w { print $1; exit }'; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/td-plot-results.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM
: >"$tmp/labels"

per=year
period=
period_given=0
out=
out_given=0
nlabels=0
# The options, wherever they stand; the other arguments are rotated to the
# end of "$@" in their order.
n=$#
while [ "$n" -gt 0 ]; do
  arg=$1
  shift
  n=$((n - 1))
  case $arg in
    --unit=* | --period=* | --label=* | --output=*) value=${arg#*=} arg=${arg%%=*} ;;
    --unit | --period | --label | -o | --output)
      [ "$n" -gt 0 ] || usage "$arg needs a value"
      value=$1
      shift
      n=$((n - 1)) ;;
  esac
  case $arg in
    -h | --help) sed -n '2,/^# Needs gnuplot/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --per-year) per=year ;;
    --per-run) per=run ;;
    --unit)
      code=$(code_of "${value%%=*}")
      case $value in *=*) ;; *) code= ;; esac
      [ -n "$code" ] || usage "--unit $(clean "$value"): expected CODE=TEXT, CODE 0 to 9 or a variable's name"
      eval "unit_$code=\$(clean \"\${value#*=}\")" ;;
    --period) period=$(clean "$value") period_given=1 ;;
    --label) clean "$value" >>"$tmp/labels"; echo >>"$tmp/labels"; nlabels=$((nlabels + 1)) ;;
    -o | --output) out=$value out_given=1 ;;
    --)
      while [ "$n" -gt 0 ]; do
        set -- "$@" "$1"
        shift
        n=$((n - 1))
      done ;;
    -?*) usage "unknown option $(clean "$arg")" ;;
    *) set -- "$@" "$arg" ;;
  esac
done
if [ "$out_given" -eq 1 ]; then
  [ $# -ge 1 ] || usage "-o needs at least one DIR"
  [ -n "$out" ] || usage "-o needs a file name"
else
  [ $# -le 2 ] || usage
  dir=${1:-.}
  out=${2:-"$dir/results.png"}
  set -- "$dir"
fi
[ "$nlabels" -eq 0 ] || [ "$nlabels" -eq $# ] ||
  usage "$nlabels labels for $# directories: give --label once per DIR, or not at all"
case $out in
  *.[pP][nN][gG]) format=png ;;
  *.[sS][vV][gG]) format=svg ;;
  *.[pP][dD][fF]) format=pdf ;;
  *) die 2 "$(shown "$out"): the picture's name must end in .png, .svg or .pdf" ;;
esac
for dir in "$@"; do
  [ -d "$dir" ] || die 1 "$(shown "$dir"): no such directory"
done
gnuplot=${GNUPLOT:-gnuplot}

# Checks one result file and appends its mean and SD rows (12 values each)
# to $tmp/rows; prints one line naming the file and the fault otherwise.
check() {
  [ -e "$1" ] || die 1 "$(shown "$1"): missing ($2)"
  { [ -f "$1" ] && [ -r "$1" ]; } || die 1 "$(shown "$1"): not a readable file"
  [ -s "$1" ] || die 1 "$(shown "$1"): empty"
  # shellcheck disable=SC2094 # reads $1, appends to $tmp/rows
  file=$(shown "$1") me=$me awk '
    function fail(msg) { printf "%s: %s: line %d: %s\n", ENVIRON["me"], ENVIRON["file"], FNR, msg > "/dev/stderr"; bad = 1; exit 1 }
    {
      sub(/\r$/, "")
      if (FNR > 103) fail("more than 103 lines")
      n = split($0, f, ",")
      if (FNR == 1) {
        if ($0 != ",1,2,3,4,5,6,7,8,9,10,11,12") fail("not a result file header")
        next
      }
      want = FNR <= 101 ? FNR - 1 : (FNR == 102 ? "mean" : "SD")
      if (f[1] != want "") {
        if (FNR <= 101 && (f[1] == "mean" || f[1] == "SD"))
          fail(f[1] " line after " (FNR - 2) " runs, expected 100")
        fail("expected \"" want ",...\", found \"" substr($0, 1, 20) "\"")
      }
      if (n != 14 || f[14] != "")
        fail("expected 14 comma-separated fields (label, 12 values, trailing comma), found " n)
      for (i = 2; i <= 13; i++)
        if (f[i] !~ /^-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/)
          fail("value " (i - 1) " is not a number: \"" f[i] "\"")
      if (FNR >= 102) {
        row = f[2]
        for (i = 3; i <= 13; i++) row = row " " f[i]
        rows[FNR] = row
      }
    }
    END {
      if (bad) exit 1
      if (FNR < 103) {
        printf "%s: %s: truncated: %d of 103 lines, %s\n", ENVIRON["me"], ENVIRON["file"], FNR,
          (FNR <= 101 ? "no mean and SD lines (the run did not finish)" : "no SD line") > "/dev/stderr"
        exit 1
      }
      print rows[102]; print rows[103]
    }' <"$1" >>"$tmp/rows" || exit 1
}

# The years of the first and the last record of run 1 ("1981–2010"), when
# the first integer of a record is a year; nothing otherwise. Reads no more
# than run 1, and no more than 32 MiB of it; compressed files through their
# tool, which gets the name as an argument.
period_of() {
  { [ -f "$1" ] && [ -r "$1" ]; } || return 0
  magic=$(od -An -tx1 -N6 <"$1" | tr -d ' \n')
  case $magic in
    1f8b*) unpack=gzip ;;
    28b52ffd*) unpack=zstd ;;
    fd377a585a00) unpack=xz ;;
    *) unpack= ;;
  esac
  if [ -n "$unpack" ] && ! command -v "$unpack" >/dev/null 2>&1; then
    printf '%s: %s: %s is not installed: the period is not read (see --period)\n' \
      "$me" "$(shown "$1")" "$unpack" >&2
    return 0
  fi
  if [ -n "$unpack" ]; then
    "$unpack" -dc -- "$1" 2>/dev/null | head -c 33554432
  else
    head -c 33554432 <"$1"
  fi | awk -v days="$days" '
    BEGIN { last_at = 15 * (days - 1) + 1 }
    {
      for (i = 1; i <= NF; i++) {
        if (++t == 1) first = $i
        else if (t == 2) month = $i
        else if (t == last_at) { last = $i; found = 1; exit }
      }
    }
    END {
      if (!found || first !~ /^\+?[0-9]+$/ || last !~ /^\+?[0-9]+$/ || month !~ /^\+?0*([1-9]|1[0-2])$/) exit
      f = first + 0; l = last + 0
      if (f < 1 || f > 9999 || l < f || l - f > 31) exit
      if (f == l) print f; else print f "\342\200\223" l
    }'
}

# The sets of a directory, one a line in $tmp/sets: label, count file, sum
# file, condition in words, the summed quantity, the set's key (the count
# file's name without the prefix), the primary variable's name, apart by the
# unit separator (the label is empty without a configuration, and an empty
# field must not vanish as it would between tabs). Sets data and prefix.
us=$(printf '\037')
tab=$(printf '\t')
load_sets() {
  dir=$1
  sets=$tmp/sets
  data=
  prefix=
  # From the configuration: the 23 tokens, the result names built as the
  # detector builds them (thresholds in its one-decimal text), the conditions
  # with the thresholds as written.
  from_config=0
  if [ -f "$dir/$config" ]; then
    if awk '
      function isnum(t) { return t ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
      function iscode(t) { return t ~ /^[-+]?[0-9]+$/ && t + 0 >= 0 && t + 0 <= 9 }
      function isop(t) { return t == "GT" || t == "LT" }
      # The detector s threshold text: 17 significant digits, then rounded
      # half away from zero to one decimal; the sign of a negative value stays.
      function fixed1(t,   v, neg, s, d, e, k, r, i, c) {
        v = t + 0
        neg = v < 0 || (v == 0 && t ~ /^-/)
        if (v < 0) v = -v
        if (v == 0) r = "0"
        else {
          s = sprintf("%.16e", v)
          d = substr(s, 1, 1) substr(s, 3, 16)
          e = substr(s, 20) + 0
          k = e + 2
          if (k <= 0) r = (k == 0 && substr(d, 1, 1) >= "5") ? "1" : "0"
          else if (k >= 17) { r = d; for (i = 17; i < k; i++) r = r "0" }
          else {
            r = substr(d, 1, k)
            if (substr(d, k + 1, 1) >= "5") {
              for (i = k; i >= 1; i--) {
                c = substr(r, i, 1)
                if (c != "9") { r = substr(r, 1, i - 1) (c + 1) substr(r, i + 1); break }
                r = substr(r, 1, i - 1) "0" substr(r, i + 1)
              }
              if (i == 0) r = "1" r
            }
          }
        }
        if (length(r) == 1) r = "0" r
        return (neg ? "-" : "") substr(r, 1, length(r) - 1) "." substr(r, length(r))
      }
      function word(op) { return op == "GT" ? " > " : " < " }
      { gsub(/\r/, " "); for (i = 1; i <= NF; i++) if (n < 23) tok[++n] = $i }
      END {
        if (n < 23) { print "holds " n " items, not 23"; exit 1 }
        split("RN Tmin Tmax VP RH WN SS diffradt dirradt PET", names, " ")
        for (s = 1; s <= 3; s++) {
          b = 3 + 7 * (s - 1)
          c1 = tok[b]; o1 = tok[b + 1]; t1 = tok[b + 2]; sw = tok[b + 3]
          c2 = tok[b + 4]; o2 = tok[b + 5]; t2 = tok[b + 6]
          if (!iscode(c1) || !isop(o1) || !isnum(t1) || (sw != "TRUE" && sw != "FALSE") ||
              !isop(o2) || !isnum(t2) || (sw == "TRUE" ? !iscode(c2) : c2 !~ /^[-+]?[0-9]+$/)) {
            print "set " s " is not one the detector reads"; exit 1
          }
          n1 = names[c1 + 1]
          head = tok[2] "_" n1 "_" o1 fixed1(t1)
          cond = n1 word(o1) t1
          tail = ""
          if (sw == "TRUE") {
            n2 = names[c2 + 1]
            tail = "_2nd_cond_" n2 "_" o2 fixed1(t2)
            cond = cond " and " n2 word(o2) t2
          }
          sum = o1 == "GT" ? "(" n1 " \342\210\222 " t1 ")" : "(" t1 " \342\210\222 " n1 ")"
          count = head "_count" tail "_results.csv"
          # Sets with the same conditions share their files: one row for both.
          if (count in row) { label[row[count]] = label[row[count]] " and " s; plural[row[count]] = 1; continue }
          row[count] = ++rows
          label[rows] = s
          line[rows] = count "\037" head "_sum" tail "_results.csv\037" cond "\037" sum "\037" \
            substr(count, length(tok[2]) + 2) "\037" n1
        }
        print tok[1] "\037" tok[2]
        for (r = 1; r <= rows; r++) print (plural[r] ? "sets " : "set ") label[r] "\037" line[r]
      }' <"$dir/$config" >"$tmp/config" 2>/dev/null; then
      from_config=1
    else
      printf '%s: %s %s; the sets are taken from the result file names\n' \
        "$me" "$(shown "$dir/$config" 100)" "$(shown "$(cat "$tmp/config")" 170)" >&2
    fi
  fi

  if [ "$from_config" -eq 1 ]; then
    IFS=$us read -r data prefix <"$tmp/config"
    tail -n +2 "$tmp/config" >"$sets"
    return 0
  fi
  # From the names: P_N1_O1T1_count_results.csv or
  # P_N1_O1T1_count_2nd_cond_N2_O2T2_results.csv (and the same with _sum_).
  set_re='^(.+)_([A-Za-z]+)_([GL]T)([^_]+)_(count|sum)_(2nd_cond_([A-Za-z]+)_([GL]T)([^_]+)_)?results\.csv$'
  name_part() { printf '%s\n' "$1" | sed -n -E "s/$set_re/$2/p"; }
  # A sum file whose count file is gone is as incomplete as the reverse.
  for s in "$dir"/*_sum*_results.csv; do
    [ -e "$s" ] || continue
    base=${s##*/}
    [ "$(name_part "$base" '\5')" = sum ] || continue
    c=$(name_part "$base" '\1_\2_\3\4_count_\6results.csv')
    [ -e "$dir/$c" ] || die 1 "$(shown "$dir/$c" 130): missing (needed with $(shown "$base" 130))"
  done
  : >"$sets"
  prefixes=
  for c in "$dir"/*_count*_results.csv; do
    [ -e "$c" ] || continue
    base=${c##*/}
    if [ "$(name_part "$base" '\5')" != count ]; then
      printf '%s: skipping %s: not a result file name\n' "$me" "$(shown "$c")" >&2
      continue
    fi
    p=$(name_part "$base" '\1')
    case " $prefixes, " in *" $p, "*) ;; *) prefixes=${prefixes:+"$prefixes, "}$p ;; esac
    name_part "$base" '\2\t\3\t\4\t\7\t\8\t\9' | {
      IFS=$tab read -r n1 o1 t1 n2 o2 t2
      word() { if [ "$1" = GT ]; then echo '>'; else echo '<'; fi; }
      cond="$n1 $(word "$o1") $t1"
      [ -z "$n2" ] || cond="$cond and $n2 $(word "$o2") $t2"
      if [ "$o1" = GT ]; then sum="($n1 − $t1)"; else sum="($t1 − $n1)"; fi
      printf "$us%s$us%s$us%s$us%s$us%s$us%s\\n" "$base" "$(name_part "$base" '\1_\2_\3\4_sum_\6results.csv')" \
        "$cond" "$sum" "$(name_part "$base" '\2_\3\4_count_\6results.csv')" "$n1"
    } >>"$sets"
  done
  [ -s "$sets" ] || die 1 "$(shown "$dir"): no result files (*_count*_results.csv)"
  prefix=$prefixes
}

# Each ensemble: its sets, its checked rows, its name and its period.
# $tmp/eK.rI.dat holds row I of ensemble K: month, count mean, count SD,
# sum mean, sum SD, divided by the years of a run for --per-year.
div=$([ "$per" = year ] && echo "$years" || echo 1)
k=0
for dir in "$@"; do
  k=$((k + 1))
  load_sets "$dir"
  mv "$tmp/sets" "$tmp/e$k.sets"
  i=0
  while IFS=$us read -r label count sum _ _ _ _; do
    i=$((i + 1))
    : >"$tmp/rows"
    if [ -n "$label" ]; then needed="$label of $config"; else needed="needed with $(clean "$count")"; fi
    check "$dir/$count" "$needed"
    check "$dir/$sum" "$needed"
    awk -v div="$div" '
         NR == 1 { split($0, cm) } NR == 2 { split($0, cs) }
         NR == 3 { split($0, sm) } NR == 4 { split($0, ss) }
         END { for (m = 1; m <= 12; m++) print m, cm[m] / div, cs[m] / div, sm[m] / div, ss[m] / div }' \
      "$tmp/rows" >"$tmp/e$k.r$i.dat"
  done <"$tmp/e$k.sets"
  if [ "$nlabels" -gt 0 ]; then
    sed -n "${k}p" "$tmp/labels" >"$tmp/e$k.label"
  else
    name=${dir%"${dir##*[!/]}"}
    name=${name##*/}
    case $name in
      '') name=/ ;;
      . | ..) name=$(cd -- "$dir" && pwd -P) && name=${name##*/} ;;
    esac
    clean "$name" >"$tmp/e$k.label"
    echo >>"$tmp/e$k.label"
  fi
  : >"$tmp/e$k.period"
  if [ "$period_given" -eq 0 ] && [ -n "$data" ]; then
    case $data in /*) path=$data ;; *) path=$dir/$data ;; esac
    period_of "$path" >"$tmp/e$k.period"
  fi
  printf '%s\n' "$(clean "$prefix")" "$(clean "$data")" >"$tmp/e$k.names"
done
nens=$k
nrows=$(wc -l <"$tmp/e1.sets")

# The ensembles must have the same sets, in the same order.
k=1
while [ "$k" -lt "$nens" ]; do
  k=$((k + 1))
  dir=$(eval "printf '%s' \"\${$k}\"")
  difference=$(awk -F "$us" '
    NR == FNR { key[FNR] = $6; cond[FNR] = $1 ": " $4; n = FNR; next }
    { m = FNR; if (FNR > n) { print "it has more sets than the first, " $1 ": " $4; done = 1; exit }
      if ($6 != key[FNR]) { print "row " FNR " is " $1 ": " $4 ", not " cond[FNR] " as in the first"; done = 1; exit } }
    END { if (!done && m < n) print "it has fewer sets than the first (" m " of " n ")" }' "$tmp/e1.sets" "$tmp/e$k.sets")
  [ -z "$difference" ] || die 1 "$(shown "$dir" 70): its sets differ from those of $(shown "$1" 70): $(shown "$difference" 120)"
done

command -v "$gnuplot" >/dev/null 2>&1 ||
  die 3 "gnuplot not found; install it (Debian/Ubuntu: apt-get install gnuplot-nox) or set GNUPLOT"

# The period: --period, or the one all ensembles share, named once in the
# heading; when they differ, each ensemble's own after its name.
if [ "$period_given" -eq 0 ]; then
  period=$(for f in "$tmp"/e*.period; do printf '%s\n' "$(cat "$f")"; done | sort -u)
  case $period in *"
"*) period= ;; esac
  if [ -z "$period" ]; then
    k=0
    while [ "$k" -lt "$nens" ]; do
      k=$((k + 1))
      p=$(cat "$tmp/e$k.period")
      [ -z "$p" ] || printf '%s (%s)\n' "$(cat "$tmp/e$k.label")" "$p" >"$tmp/e$k.label"
    done
  fi
fi

# Units: the defaults of the catalogue, less what --unit set.
unit_of() {
  code=$(code_of "$1")
  eval "given=\${unit_$code+x} u=\${unit_$code-}"
  [ -n "$given" ] || u=$(printf '%s\n' "$catalogue" | awk -v c="$code" '$1 == c { gsub(/_/, " ", $3); print $3 }')
  printf '%s' "$u"
}
sum_unit() {
  u=$(unit_of "$1")
  kind=$(printf '%s\n' "$catalogue" | awk -v w="$1" '$2 == w { print $4 }')
  if [ "$kind" = total ]; then printf '%s' "$u"; else printf '%s' "${u:+"$u "}days"; fi
}

if [ "$per" = year ]; then
  per_words="per month"
  what="Ensemble means of the 100 runs, monthly values of a mean year (each run's totals ÷ $years)"
else
  per_words="per month in $years years"
  what="Ensemble means of the 100 runs, monthly totals of a run of $years years"
fi
if [ "$nens" -eq 1 ]; then
  { read -r prefix; read -r data; } <"$tmp/e1.names"
  if [ -n "$data" ]; then heading="$prefix results of $data"; else heading="$prefix results in $(clean "$1")"; fi
else
  heading="Results of $nens ensembles"
fi
heading="$heading${period:+", $period"}"

# The look of ensemble K: colour, marker, dash. Black, blue and orange stay
# apart in greyscale and for the common colour blindnesses (the Okabe-Ito
# colours); markers and dashes tell them apart in any case.
look() {
  case $((($1 - 1) % 5)) in
    0) colour='#000000' pt=7 dt=1 ;;
    1) colour='#0072B2' pt=5 dt=2 ;;
    2) colour='#E69F00' pt=9 dt=4 ;;
    3) colour='#CC79A7' pt=13 dt=5 ;;
    4) colour='#009E73' pt=11 dt=3 ;;
  esac
}

# The legend's entries (gnuplot style, text), then their places: rows of
# at most the page's width, centred, from widths estimated at 4.7 pt a
# character of 8 pt text.
k=0
while [ "$k" -lt "$nens" ]; do
  k=$((k + 1))
  look "$k"
  if [ "$nens" -eq 1 ] && [ "$nlabels" -eq 0 ]; then name="ensemble mean of the 100 runs"; else name=$(cat "$tmp/e$k.label"); fi
  printf "linespoints lw 1.5 pt %s ps psz dt %s lc rgb '%s'$us%s\n" "$pt" "$dt" "$colour" "$name"
done >"$tmp/legend"
printf "filledcurves fc rgb '#000000'$us%s\n" "±1 SD across the 100 runs" >>"$tmp/legend"
LC_ALL=C awk -F "$us" -v us="$us" '
  { t = $2; gsub(/[\200-\277]/, "", t); w[NR] = 34 + 4.7 * length(t); line[NR] = $0 }
  END {
    row = 1; used = 0
    for (i = 1; i <= NR; i++) {
      if (used > 0 && used + w[i] > 510) { row++; used = 0 }
      r[i] = row; x[i] = used; used += w[i]; width[row] = used
    }
    for (i = 1; i <= NR; i++)
      printf "%.1f%s%d%s%s\n", (522 - width[r[i]]) / 2 + x[i] + 4, us, 28 + 11 * (r[i] - 1), us, line[i]
    print row > "/dev/stderr"
  }' <"$tmp/legend" >"$tmp/legend.at" 2>"$tmp/legend.rows"

# Geometry in points (1/72 in): 7.25 in wide, a heading and the legend on
# top, then a row per set: a band for its title and the panel letters, the
# two panels, and the month names.
W=522 top=$((38 + 11 * $(cat "$tmp/legend.rows"))) band=19 panel=120 months=20
rowh=$((band + panel + months))
# The height rounded up to 1/8 in, which the PDF's page holds exactly.
H=$(((top + rowh * nrows + 4 + 8) / 9 * 9))
font="'DejaVu Sans,8'"
case $format in
  png)
    "$gnuplot" -e 'set terminal pngcairo' </dev/null >/dev/null 2>&1 ||
      die 3 "gnuplot has no pngcairo terminal; draw an .svg or .pdf, or install gnuplot-nox"
    # 300 dots per inch; text, lines and markers scaled to match.
    term="pngcairo noenhanced font $font size $((W * 300 / 72)),$((H * 300 / 72)) fontscale 3.125 linewidth 4.1667 pointscale 4.1667" ;;
  svg) term="svg noenhanced font $font size $W,$H linewidth 1" ;;
  pdf) term="pdfcairo noenhanced font $font fontscale 0.75 linewidth 2 size $(awk -v w="$W" -v h="$H" 'BEGIN { printf "%.4fin,%.4fin", w / 72, h / 72 }')" ;;
esac

# A top of the axis just above the data, and a tic step giving 3 to 6 tics.
scale() {
  awk -v m="$1" -v s="$2" 'BEGIN { top = 0 }
    { if ($m + $s > top) top = $m + $s }
    END {
      if (top <= 0) top = 1; else top *= 1.04
      raw = top / 5; p = 1; while (p * 10 <= raw) p *= 10; while (p > raw) p /= 10
      step = raw <= p ? p : raw <= 2 * p ? 2 * p : raw <= 5 * p ? 5 * p : 10 * p
      printf "%.6g %.6g\n", top, step
    }' "$3"
}

{
  printf 'set terminal %s\n' "$term"
  printf 'cd %s\n' "$(gpstr "$tmp")"
  printf "set output 'plot.%s'\n" "$format"
  printf 'set encoding utf8\nW = %d.0\nH = %d.0\n' "$W" "$H"
  # Markers of the same size in points: the SVG terminal draws them smaller.
  if [ "$format" = svg ]; then echo 'psz = 0.75'; else echo 'psz = 0.6'; fi
  cat <<'EOF_GP'
sx(p) = p / W
sy(p) = 1 - p / H
set multiplot
set style line 100 lt 1 dt 1 lw 0.5 lc rgb '#d9d9d9'
set style fill transparent solid 0.22 noborder
set format y '%g'
# The heading and the one legend, on an empty plot across the top.
set lmargin at screen 0
set rmargin at screen 1
set tmargin at screen 1
set bmargin at screen sy(50)
unset border
unset tics
set xrange [0:1]
set yrange [0:1]
EOF_GP
  printf 'set label 1 %s at screen 0.5, screen sy(11) center font %s\n' "$(gpstr "$heading")" "'DejaVu Sans:Bold,9'"
  printf 'set label 2 %s at screen 0.5, screen sy(23) center\n' "$(gpstr "$what")"
  # The legend: one small key per entry, at the places laid out above.
  while IFS=$us read -r x y style text; do
    printf 'set key at screen sx(%s), screen sy(%s) left top reverse Left samplen 3 noenhanced\n' "$x" "$y"
    printf 'plot NaN notitle, keyentry with %s title %s\n' "$style" "$(gpstr "$text")"
    printf 'unset label 1\nunset label 2\n'
  done <"$tmp/legend.at"
  cat <<'EOF_GP'
unset label 1
unset label 2
unset key
set border 3 lw 0.8
set xtics ("J" 1, "F" 2, "M" 3, "A" 4, "M" 5, "J" 6, "J" 7, "A" 8, "S" 9, "O" 10, "N" 11, "D" 12) nomirror out scale 0.5
set ytics nomirror out scale 0.5
set grid ytics back ls 100
set xrange [0.5:12.5]
EOF_GP
  # Panels in reading order: per row the count (left), then the sum.
  letters=abcdefghijklmnopqrstuvwxyz
  i=0
  while [ "$i" -lt "$nrows" ]; do
    i=$((i + 1))
    IFS=$us read -r label _ _ cond summed _ var <<EOF_ROW
$(sed -n "${i}p" "$tmp/e1.sets")
EOF_ROW
    title="${label:+"$label: "}$cond"
    ptop=$((top + rowh * (i - 1) + band))
    for side in count sum; do
      if [ "$side" = count ]; then
        left=60 cols="2 3" ylabel1="count of days" ylabel2="days $per_words"
      else
        left=322 cols="4 5"
        ylabel1="sum of $summed" ylabel2="$(sum_unit "$var") $per_words"
      fi
      letter=$(printf '%s' "$letters" | cut -c "$((2 * i - $([ "$side" = count ] && echo 1 || echo 0)))")
      cat "$tmp"/e*.r"$i".dat >"$tmp/all.dat"
      m=${cols% *} s=${cols#* }
      read -r ytop ystep <<EOF_SCALE
$(scale "$m" "$s" "$tmp/all.dat")
EOF_SCALE
      printf 'set lmargin at screen sx(%d)\nset rmargin at screen sx(%d)\n' "$left" "$((left + 194))"
      printf 'set tmargin at screen sy(%d)\nset bmargin at screen sy(%d)\n' "$ptop" "$((ptop + panel))"
      printf 'set yrange [0:%s]\nset ytics 0, %s\n' "$ytop" "$ystep"
      # The axis title in two lines at a fixed place, clear of tic labels
      # up to five characters wide.
      printf 'set label 4 %s at screen sx(%d), screen sy(%d) center rotate by 90\n' \
        "$(gpstr "$ylabel1")" "$((left - 51))" "$((ptop + panel / 2))"
      printf 'set label 5 %s at screen sx(%d), screen sy(%d) center rotate by 90\n' \
        "$(gpstr "$ylabel2")" "$((left - 41))" "$((ptop + panel / 2))"
      printf "set label 2 '(%s)' at screen sx(%d), screen sy(%d) left font 'DejaVu Sans:Bold,9'\n" "$letter" "$((left - 58))" "$((ptop - 8))"
      # The row's title runs from the left panel's letter to the right's:
      # in 7 pt when 8 pt would not fit (about 48 characters).
      if [ "$side" = count ]; then
        size=$(printf '%s' "$title" | LC_ALL=C awk '{ gsub(/[\200-\277]/, ""); n += length($0) } END { print (n * 4.6 > 226 ? 7 : 8) }')
        printf 'set label 3 %s at screen sx(%d), screen sy(%d) left font %s\n' \
          "$(gpstr "$title")" "$((left - 34))" "$((ptop - 8))" "',$size'"
      fi
      plot=
      k=0
      while [ "$k" -lt "$nens" ]; do
        k=$((k + 1))
        look "$k"
        plot="$plot 'e$k.r$i.dat' using 1:(\$$m - \$$s > 0 ? \$$m - \$$s : 0):(\$$m + \$$s) with filledcurves fc rgb '$colour' notitle,"
      done
      k=0
      while [ "$k" -lt "$nens" ]; do
        k=$((k + 1))
        look "$k"
        plot="$plot 'e$k.r$i.dat' using 1:$m with linespoints lw 1.5 pt $pt ps psz dt $dt lc rgb '$colour' notitle,"
      done
      printf 'plot%s\n' "${plot%,}"
      printf 'unset label 2\nunset label 3\nunset label 4\nunset label 5\n'
    done
  done
  printf 'unset multiplot\nset output\n'
} >"$tmp/plot.gp"

if ! "$gnuplot" <"$tmp/plot.gp" >"$tmp/gnuplot.log" 2>&1 || [ ! -s "$tmp/plot.$format" ]; then
  die 3 "gnuplot failed: $(grep -v '^[[:space:]]*$' "$tmp/gnuplot.log" | tail -n 1)"
fi
# The SVG's size in inches, its drawing in points; its bold text as a
# weight, and a sans-serif fallback, as the cairo terminals draw them.
# (Text from names is on <text> lines, which stay as they are.)
if [ "$format" = svg ]; then
  sed -e "1,/viewBox/s/^ width=\"[0-9.]*\" height=\"[0-9.]*\"\$/ width=\"$(awk -v w="$W" -v h="$H" 'BEGIN { printf "%.4fin\" height=\"%.4fin", w / 72, h / 72 }')\"/" \
    -e '/^[[:space:]]*<text>/!s/font-family="DejaVu Sans:Bold"/font-family="DejaVu Sans, sans-serif" font-weight="bold"/g' \
    -e '/^[[:space:]]*<text>/!s/font-family="DejaVu Sans"/font-family="DejaVu Sans, sans-serif"/g' \
    "$tmp/plot.svg" >"$tmp/plot.svg.in" && mv "$tmp/plot.svg.in" "$tmp/plot.svg"
fi
cp "$tmp/plot.$format" "$out" 2>/dev/null || die 3 "$(clean "$out"): cannot write the picture"
printf '%s\n' "$out"
