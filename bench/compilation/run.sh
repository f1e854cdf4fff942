#!/usr/bin/env bash
# Counting benchmark: "-cn2mddg" (default options: centrality heuristic) on
# counting instances shipped beside this script (instances/) and on random
# colouring instances made by gen_coloring.py; for each, the model count,
# the median processor time of RUNS runs, decision nodes, conjunction
# nodes, cache hits and peak memory.
#
# Beside it, the same runs of an earlier build (BASE), alternated with ours
# so that both see the same machine load: its median time, the speed-up,
# and whether both printed the same count, "d" lines and node statistics.
# The last line gives the speed-up beside its target.  Then, when MiniZinc
# and Gecode are installed and a converter to MiniZinc is at hand
# (XCSP2MZN), the time Gecode takes to enumerate every solution (flattened
# once, then fzn-gecode -a) and the ratio Gecode / ours.
#
#   bench/compilation/run.sh BUILD_DIR
# RUNS (default 3) runs per instance and program.  LIMIT (seconds per run,
# default 60) bounds each run; a run past it shows as ">LIMIT".  BASE is
# the earlier program; unset, the commit BASE_REF (default: the one before
# the centrality graph was kept across nodes) is built once into
# BUILD_DIR/bench-base-compile; BASE=none leaves the comparison out.
set -u
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
vantor=$build/vantor
limit=${LIMIT:-60}
runs=${RUNS:-3}
conv=${XCSP2MZN:-}
gecode=$(command -v fzn-gecode || true)
mzn=$(command -v minizinc || true)
py=$(command -v /usr/bin/python3 || command -v python3)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The earlier program.
base=${BASE:-}
if [ -z "$base" ]; then
  ref=${BASE_REF:-d28a37bbc7d8ba81f1c267b1a55252d405737520}
  bdir=$build/bench-base-compile
  base=$bdir/build/vantor
  if [ ! -x "$base" ]; then
    top=$(git -C "$here" rev-parse --show-toplevel 2>/dev/null || true)
    if [ -n "$top" ] && git -C "$top" cat-file -e "$ref^{commit}" 2>/dev/null; then
      echo "building the earlier program ($ref) into $bdir ..."
      launcher=()
      command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
      rm -rf "$bdir/src" && mkdir -p "$bdir/src" &&
        git -C "$top" archive "$ref" | tar -x -C "$bdir/src" &&
        cmake -S "$bdir/src" -B "$bdir/build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >"$tmp/log" 2>&1 &&
        cmake --build "$bdir/build" -j "${JOBS:-2}" --target vantor >>"$tmp/log" 2>&1 ||
        { echo "could not build the earlier program:"; tail -5 "$tmp/log"; }
    else
      echo "commit $ref not found: no comparison (set BASE to an earlier vantor)"
    fi
  fi
fi
[ "$base" != none ] && [ -x "$base" ] || base=""

for p in "40 80 4 1" "34 68 4 2"; do
  set -- $p
  "$py" "$here/gen_coloring.py" "$@" >"$tmp/col-rand-$1-$2-k$3-s$4.xml"
done
list=(
  "$here"/instances/queens-{8,10,11,12}-int.xml "$here"/instances/queens-10-alldiff.xml
  "$here"/instances/col-myciel3-k4-int.xml "$here"/instances/col-myciel3-k5-ext.xml
  "$here"/instances/col-queen5_5-k6-ext.xml
  "$here"/instances/nary-{mix-s1-planted,mix-s6,sup-s4}.xml
  "$here"/instances/element-v8-c8-s2.xml "$here"/instances/wsum-v8-c12-s{1,3}.xml
  "$here"/instances/wsum-v12-c18-s4.xml
  "$here/../../tests/fixtures/compilation/pairs30-ne.xml"
  "$tmp"/col-rand-40-80-k4-s1.xml "$tmp"/col-rand-34-68-k4-s2.xml
)

# One run: processor time (user + system, read to the microsecond by
# cputime.py) in $tmp/t.$2, peak memory in KB (GNU time) in $tmp/m.$2, and
# what must not change (count, "d" lines, statistics) in $tmp/k.$2.
one() {
  "$py" "$here/cputime.py" "$tmp/time" /usr/bin/time -f "%M" -o "$tmp/mem" \
    timeout -s INT "$limit" "$1" -cn2mddg <"$3" >"$tmp/out" 2>"$tmp/err"
  local u s m
  read -r u s <"$tmp/time"
  m=$(tail -n 1 "$tmp/mem")
  if grep -q "^s " "$tmp/out"; then
    awk -v u="$u" -v s="$s" 'BEGIN {printf "%.3f\n", u + s}' >>"$tmp/t.$2"
  else
    echo "inf" >>"$tmp/t.$2"
  fi
  echo "$m" >"$tmp/m.$2"
  { grep -E "^(s|d) " "$tmp/out"; grep -E "^c Number of " "$tmp/err"; } >"$tmp/k.$2"
}
median() { sort -g "$1" | awk '{a[NR] = $1} END {m = a[int((NR + 1) / 2)]; if (m == "inf") print "-"; else print m}'; }
stat() { awk -v k="$1" 'index($0, k) == 1 {print substr($0, length(k) + 1)}' "$tmp/k.new"; }

echo "runs per instance: $runs (medians), load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-26s %34s %8s %7s %6s %8s %7s | %8s %7s %5s | %9s %6s\n" instance count "time(s)" OR AND \
  "pos hits" "mem(MB)" "base(s)" speedup same "gecode(s)" ratio
summary=""
for f in "${list[@]}"; do
  name=$(basename "$f" .xml)
  [ -f "$f" ] || { printf "%-26s missing\n" "$name"; continue; }
  rm -f "$tmp"/t.*
  for ((r = 0; r < runs; r++)); do
    [ -n "$base" ] && one "$base" base "$f"
    one "$vantor" new "$f"
  done
  t=$(median "$tmp/t.new")
  count=$(awk '/^s /{print $2}' "$tmp/k.new")
  [ -n "$count" ] || { count="-"; t=">$limit"; }
  orn=$(stat "c Number of OR nodes: ")
  andn=$(stat "c Number of decomposable AND nodes: ")
  hits=$(stat "c Number of positive hits: ")
  mb=$(awk -v k="$(cat "$tmp/m.new")" 'BEGIN {printf "%.1f", k / 1024}')

  bt=-; speed=-; same=-
  if [ -n "$base" ]; then
    bt=$(median "$tmp/t.base")
    cmp -s "$tmp/k.base" "$tmp/k.new" && same=yes || same=NO
    speed=$(awk -v a="$bt" -v b="$t" 'BEGIN {if (a + 0 > 0 && b + 0 > 0) printf "%.2fx", a / b; else print "-"}')
    # Below a tenth of a second the figure is mostly start-up and noise.
    if awk -v a="$bt" 'BEGIN {exit !(a + 0 >= 0.1)}'; then summary="$summary $name $speed,"; fi
  fi

  gt=-; ratio=-
  if [ -n "$gecode" ] && [ -n "$mzn" ] && [ -f "$conv" ] && "$py" "$conv" "$f" >"$tmp/m.mzn" 2>/dev/null &&
     "$mzn" -c --solver gecode "$tmp/m.mzn" -o "$tmp/m.fzn" --ozn "$tmp/m.ozn" >/dev/null 2>&1; then
    # Every solution is printed (that is the enumeration); only the
    # statistics are kept.
    /usr/bin/time -f "%U %S" -o "$tmp/gtime" timeout -s KILL "$limit" "$gecode" -a -s "$tmp/m.fzn" 2>/dev/null |
      grep -a "solutions=" >"$tmp/gstat"
    if grep -q "solutions=" "$tmp/gstat" && [ -s "$tmp/gtime" ] && ! grep -q "signal" "$tmp/gtime"; then
      read -r gu gs <"$tmp/gtime"
      gt=$(awk -v u="$gu" -v s="$gs" 'BEGIN {printf "%.2f", u + s}')
      ratio=$(awk -v a="$t" -v b="$gt" 'BEGIN {if (a + 0 > 0) printf "%.1f", b / a; else print "-"}')
    else
      gt=">$limit"
    fi
  fi
  printf "%-26s %34s %8s %7s %6s %8s %7s | %8s %7s %5s | %9s %6s\n" "$name" "$count" "$t" "${orn:--}" \
    "${andn:--}" "${hits:--}" "$mb" "$bt" "$speed" "$same" "$gt" "$ratio"
done
if [ -n "$base" ]; then
  echo "speed-up of -cn2mddg with the default heuristic (instances of 0.1 s or more):${summary%,}; target >= 1.4x"
fi
