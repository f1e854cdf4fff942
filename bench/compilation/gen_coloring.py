#!/usr/bin/env python3
"""Writes a random graph-colouring instance (XCSP 2.1, one "different
colours" conflicts relation) to standard output: N vertices, M distinct
random edges, K colours, from SEED.  Deterministic for given arguments.

  gen_coloring.py N M K SEED
"""
import random
import sys


def main():
    n, m, k, seed = (int(a) for a in sys.argv[1:5])
    rng = random.Random(seed)
    edges = set()
    while len(edges) < m:
        a, b = rng.randrange(n), rng.randrange(n)
        if a != b:
            edges.add((min(a, b), max(a, b)))
    edges = sorted(edges)
    o = sys.stdout
    o.write('<?xml version="1.0" encoding="UTF-8"?>\n<instance>\n')
    o.write('<presentation name="col-rand-%d-%d-k%d-s%d" maxConstraintArity="2" format="XCSP 2.1"/>\n'
            % (n, m, k, seed))
    o.write('<domains nbDomains="1">\n<domain name="D0" nbValues="%d">0..%d</domain>\n</domains>\n'
            % (k, k - 1))
    o.write('<variables nbVariables="%d">\n' % n)
    for i in range(n):
        o.write('<variable name="V%d" domain="D0"/>\n' % i)
    o.write('</variables>\n<relations nbRelations="1">\n')
    o.write('<relation name="RNE" arity="2" nbTuples="%d" semantics="conflicts">%s</relation>\n'
            % (k, "|".join("%d %d" % (v, v) for v in range(k))))
    o.write('</relations>\n<constraints nbConstraints="%d">\n' % len(edges))
    for i, (a, b) in enumerate(edges):
        o.write('<constraint name="C%d" arity="2" scope="V%d V%d" reference="RNE"/>\n' % (i, a, b))
    o.write('</constraints>\n</instance>\n')


if __name__ == "__main__":
    main()
