#!/usr/bin/env bash
# Reader throughput: a ~50 MB XCSP 2.1 extension instance and an XCSP3 one
# of as many tuples (generated under /tmp, never kept), each read by its
# reader alone (bench_reader: callbacks that do nothing) and by libxml2's own
# streaming pass (xmllint --stream --huge --noout), side by side.  Prints the
# median of several runs of each and their ratios.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs="${RUNS:-5}"
bin="$build/bench/bench_reader"
[ -x "$bin" ] || bin=$(find "$build" -name bench_reader -type f -perm -u+x | head -1)
[ -x "$bin" ] || { echo "bench_reader not built in $build"; exit 1; }
command -v xmllint > /dev/null || { echo "xmllint missing (package libxml2-utils)"; exit 1; }

dir=$(mktemp -d /tmp/vantor-bench-reader.XXXXXX)
trap 'rm -rf "$dir"' EXIT
file="$dir/extension.xml"
file3="$dir/extension3.xml"
tuples="${TUPLES:-4800000}"
python3 "$here/gen_extension.py" --tuples "$tuples" --arity 3 > "$file"
python3 "$here/../../tests/e2e/xcsp3_twin_gen.py" --big "$tuples" > "$file3"
echo "XCSP 2.1 instance: $(du -m "$file" | cut -f1) MB, $(grep -o 'nbTuples="[0-9]*"' "$file")"
echo "XCSP3 instance: $(du -m "$file3" | cut -f1) MB, $tuples tuples"

python3 - "$runs" "$bin" "$file" "$file3" <<'PY'
import statistics, subprocess, sys, time
runs, reader, path, path3 = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
xmllint = ["xmllint", "--stream", "--huge", "--noout"]
cmds = {"reader": [reader, path], "xmllint": xmllint + [path],
        "reader3": [reader, "--xcsp3", path3], "xmllint3": xmllint + [path3]}
times = {k: [] for k in cmds}
for _ in range(runs):
    for name, cmd in cmds.items():
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - t)
med = {k: statistics.median(v) for k, v in times.items()}
for k in cmds:
    print("%-8s %s  median %.3f s" % (k, " ".join("%.3f" % x for x in times[k]), med[k]))
print("ratio reader / xmllint (XCSP 2.1): %.2f (target at most 1.50)" % (med["reader"] / med["xmllint"]))
print("ratio reader3 / xmllint (XCSP3): %.2f (target at most 1.50)" % (med["reader3"] / med["xmllint3"]))
PY
