#!/usr/bin/env bash
# Local-search benchmark: flips per second of "-localSearch" with each
# strategy and of "-hybridSolver" with two strategies, on
# instances that are not solved within the limit, each figure beside its
# target (see bench.py).  The instances are in this folder and in the test
# fixtures.
#
#   bench/localsearch/run.sh BUILD_DIR
#   BASE=/path/to/other/vantor bench/localsearch/run.sh BUILD_DIR   # side by side
#   LIMIT=2 REPEAT=3 ONLY=rb-n40 ...                                # run length, runs, filter
#   BASE=... WRITE_REFERENCE="main at abc123, 2 cores" ...          # keep BASE's figures as
#                                                                   # the reference of later runs
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
args=("$build/vantor" "$here/instances" "$here/../../tests/fixtures/instances/rb"
      "$here/../../tests/fixtures/instances/nary")
[ -n "${BASE:-}" ] && args+=(--base "$BASE")
[ -n "${BASE:-}" ] && [ -n "${WRITE_REFERENCE:-}" ] && args+=(--write-reference "$WRITE_REFERENCE")
exec /usr/bin/env python3 "$here/bench.py" "${args[@]}"
