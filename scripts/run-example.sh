#!/usr/bin/env bash
# Runs the solver on one example and reports its exit status in words.
set -u
prog=$1
example=$2
echo "\$ $prog -complete < $example"
"$prog" -complete < "$example"
st=$?
case $st in
  10) echo "(exit status 10: satisfiable)" ;;
  20) echo "(exit status 20: unsatisfiable)" ;;
  30) echo "(exit status 30: unknown)" ;;
  *) echo "(exit status $st: error)"; exit 1 ;;
esac
