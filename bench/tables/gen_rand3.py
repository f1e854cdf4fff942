#!/usr/bin/env python3
"""Writes a random ternary support-table instance in XCSP 2.1 to standard
output, in the manner of the rand-3-N-D-C-T class: N variables over 0..D-1,
C constraints on distinct random triples of variables, each with its own
relation of T distinct random tuples out of D^3 (T = 2944 of 8000 for the
near-threshold default).  The same seed gives the same file.

  gen_rand3.py [--vars N] [--dom D] [--cons C] [--tuples T] --seed S
"""
import argparse
import random
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vars", type=int, default=20)
    ap.add_argument("--dom", type=int, default=20)
    ap.add_argument("--cons", type=int, default=60)
    ap.add_argument("--tuples", type=int, default=2944)
    ap.add_argument("--seed", type=int, required=True)
    a = ap.parse_args()
    n, d, c, t = a.vars, a.dom, a.cons, a.tuples
    if t > d ** 3 or c > n * (n - 1) * (n - 2) // 6:
        sys.exit("too many tuples or constraints")
    rng = random.Random(a.seed)
    scopes = set()
    while len(scopes) < c:
        scopes.add(tuple(sorted(rng.sample(range(n), 3))))
    scopes = sorted(scopes, key=lambda s: rng.random())
    w = sys.stdout.write
    w('<?xml version="1.0" encoding="UTF-8"?>\n<instance>\n')
    w('<presentation name="rand-3-%d-%d-%d-%d-s%d" maxConstraintArity="3" format="XCSP 2.1"/>\n'
      % (n, d, c, t, a.seed))
    w('<domains nbDomains="1">\n<domain name="D0" nbValues="%d">0..%d</domain>\n</domains>\n' % (d, d - 1))
    w('<variables nbVariables="%d">\n' % n)
    for v in range(n):
        w('<variable name="V%d" domain="D0"/>\n' % v)
    w('</variables>\n<relations nbRelations="%d">\n' % c)
    for r in range(c):
        codes = sorted(rng.sample(range(d ** 3), t))
        tuples = ("%d %d %d" % (x // (d * d), x // d % d, x % d) for x in codes)
        w('<relation name="R%d" arity="3" nbTuples="%d" semantics="supports">%s</relation>\n'
          % (r, t, "|".join(tuples)))
    w('</relations>\n<constraints nbConstraints="%d">\n' % c)
    for r, s in enumerate(scopes):
        w('<constraint name="C%d" arity="3" scope="V%d V%d V%d" reference="R%d"/>\n' % (r, s[0], s[1], s[2], r))
    w('</constraints>\n</instance>\n')


if __name__ == "__main__":
    main()
