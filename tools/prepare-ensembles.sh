#!/bin/sh
# Prepares one working directory per ensemble for threshold-detector.
#   td-prepare-ensembles [-o OUTDIR] [-x DETECTOR] TEMPLATE LIST
#   (tools/prepare-ensembles.sh in the source tree)
# LIST names the data files, one a line (blank lines and lines starting with
# # are skipped; relative names are taken from the current directory).
# For each data file D.ext it makes OUTDIR/D (default OUTDIR: .) holding a
# symbolic link D.ext to the data file and TAV_WG_dly_TD_ini.txt: the
# TEMPLATE configuration with its first token, the data file name, replaced
# by D.ext. A compressed data file D.ext.gz, D.ext.zst or D.ext.xz gives the
# directory D too, and is linked under its own name. The directories made
# are printed, one a line, ready for td-run-ensembles, td-submit-slurm or
# GNU parallel with td-run-one.
# Everything is checked before anything is made: the detector (-x DETECTOR,
# default $TD_DETECTOR, else threshold-detector from PATH) reads the
# template in a scratch directory and must accept it; each data file must
# exist and be a file; names must hold no white space; no directory name
# may be ., .. or start with -; and no two data files may give the same
# directory (both are named); a data file may not take the name of the
# configuration, threshold-detector.log or threshold-detector.run. An
# existing directory is reused: its configuration and link are replaced,
# nothing else is touched.
# Exit status: 0 prepared, 1 a data file or the template is unusable, 2 usage
# or the detector not found.
set -eu
me=td-prepare-ensembles
config=TAV_WG_dly_TD_ini.txt

# enter DIR: cd into DIR, a relative name always from here: "cd -- -" would
# go to $OLDPWD, and CDPATH could send a bare name elsewhere.
enter() { case $1 in /*) cd -- "$1" || return ;; *) cd -- "./$1" || return ;; esac; }

die() { status=$1; shift; printf '%s: %s\n' "$me" "$*" >&2; exit "$status"; }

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
usage() { die 2 "usage: ${0##*/} [-o OUTDIR] [-x DETECTOR] TEMPLATE LIST"; }

out=.
detector=${TD_DETECTOR:-threshold-detector}
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) sed -n '2,/^set -eu$/s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -o) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    -x) [ $# -ge 2 ] || usage; detector=$2; shift 2 ;;
    --) shift; break ;;
    -?*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] && [ -n "$out" ] || usage
template=$1 list=$2

[ -f "$template" ] && [ -r "$template" ] || die 1 "$(shown "$template"): cannot read the template"
[ -r "$list" ] || die 1 "$(shown "$list"): cannot read the list"
case $detector in
  */*) [ -x "$detector" ] && [ -f "$detector" ] || die 2 "$(shown "$detector"): not an executable file" ;;
  *) detector=$(command -v -- "$detector" 2>/dev/null) ||
       die 2 "$(shown "$detector" 150): not found in PATH (add the bin directory of the installation to PATH, or give -x PROGRAM)" ;;
esac

tmp=$(mktemp -d "${TMPDIR:-/tmp}/$me.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 130' INT TERM

# configure TEMPLATE NAME: the template with its first token replaced by
# NAME, the rest kept as it is.
configure() {
  TD_DATA_NAME=$2 awk '
    !done && match($0, /[^[:space:]]+/) {
      $0 = substr($0, 1, RSTART - 1) ENVIRON["TD_DATA_NAME"] substr($0, RSTART + RLENGTH)
      done = 1
    }
    { print }' <"$1"
}

# refused STATUS: the detector's messages on the template, and the end.
refused() {
  printf '%s: %s: the detector refuses this template (status %s):\n' "$me" "$(shown "$template")" "$1" >&2
  grep -v '^Runnning threshold detector' "$tmp/check.log" | while IFS= read -r l; do
    printf '  %s\n' "$(shown "$l" 298)"
  done >&2
  first=$(head -c 8192 -- "$template" | awk 'NF { print $1; exit }')
  case $first in
    '#'*) printf '%s: %s: the detector reads no comments: "%s" is taken for the data file name and every token after it shifts\n' \
            "$me" "$(shown "$template" 80)" "$(shown "$first" 40)" >&2 ;;
  esac
  die 1 "nothing prepared"
}

mkdir "$tmp/check"
: >"$tmp/check/ensemble.txt"
# A configuration is a few hundred bytes. A large template is first read by
# the detector as it stands, in bounded memory: awk would hold a template
# that is one endless word whole.
if [ "$(wc -c <"$template")" -gt 65536 ]; then
  cp -- "$template" "$tmp/check/$config"
  status=0
  (enter "$tmp/check" && "$detector" >"$tmp/check.log" 2>&1 </dev/null) || status=$?
  [ "$status" -ne 2 ] || refused 2
  rm -f -- "$tmp/check"/*
  : >"$tmp/check/ensemble.txt"
fi
# The first token of the template is the data file name; without one there
# is nothing to replace.
awk 'NF { found = 1; exit } END { exit !found }' <"$template" ||
  die 1 "$(shown "$template"): the template holds no tokens"
# The template as the detector reads it: in a scratch directory, with an
# empty data file, a good configuration ends with the data fault (3), found
# after the configuration and the result names are checked.
configure "$template" ensemble.txt >"$tmp/check/$config"
status=0
(enter "$tmp/check" && "$detector" >"$tmp/check.log" 2>&1 </dev/null) || status=$?
[ "$status" -eq 3 ] || refused "$status"

# Pass 1: check every entry and write "directory<TAB>link<TAB>target" lines.
plan=$tmp/plan
: >"$plan"
lineno=0
bad=0
# The list's name as the messages below show it.
list80=$(shown "$list" 80) list50=$(shown "$list" 50)
while IFS= read -r entry || [ -n "$entry" ]; do
  lineno=$((lineno + 1))
  entry=$(printf '%s' "$entry" | tr -d '\r' | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')
  case $entry in ''|'#'*) continue ;; esac
  case $entry in
    *[[:space:]]*)
      printf '%s: %s line %d: "%s" holds white space\n' "$me" "$list80" "$lineno" "$(shown "$entry" 150)" >&2
      bad=1; continue ;;
  esac
  if [ ! -f "$entry" ]; then
    printf '%s: %s line %d: %s: no such data file\n' "$me" "$list80" "$lineno" "$(shown "$entry" 150)" >&2
    bad=1; continue
  fi
  base=${entry##*/}
  stem=$base
  case $stem in *.gz|*.zst|*.xz) stem=${stem%.*} ;; esac
  case $stem in ?*.*) stem=${stem%.*} ;; esac
  case $stem in
    .|..|-*)
      printf '%s: %s line %d: %s would give the directory "%s": not ., .. or a name starting with -\n' \
        "$me" "$list50" "$lineno" "$(shown "$entry" 90)" "$(shown "$stem" 40)" >&2
      bad=1; continue ;;
  esac
  # The link must not stand where the run writes: the configuration, the
  # log and the run record (a link there would lead the write to the data).
  case $base in
    "$config"|threshold-detector.log|threshold-detector.run|threshold-detector.run.new)
      printf '%s: %s line %d: a data file may not be called %s\n' "$me" "$list80" "$lineno" "$(shown "$base" 150)" >&2
      bad=1; continue ;;
  esac
  dirpart=$(dirname -- "$entry")
  target=$(enter "$dirpart" && pwd -P)/$base
  printf '%s\t%s\t%s\t%s\n' "$stem" "$base" "$target" "$entry" >>"$plan"
done <"$list"

# Two data files that would share a directory: both are named.
tab=$(printf '\t')
awk -F '\t' '$1 in first { print first[$1] "\t" $4 "\t" $1 } { first[$1] = $4 }' "$plan" >"$tmp/clashes"
while IFS=$tab read -r a b stem; do
  printf '%s: %s and %s give the same directory %s\n' "$me" "$(shown "$a" 80)" "$(shown "$b" 80)" \
    "$(shown "$out/$stem" 80)" >&2
  bad=1
done <"$tmp/clashes"
[ "$bad" -eq 0 ] || die 1 "nothing prepared"
[ -s "$plan" ] || die 1 "$(shown "$list"): no data files listed"

# Pass 2: make the directories.
mkdir -p -- "$out"
while IFS=$tab read -r stem base target _; do
  dir=$out/$stem
  mkdir -p -- "$dir"
  if [ -e "$dir/$base" ] && [ ! -L "$dir/$base" ]; then
    die 1 "$(shown "$dir/$base"): exists and is not a link; nothing more prepared"
  fi
  rm -f -- "$dir/$base"
  ln -s -- "$target" "$dir/$base"
  configure "$template" "$base" >"$dir/$config.new"
  mv -f -- "$dir/$config.new" "$dir/$config"
  printf '%s\n' "$dir"
done <"$plan"
