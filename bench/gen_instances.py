#!/usr/bin/env python3
"""Writes the benchmark instances (XCSP 2.1) into a folder, so that the
benchmarks run on any clone without an instance collection of their own.

    bench/gen_instances.py OUT_DIR

Every family is deterministic (one seeded generator per file), so a run on
another machine measures the same instances.  The names say the model and
its parameters; the files are written under OUT_DIR/<family>/:

  queens/    n-queens, binary predicates (int) or one allDifferent (alldiff)
  rb/        Model RB (alpha 0.8, r = 0.8 / ln(4/3)), one conflicts relation
             per constraint; frb-: a hidden solution is never forbidden
  coloring/  k-colouring of Mycielski, queen, G(n, p) and planted
             k-colourable graphs; int (ne predicate) and ext (one shared
             conflicts relation)
  nary/      random n-ary extension constraints over small domains with
             negative and non-contiguous values (sup, con, mix)
  globals/   magic squares, weightedSum systems and element constraints
  randb/     random binary CSPs (n variables, d values, m constraints,
             t forbidden pairs each)
"""
import itertools
import math
import os
import random
import sys


def header(name, arity):
    return ['<?xml version="1.0" encoding="UTF-8"?>', "<instance>",
            '<presentation name="%s" maxConstraintArity="%d" format="XCSP 2.1"/>' % (name, arity)]


def domains(doms):
    """doms: list of (name, values)."""
    out = ['<domains nbDomains="%d">' % len(doms)]
    for name, vals in doms:
        vals = sorted(vals)
        if vals == list(range(vals[0], vals[-1] + 1)):
            text = "%d..%d" % (vals[0], vals[-1])
        else:
            text = " ".join(map(str, vals))
        out.append('<domain name="%s" nbValues="%d">%s</domain>' % (name, len(vals), text))
    return out + ["</domains>"]


def variables(vs):
    """vs: list of (name, domain name)."""
    return (['<variables nbVariables="%d">' % len(vs)] +
            ['<variable name="%s" domain="%s"/>' % v for v in vs] + ["</variables>"])


def relations(rels):
    """rels: list of (name, arity, semantics, tuples)."""
    out = ['<relations nbRelations="%d">' % len(rels)]
    for name, arity, sem, tuples in rels:
        out.append('<relation name="%s" arity="%d" nbTuples="%d" semantics="%s">%s</relation>' %
                   (name, arity, len(tuples), sem, "|".join(" ".join(map(str, t)) for t in tuples)))
    return out + ["</relations>"]


def predicates(preds):
    """preds: list of (name, parameters, functional text)."""
    out = ['<predicates nbPredicates="%d">' % len(preds)]
    for name, params, text in preds:
        out += ['<predicate name="%s">' % name, "<parameters>%s</parameters>" % params,
                "<expression>", "<functional>%s</functional>" % text, "</expression>",
                "</predicate>"]
    return out + ["</predicates>"]


def constraints(cons):
    """cons: list of (name, scope, reference, parameters or None)."""
    out = ['<constraints nbConstraints="%d">' % len(cons)]
    for name, scope, ref, params in cons:
        head = '<constraint name="%s" arity="%d" scope="%s" reference="%s"' % (
            name, len(scope), " ".join(scope), ref)
        if params is None:
            out.append(head + "/>")
        else:
            out += [head + ">", "<parameters>%s</parameters>" % params, "</constraint>"]
    return out + ["</constraints>"]


def queens(n, model):
    q = ["Q%d" % i for i in range(n)]
    parts = header("queens-%d-%s" % (n, model), n if model == "alldiff" else 2)
    parts += domains([("D0", range(n))]) + variables([(x, "D0") for x in q])
    cons = []
    if model == "alldiff":
        parts += predicates([("P0", "int X int Y int Z", "ne(abs(sub(X,Y)),Z)")])
        cons.append(("CAD", q, "global:allDifferent", None))
    else:
        parts += predicates([("P0", "int X int Y int Z", "and(ne(X,Y),ne(abs(sub(X,Y)),Z))")])
    for i, j in itertools.combinations(range(n), 2):
        cons.append(("C%d" % (len(cons) - (model == "alldiff")), [q[i], q[j]], "P0",
                     "%s %s %d" % (q[i], q[j], j - i)))
    return parts + constraints(cons) + ["</instance>"]


def binary_conflicts(name, n, d, scopes_pairs, prefix="X"):
    """An instance with one conflicts relation per constraint:
    scopes_pairs is a list of ((i, j), forbidden pairs)."""
    xs = ["%s%d" % (prefix, i) for i in range(n)]
    rels, cons = [], []
    for k, ((i, j), pairs) in enumerate(scopes_pairs):
        rels.append(("R%d" % k, 2, "conflicts", sorted(pairs)))
        cons.append(("C%d" % k, [xs[i], xs[j]], "R%d" % k, None))
    return (header(name, 2) + domains([("D0", range(d))]) + variables([(x, "D0") for x in xs]) +
            relations(rels) + constraints(cons) + ["</instance>"])


def rb(n, p, seed, forced):
    rng = random.Random("rb-%d-%s-%d-%s" % (n, p, seed, forced))
    d = round(n ** 0.8)
    m = round(0.8 / math.log(4 / 3) * n * math.log(n))
    t = round(p * d * d)
    hidden = [rng.randrange(d) for _ in range(n)]
    allpairs = [(a, b) for a in range(d) for b in range(d)]
    items = []
    for _ in range(m):
        i, j = sorted(rng.sample(range(n), 2))
        pool = [ab for ab in allpairs if not (forced and ab == (hidden[i], hidden[j]))]
        items.append(((i, j), rng.sample(pool, t)))
    name = "%srb-n%d-p%.2f-s%d" % ("f" if forced else "", n, p, seed)
    return binary_conflicts(name, n, d, items)


def randb(n, d, m, t, seed):
    """Random binary CSP: m distinct scopes, t forbidden pairs each."""
    rng = random.Random("randb-%d-%d-%d-%d-%d" % (n, d, m, t, seed))
    scopes = rng.sample(list(itertools.combinations(range(n), 2)), m)
    allpairs = [(a, b) for a in range(d) for b in range(d)]
    items = [(s, rng.sample(allpairs, t)) for s in sorted(scopes)]
    return binary_conflicts("randb-n%d-d%d-m%d-t%d-s%d" % (n, d, m, t, seed), n, d, items)


def myciel(k):
    """Mycielski graph: myciel2 is one edge; each step doubles the vertices
    and adds one apex.  Vertices numbered from 1."""
    nv, edges = 2, [(1, 2)]
    for _ in range(k - 2):
        shadow = {v: v + nv for v in range(1, nv + 1)}
        apex = 2 * nv + 1
        new = list(edges)
        for a, b in edges:
            new += [(a, shadow[b]), (shadow[a], b)]
        new += [(shadow[v], apex) for v in range(1, nv + 1)]
        nv, edges = apex, new
    return nv, sorted(tuple(sorted(e)) for e in edges)


def queen_graph(n):
    cells = [(r, c) for r in range(n) for c in range(n)]
    edges = []
    for a, b in itertools.combinations(range(len(cells)), 2):
        (r1, c1), (r2, c2) = cells[a], cells[b]
        if r1 == r2 or c1 == c2 or abs(r1 - r2) == abs(c1 - c2):
            edges.append((a + 1, b + 1))
    return n * n, edges


def gnp(n, p, seed):
    rng = random.Random("gnp-%d-%s-%d" % (n, p, seed))
    return n, [(a, b) for a, b in itertools.combinations(range(1, n + 1), 2) if rng.random() < p]


def planted(n, k, m, seed):
    """m random edges between vertices of different classes of a hidden
    k-colouring: k-colourable by construction."""
    rng = random.Random("planted-%d-%d-%d-%d" % (n, k, m, seed))
    colour = [None] + [rng.randrange(k) for _ in range(n)]
    edges = set()
    while len(edges) < m:
        a, b = sorted(rng.sample(range(1, n + 1), 2))
        if colour[a] != colour[b]:
            edges.add((a, b))
    return n, sorted(edges)


def coloring(name, graph, k, enc):
    nv, edges = graph
    vs = ["V%d" % i for i in range(1, nv + 1)]
    parts = header("col-%s-k%d-%s" % (name, k, enc), 2)
    parts += domains([("D0", range(k))]) + variables([(v, "D0") for v in vs])
    if enc == "int":
        parts += predicates([("NE", "int X int Y", "ne(X,Y)")])
        cons = [("C%d" % i, ["V%d" % a, "V%d" % b], "NE", "V%d V%d" % (a, b))
                for i, (a, b) in enumerate(edges)]
    else:
        parts += relations([("RNE", 2, "conflicts", [(v, v) for v in range(k)])])
        cons = [("C%d" % i, ["V%d" % a, "V%d" % b], "RNE", None) for i, (a, b) in enumerate(edges)]
    return parts + constraints(cons) + ["</instance>"]


NARY_DOMAINS = [("DN", list(range(-2, 3))), ("DP", list(range(0, 4))), ("DS", [-4, -1, 0, 3, 5])]


def nary(kind, seed, plant):
    """kind sup: supports (a quarter of the tuples), arity 3-5; con:
    conflicts (three quarters), arity 3-5; mix: both, arity 2-5, some
    relations shared by several constraints.  plant: a hidden solution is
    allowed by every constraint."""
    rng = random.Random("nary-%s-%d-%s" % (kind, seed, plant))
    nvars, ncons, amin = {"sup": (12, 12, 3), "con": (12, 14, 3), "mix": (14, 16, 2)}[kind]
    dom = [rng.choice(NARY_DOMAINS) for _ in range(nvars)]
    xs = ["X%d" % i for i in range(nvars)]
    hidden = [rng.choice(d[1]) for d in dom]
    rels, cons, shared = [], [], []
    for k in range(ncons):
        if kind == "mix" and shared and rng.random() < 0.3:
            # Reuse a relation on another scope of the same domains.
            rname, sig = rng.choice(shared)
            cand = [i for i in range(nvars)]
            scope = []
            for dname in sig:
                pick = [i for i in cand if dom[i][0] == dname and i not in scope]
                if not pick:
                    break
                scope.append(rng.choice(pick))
            if len(scope) == len(sig):
                cons.append(("C%d" % k, [xs[i] for i in scope], rname, None))
                continue
        arity = rng.randint(amin, 5)
        scope = rng.sample(range(nvars), arity)
        every = list(itertools.product(*(dom[i][1] for i in scope)))
        sem = {"sup": "supports", "con": "conflicts"}.get(kind) or rng.choice(["supports", "conflicts"])
        share = 0.25 if sem == "supports" else 0.75 if kind == "con" else 0.6
        if kind == "mix" and sem == "supports":
            share = 0.3
        tuples = set(rng.sample(every, max(1, int(share * len(every)))))
        h = tuple(hidden[i] for i in scope)
        if plant:
            if sem == "supports":
                tuples.add(h)
            else:
                tuples.discard(h)
        rname = "R%d" % len(rels)
        rels.append((rname, arity, sem, sorted(tuples)))
        shared.append((rname, [dom[i][0] for i in scope]))
        cons.append(("C%d" % k, [xs[i] for i in scope], rname, None))
    name = "nary-%s-s%d%s" % (kind, seed, "-planted" if plant else "")
    used = sorted({d[0] for d in dom})
    return (header(name, max(r[1] for r in rels)) +
            domains([d for d in NARY_DOMAINS if d[0] in used]) +
            variables([(x, d[0]) for x, d in zip(xs, dom)]) + relations(rels) +
            constraints(cons) + ["</instance>"])


def wsum_text(terms, op, rhs):
    return "[ %s ] <%s/> %s" % (" ".join("{ %d %s }" % t for t in terms), op, rhs)


def magic(n):
    cells = [["M%d_%d" % (r, c) for c in range(n)] for r in range(n)]
    flat = [x for row in cells for x in row]
    total = n * (n * n + 1) // 2
    lines = ([("L%d" % r, cells[r]) for r in range(n)] +
             [("K%d" % c, [cells[r][c] for r in range(n)]) for c in range(n)] +
             [("G0", [cells[i][i] for i in range(n)]), ("G1", [cells[i][n - 1 - i] for i in range(n)])])
    cons = [("CAD", flat, "global:allDifferent", None)]
    cons += [(name, xs, "global:weightedSum", wsum_text([(1, x) for x in xs], "eq", total))
             for name, xs in lines]
    return (header("magic-%d" % n, n * n) + domains([("D0", range(1, n * n + 1))]) +
            variables([(x, "D0") for x in flat]) + constraints(cons) + ["</instance>"])


OPS = {"eq": lambda a, b: a == b, "ne": lambda a, b: a != b, "ge": lambda a, b: a >= b,
       "gt": lambda a, b: a > b, "le": lambda a, b: a <= b, "lt": lambda a, b: a < b}


def wsum(nv, nc, seed):
    """weightedSum constraints true under a hidden solution; every third
    has a variable right-hand side Y."""
    rng = random.Random("wsum-%d-%d-%d" % (nv, nc, seed))
    doms = [("DA", range(-3, 6)), ("DB", range(0, 5)), ("DY", range(-40, 41))]
    xd = [rng.choice(["DA", "DB"]) for _ in range(nv)]
    xs = ["X%d" % i for i in range(nv)]
    val = {x: rng.choice(list(dict(doms)[d])) for x, d in zip(xs, xd)}
    ys, cons = [], []
    for k in range(nc):
        scope = rng.sample(xs, rng.randint(2, min(5, nv)))
        terms = [(rng.choice([c for c in range(-5, 6) if c]), x) for x in scope]
        s = sum(c * val[x] for c, x in terms)
        op = rng.choice(sorted(OPS))
        if k % 3 == 2 and -40 <= s <= 40:
            y = "Y%d" % len(ys)
            ys.append(y)
            # A value of Y in its domain that makes the constraint true.
            val[y] = next(v for v in rng.sample(range(-40, 41), 81) if OPS[op](s, v))
            cons.append(("C%d" % k, scope + [y], "global:weightedSum", wsum_text(terms, op, y)))
        else:
            rhs = next(s + dv for dv in rng.sample(range(-6, 7), 13) if OPS[op](s, s + dv))
            cons.append(("C%d" % k, scope, "global:weightedSum", wsum_text(terms, op, rhs)))
    return (header("wsum-v%d-c%d-s%d" % (nv, nc, seed), max(len(c[1]) for c in cons)) +
            domains(doms) + variables([(x, d) for x, d in zip(xs, xd)] + [(y, "DY") for y in ys]) +
            constraints(cons) + ["</instance>"])


def element(nv, nc, seed):
    """element constraints (1-indexed lists of variables and constants,
    index domains reaching past the list) and two weightedSum links, all
    true under a hidden solution."""
    rng = random.Random("element-%d-%d-%d" % (nv, nc, seed))
    xs = ["X%d" % i for i in range(nv)]
    val = {x: rng.randrange(-2, 7) for x in xs}
    idom, ivars, cons = {}, [], []
    for k in range(nc):
        size = rng.randint(2, 5)
        items = [rng.choice(xs) if rng.random() < 0.5 else str(rng.randrange(-2, 7)) for _ in range(size)]
        index = "I%d" % k
        pos = rng.randrange(size)
        val[index] = pos + 1
        got = val[items[pos]] if items[pos] in val else int(items[pos])
        pool = [x for x in xs if val[x] == got and x not in items]
        value = rng.choice(pool) if pool and rng.random() < 0.5 else str(got)
        ivars.append((index, "DI%d" % (size + 1)))
        idom["DI%d" % (size + 1)] = range(0, size + 2)
        scope = [index] + [x for x in dict.fromkeys(items + [value]) if x in val and x != index]
        cons.append(("E%d" % k, scope, "global:element", "%s [ %s ] %s" % (index, " ".join(items), value)))
    for k in range(2):
        scope = rng.sample(xs + [v for v, _ in ivars], 4)
        terms = [(rng.choice([-1, 1, 2, 3]), x) for x in scope]
        s = sum(c * val[x] for c, x in terms)
        cons.append(("W%d" % k, scope, "global:weightedSum", wsum_text(terms, "le", s + rng.randrange(3))))
    doms = [("DX", range(-2, 7))] + sorted(idom.items())
    return (header("element-v%d-c%d-s%d" % (nv, nc, seed), max(len(c[1]) for c in cons)) +
            domains(doms) + variables([(x, "DX") for x in xs] + ivars) + constraints(cons) +
            ["</instance>"])


def catalogue():
    """(relative path, function writing the lines)."""
    out = []
    for n in (8, 10, 11, 12):
        out.append(("queens/queens-%d-int.xml" % n, lambda n=n: queens(n, "int")))
    out.append(("queens/queens-10-alldiff.xml", lambda: queens(10, "alldiff")))
    for n, p in ((20, 0.25), (25, 0.25), (30, 0.20), (30, 0.23), (30, 0.25), (35, 0.23), (35, 0.28),
                 (40, 0.23), (40, 0.25), (40, 0.28)):
        out.append(("rb/rb-n%d-p%.2f-s1.xml" % (n, p), lambda n=n, p=p: rb(n, p, 1, False)))
    out.append(("rb/frb-n30-p0.25-s1.xml", lambda: rb(30, 0.25, 1, True)))
    graphs = {"myciel3": lambda: myciel(4), "myciel5": lambda: myciel(6),
              "queen5_5": lambda: queen_graph(5), "queen6_6": lambda: queen_graph(6),
              "gnp125-0.1": lambda: gnp(125, 0.1, 1), "planted450-5": lambda: planted(450, 5, 8000, 1)}
    for g, k, encs in (("myciel3", 4, "int"), ("myciel3", 5, "ext"), ("myciel5", 6, "ext"),
                       ("queen5_5", 6, "ext"), ("queen6_6", 7, "ext int"), ("gnp125-0.1", 4, "ext int"),
                       ("planted450-5", 5, "ext")):
        for enc in encs.split():
            out.append(("coloring/col-%s-k%d-%s.xml" % (g, k, enc),
                        lambda g=g, k=k, enc=enc: coloring(g, graphs[g](), k, enc)))
    for kind, seed, plant in (("mix", 1, True), ("mix", 6, False), ("sup", 4, False), ("con", 4, False)):
        out.append(("nary/nary-%s-s%d%s.xml" % (kind, seed, "-planted" if plant else ""),
                    lambda kind=kind, seed=seed, plant=plant: nary(kind, seed, plant)))
    out.append(("globals/magic-4.xml", lambda: magic(4)))
    for nv, nc, seed in ((8, 12, 1), (8, 12, 3), (12, 18, 4)):
        out.append(("globals/wsum-v%d-c%d-s%d.xml" % (nv, nc, seed), lambda a=(nv, nc, seed): wsum(*a)))
    out.append(("globals/element-v8-c8-s2.xml", lambda: element(8, 8, 2)))
    for n, d, m, t in ((20, 8, 100, 33), (20, 8, 100, 44), (32, 8, 99, 19), (32, 8, 99, 26),
                       (32, 8, 99, 45)):
        out.append(("randb/randb-n%d-d%d-m%d-t%d-s1.xml" % (n, d, m, t),
                    lambda a=(n, d, m, t): randb(*a, 1)))
    return out


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    root = sys.argv[1]
    for rel, make in catalogue():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        text = "\n".join(make()) + "\n"
        try:
            with open(path) as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        tmp = path + ".tmp"
        with open(tmp, "w") as f:
            f.write(text)
        os.replace(tmp, path)


if __name__ == "__main__":
    main()
