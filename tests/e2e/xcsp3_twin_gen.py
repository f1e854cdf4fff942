#!/usr/bin/env python3
"""Writes one random small problem in both input formats: an XCSP3-core
instance and an XCSP 2.1 instance of the same network (same variables in the
same order, same constraints in the same order, hidden variables declared
last), so that every mode must give the same figures on both.

The XCSP 2.1 side is worked out here independently of the reader: n-ary
operators as left chains, Boolean operands compared with 0, jokers expanded
and repeated variables folded in Python, element indices shifted through an
explicit hidden variable, and so on.

  xcsp3_twin_gen.py SEED OUT3.xml OUT21.xml
  xcsp3_twin_gen.py --big N > big.xml      (a large XCSP3 extension instance)
"""
import random
import sys


class Problem:
    def __init__(self, rng):
        self.rng = rng
        self.doms = []      # per variable: sorted list of values
        self.names3 = []    # XCSP3 names
        self.names21 = []   # XCSP 2.1 names
        self.x3 = []        # XCSP3 constraint elements
        self.cons = []      # XCSP 2.1 constraints: dicts
        self.hidden = 0

    # ---- variables -------------------------------------------------------
    def variables(self):
        r = self.rng
        decl = []
        for i in range(r.randint(3, 5)):
            d = sorted(r.sample(range(-2, 5), r.randint(2, 4)))
            self.doms.append(d)
            self.names3.append("x%d" % i)
            self.names21.append("x%d" % i)
            decl.append('<var id="x%d"> %s </var>' % (i, dom_text(d)))
        rows = r.randint(1, 2)
        cells = []
        for i in range(rows):
            for j in range(2):
                d = sorted(r.sample(range(0, 4), r.randint(2, 3)))
                cells.append(d)
                self.doms.append(d)
                self.names3.append("a[%d][%d]" % (i, j))
                self.names21.append("a_%d_%d" % (i, j))
        decl.append('<array id="a" size="[%d][2]">' % rows)
        for k, d in enumerate(cells):
            decl.append('<domain for="a[%d][%d]"> %s </domain>' % (k // 2, k % 2, dom_text(d)))
        decl.append("</array>")
        self.nreal = len(self.doms)
        return "\n".join(decl)

    def var(self):
        return self.rng.randrange(self.nreal)

    def hidden_var(self, dom):
        self.doms.append(sorted(set(dom)))
        self.names21.append("h%d" % self.hidden)
        self.names3.append(None)
        self.hidden += 1
        return len(self.doms) - 1

    # ---- XCSP 2.1 constraints ------------------------------------------------
    def c_pred(self, text_fn, varlist):
        """text_fn(param_name_of) -> functional text; varlist in first-occurrence order."""
        self.cons.append({"kind": "pred", "vars": varlist, "text": text_fn})

    def c_rel(self, scope, tuples, conflicts):
        self.cons.append({"kind": "rel", "vars": scope, "tuples": tuples, "conflicts": conflicts})

    def c_never(self, v):
        self.c_rel([v], [], False)

    # ---- expressions ---------------------------------------------------------
    # An expression is a tree: ("var", i) | ("int", k) | (op, [args]).
    def int_expr(self, depth):
        r = self.rng
        if depth <= 0 or r.random() < 0.35:
            return ("var", self.var())
        op = r.choice(["add", "sub", "mul", "neg", "abs", "min", "max", "dist", "sqr",
                       "div", "mod", "if", "add3", "pow"])
        a = self.int_expr(depth - 1)
        if op in ("neg", "abs", "sqr"):
            return (op, [a])
        if op == "add3":
            return ("add", [a, self.any_expr(depth - 1), self.any_expr(depth - 1)])
        if op in ("div", "mod"):
            return (op, [a, ("int", r.choice([2, 3, -2]))] if r.random() < 0.5 else [a, ("var", self.var())])
        if op == "pow":
            return (op, [a, ("int", r.randint(0, 2))] if r.random() < 0.6 else [a, ("var", self.var())])
        if op == "if":
            return ("if", [self.bool_expr(depth - 1), a, self.any_expr(depth - 1)])
        b = self.any_expr(depth - 1)
        return (op, [a, b] if r.random() < 0.5 else [b, a])

    def any_expr(self, depth):
        if self.rng.random() < 0.3:
            return ("int", self.rng.randint(-2, 4))
        return self.int_expr(depth)

    def bool_expr(self, depth):
        r = self.rng
        k = r.random()
        if depth <= 0 or k < 0.45:
            op = r.choice(["eq", "ne", "lt", "le", "gt", "ge", "eq3", "ne3"])
            a = self.int_expr(depth - 1)
            b = self.any_expr(depth - 1)
            if op in ("eq3", "ne3"):
                return (op[:2], [a, b, self.int_expr(depth - 1)])
            return (op, [a, b] if r.random() < 0.5 else [b, a])
        if k < 0.55:
            items = [self.any_expr(depth - 1) for _ in range(r.randint(1, 3))]
            return (r.choice(["in", "notin"]), [self.int_expr(depth - 1), ("set", items)])
        op = r.choice(["and", "or", "xor", "iff", "imp", "not", "and3"])
        if op == "not":
            return ("not", [self.bool_expr(depth - 1)])
        if op == "and3":
            return (r.choice(["and", "or"]), [self.bool_expr(depth - 1) for _ in range(3)])
        # Integer operands of Boolean operators: non-zero is true.
        a = self.bool_expr(depth - 1) if r.random() < 0.8 else self.int_expr(depth - 1)
        b = self.bool_expr(depth - 1) if r.random() < 0.8 else self.int_expr(depth - 1)
        return (op, [a, b])


def dom_text(d):
    return " ".join(str(v) for v in d)


def x3_text(e, names):
    if e[0] == "var":
        return names[e[1]]
    if e[0] == "int":
        return str(e[1])
    return "%s(%s)" % (e[0], ",".join(x3_text(a, names) for a in e[1]))


BOOL_OPS = {"eq", "ne", "lt", "le", "gt", "ge", "not", "and", "or", "xor", "iff", "in", "notin", "imp"}


class Twin21:
    """The XCSP 2.1 functional text of an expression, with the guards."""

    def __init__(self, doms):
        self.doms = doms
        self.guards = []

    def b(self, e):
        t = self.t(e)
        if e[0] in BOOL_OPS or (e[0] == "int" and e[1] in (0, 1)) or \
                (e[0] == "var" and set(self.doms[e[1]]) <= {0, 1}):
            return t
        return "ne(%s,0)" % t

    def chain(self, op, texts):
        out = texts[0]
        for t in texts[1:]:
            out = "%s(%s,%s)" % (op, out, t)
        return out

    def t(self, e):
        k = e[0]
        if k == "var":
            return "V%d" % e[1]
        if k == "int":
            return str(e[1])
        a = e[1]
        if k in ("neg", "abs", "not"):
            return "%s(%s)" % (k, self.t(a[0]))
        if k == "sqr":
            x = self.t(a[0])
            return "mul(%s,%s)" % (x, x)
        if k == "dist":
            return "abs(sub(%s,%s))" % (self.t(a[0]), self.t(a[1]))
        if k in ("div", "mod", "pow"):
            x, y = self.t(a[0]), self.t(a[1])
            if a[1][0] != "int":
                g = ("ne(%s,0)" if k != "pow" else "ge(%s,0)") % y
                if g not in self.guards:
                    self.guards.append(g)
            return "%s(%s,%s)" % (k, x, y)
        if k in ("sub", "lt", "le", "gt", "ge"):
            return "%s(%s,%s)" % (k, self.t(a[0]), self.t(a[1]))
        if k in ("add", "mul", "min", "max"):
            return self.chain(k, [self.t(x) for x in a])
        if k in ("and", "or", "xor"):
            return self.chain(k, [self.b(x) for x in a])
        if k == "imp":
            return "or(not(%s),%s)" % (self.t(a[0]), self.b(a[1]))
        if k == "if":
            return "if(%s,%s,%s)" % tuple(self.t(x) for x in a)
        if k in ("eq", "ne", "iff"):
            if k == "ne" and len(a) == 2:
                return "ne(%s,%s)" % (self.t(a[0]), self.t(a[1]))
            f = (lambda x: self.b(x)) if k == "iff" else (lambda x: self.t(x))
            ts = [f(x) for x in a]
            pairs = ["%s(%s,%s)" % ("iff" if k == "iff" else "eq", ts[i], ts[i + 1])
                     for i in range(len(ts) - 1)]
            allq = self.chain("and", pairs)
            return "not(%s)" % allq if k == "ne" else allq
        if k in ("in", "notin"):
            x = self.t(a[0])
            items = [self.t(i) for i in a[1][1]]
            if not items:
                return "0" if k == "in" else "1"
            return self.chain("or" if k == "in" else "and",
                              ["%s(%s,%s)" % ("eq" if k == "in" else "ne", x, i) for i in items])
        raise ValueError(k)

    def root(self, e):
        body = self.t(e)
        return self.chain("and", self.guards + [body]) if self.guards else body


def first_vars(text):
    """The variables V<i> of a text, in order of first occurrence."""
    out = []
    i = 0
    while True:
        i = text.find("V", i)
        if i < 0:
            return out
        j = i + 1
        while j < len(text) and text[j].isdigit():
            j += 1
        v = int(text[i + 1:j])
        if v not in out:
            out.append(v)
        i = j


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.p = Problem(self.rng)

    def intension(self, name):
        p = self.p
        e = p.bool_expr(self.rng.randint(1, 3))
        tw = Twin21(p.doms)
        text = tw.root(e)
        p.x3.append('<intension id="%s"> %s </intension>' % (name, x3_text(e, p.names3)))
        p.c_pred(text, first_vars(text))

    def extension(self, name, group=False):
        p, r = self.p, self.rng
        n = r.randint(1, 3)
        lists = [[p.var() for _ in range(n)] for _ in range(2 if group else 1)]
        conflicts = r.random() < 0.4
        tag = "conflicts" if conflicts else "supports"
        if n == 1 and r.random() < 0.7:
            vals = sorted(set(r.randint(-3, 5) for _ in range(r.randint(0, 4))))
            ivs = [(v, v) for v in vals] + ([(r.randint(-2, 1), r.randint(1, 4))] if r.random() < 0.5 else [])
            body = " ".join(str(a) if a == b else "%d..%d" % (a, b) for a, b in ivs)
            for lst in lists:
                x = lst[0]
                tuples = [[v] for v in p.doms[x] if any(a <= v <= b for a, b in ivs)]
                p.c_rel([x], tuples, conflicts)
            raw = None
        else:
            raw = []
            for _ in range(r.randint(0, 6)):
                raw.append(["*" if r.random() < 0.15 else str(r.randint(-2, 4)) for _ in range(n)])
            body = "".join("(%s)" % ",".join(t) for t in raw)
            for lst in lists:
                distinct = []
                for v in lst:
                    if v not in distinct:
                        distinct.append(v)
                tuples = []
                for t in raw:
                    merged = {}
                    ok = True
                    for v, s in zip(lst, t):
                        if s == "*":
                            continue
                        if v in merged and merged[v] != int(s):
                            ok = False
                        merged[v] = int(s)
                    if not ok:
                        continue
                    combos = [[]]
                    for v in distinct:
                        choices = [merged[v]] if v in merged else p.doms[v]
                        combos = [c + [x] for c in combos for x in choices]
                    tuples.extend(combos)
                p.c_rel(distinct, tuples, conflicts)
        if group:
            p.x3.append('<group id="%s"><extension><list> %s </list><%s> %s </%s></extension>%s</group>'
                        % (name, " ".join("%%%d" % i for i in range(n)), tag, body, tag,
                           "".join("<args> %s </args>" % " ".join(p.names3[v] for v in lst) for lst in lists)))
        else:
            p.x3.append('<extension id="%s"><list> %s </list><%s> %s </%s></extension>'
                        % (name, " ".join(p.names3[v] for v in lists[0]), tag, body, tag))

    def all_different(self, name):
        p, r = self.p, self.rng
        lst = [p.var() for _ in range(r.randint(2, 4))]
        p.x3.append('<allDifferent id="%s"> %s </allDifferent>' % (name, " ".join(p.names3[v] for v in lst)))
        seen = []
        for v in lst:
            if v in seen:
                p.c_never(v)
                return
            seen.append(v)
        p.cons.append({"kind": "alldiff", "vars": seen})

    def sum(self, name):
        p, r = self.p, self.rng
        lst = [p.var() for _ in range(r.randint(1, 4))]
        coefs = [r.randint(-3, 3) for _ in lst]
        op = r.choice(["lt", "le", "ge", "gt", "eq", "ne"])
        rhs_var = r.random() < 0.3
        rhs = p.var() if rhs_var else r.randint(-4, 8)
        p.x3.append('<sum id="%s"><list> %s </list><coeffs> %s </coeffs><condition> (%s,%s) </condition></sum>'
                    % (name, " ".join(p.names3[v] for v in lst), " ".join(map(str, coefs)), op,
                       p.names3[rhs] if rhs_var else rhs))
        terms = {}
        order = []
        for v, c in zip(lst + ([rhs] if rhs_var else []), coefs + ([-1] if rhs_var else [])):
            if v not in terms:
                order.append(v)
                terms[v] = 0
            terms[v] += c
        p.cons.append({"kind": "sum", "vars": order, "coefs": [terms[v] for v in order],
                       "op": op, "rhs": 0 if rhs_var else rhs})

    def element(self, name):
        p, r = self.p, self.rng
        items = [("var", p.var()) if r.random() < 0.7 else ("int", r.randint(-1, 4)) for _ in range(r.randint(2, 4))]
        s = r.choice([0, 0, 1, 2])
        index = ("var", p.var()) if r.random() < 0.85 else ("int", r.randint(-1, 4))
        op = "eq" if r.random() < 0.6 else r.choice(["lt", "le", "ge", "gt", "ne", "eq"])
        value = ("var", p.var()) if r.random() < 0.7 else ("int", r.randint(-1, 4))
        cond = op != "eq" or r.random() < 0.3
        it = lambda x: p.names3[x[1]] if x[0] == "var" else str(x[1])
        p.x3.append('<element id="%s"><list startIndex="%d"> %s </list><index> %s </index>%s</element>'
                    % (name, s, " ".join(it(x) for x in items), it(index),
                       "<condition> (%s,%s) </condition>" % (op, it(value)) if cond else
                       "<value> %s </value>" % it(value)))
        first = [x[1] for x in [index] + items + [value] if x[0] == "var"]
        first = first[0] if first else 0
        if index[0] == "int":
            k = index[1] - s
            if k < 0 or k >= len(items):
                p.c_never(first)
                return
            a, b = items[k], value
            if a[0] == "int" and b[0] == "int":
                holds = {"eq": a[1] == b[1], "ne": a[1] != b[1], "lt": a[1] < b[1], "le": a[1] <= b[1],
                         "gt": a[1] > b[1], "ge": a[1] >= b[1]}[op]
                if not holds:
                    p.c_never(first)
                return
            tw = Twin21(p.doms)
            text = tw.root((op, [a, b]))
            p.c_pred(text, first_vars(text))
            return
        j = index[1]
        if s != 1:
            j = p.hidden_var([v - s + 1 for v in p.doms[index[1]]])
            text = Twin21(p.doms).root(("eq", [("var", j), ("add", [("var", index[1]), ("int", 1 - s)])]))
            p.c_pred(text, first_vars(text))
        if op == "eq":
            p.cons.append({"kind": "elem", "index": ("var", j), "list": items, "value": value})
            return
        zd = set()
        for x in items:
            zd |= set(p.doms[x[1]]) if x[0] == "var" else {x[1]}
        z = p.hidden_var(zd)
        p.cons.append({"kind": "elem", "index": ("var", j), "list": items, "value": ("var", z)})
        text = Twin21(p.doms).root((op, [("var", z), value]))
        p.c_pred(text, first_vars(text))

    def instantiation(self, name):
        p, r = self.p, self.rng
        lst = [p.var() for _ in range(r.randint(1, 2))]
        vals = [r.choice(p.doms[v]) if r.random() < 0.8 else 7 for v in lst]
        p.x3.append('<instantiation id="%s"><list> %s </list><values> %s </values></instantiation>'
                    % (name, " ".join(p.names3[v] for v in lst), " ".join(map(str, vals))))
        for v, k in zip(lst, vals):
            p.c_rel([v], [[k]], False)

    def all_equal(self, name):
        p, r = self.p, self.rng
        lst = [p.var() for _ in range(r.randint(2, 3))]
        p.x3.append('<allEqual id="%s"> %s </allEqual>' % (name, " ".join(p.names3[v] for v in lst)))
        d = []
        for v in lst:
            if v not in d:
                d.append(v)
        for i in range(len(d) - 1):
            p.c_pred("eq(V%d,V%d)" % (d[i], d[i + 1]), [d[i], d[i + 1]])

    def ordered(self, name):
        p, r = self.p, self.rng
        lst = [p.var() for _ in range(r.randint(2, 3))]
        op = r.choice(["lt", "le", "gt", "ge"])
        lengths = None
        if r.random() < 0.5:
            lengths = [("int", r.randint(-1, 2)) if r.random() < 0.6 else ("var", p.var()) for _ in lst[1:]]
        p.x3.append('<ordered id="%s"><list> %s </list><operator> %s </operator>%s</ordered>'
                    % (name, " ".join(p.names3[v] for v in lst), op,
                       "<lengths> %s </lengths>" % " ".join(p.names3[x[1]] if x[0] == "var" else str(x[1])
                                                            for x in lengths) if lengths else ""))
        for i in range(len(lst) - 1):
            left = ("var", lst[i]) if not lengths else ("add", [("var", lst[i]), lengths[i]])
            text = Twin21(p.doms).root((op, [left, ("var", lst[i + 1])]))
            p.c_pred(text, first_vars(text))

    def make(self):
        p, r = self.p, self.rng
        decl = p.variables()
        kinds = [self.intension, self.intension, self.extension, self.all_different, self.sum,
                 self.element, self.element, self.instantiation, self.all_equal, self.ordered,
                 lambda n: self.extension(n, group=True)]
        for k in range(r.randint(2, 6)):
            r.choice(kinds)("k%d" % k)
        xml3 = ('<instance format="XCSP3" type="CSP">\n<variables>\n%s\n</variables>\n<constraints>\n%s\n'
                '</constraints>\n</instance>\n' % (decl, "\n".join(p.x3)))
        return xml3, self.xml21()

    def xml21(self):
        p = self.p
        out = ['<instance><presentation format="XCSP 2.1"/>',
               '<domains nbDomains="%d">' % len(p.doms)]
        for i, d in enumerate(p.doms):
            out.append('<domain name="D%d" nbValues="%d">%s</domain>' % (i, len(d), dom_text(d)))
        out.append('</domains><variables nbVariables="%d">' % len(p.doms))
        for i, n in enumerate(p.names21):
            out.append('<variable name="%s" domain="D%d"/>' % (n, i))
        rels, preds, cons = [], [], []
        for k, c in enumerate(p.cons):
            scope = " ".join(p.names21[v] for v in c["vars"]) if "vars" in c else ""
            if c["kind"] == "rel":
                rels.append('<relation name="R%d" arity="%d" nbTuples="%d" semantics="%s">%s</relation>'
                            % (k, len(c["vars"]), len(c["tuples"]), "conflicts" if c["conflicts"] else "supports",
                               "|".join(" ".join(map(str, t)) for t in c["tuples"])))
                cons.append('<constraint name="C%d" arity="%d" scope="%s" reference="R%d"/>'
                            % (k, len(c["vars"]), scope, k))
            elif c["kind"] == "pred":
                text = c["text"]
                params = " ".join("int V%d" % v for v in c["vars"])
                preds.append('<predicate name="P%d"><parameters>%s</parameters><expression><functional>%s'
                             '</functional></expression></predicate>' % (k, params, text))
                cons.append('<constraint name="C%d" arity="%d" scope="%s" reference="P%d"/>'
                            % (k, len(c["vars"]), scope, k))
            elif c["kind"] == "alldiff":
                cons.append('<constraint name="C%d" arity="%d" scope="%s" reference="global:allDifferent"/>'
                            % (k, len(c["vars"]), scope))
            elif c["kind"] == "sum":
                terms = " ".join("{ %d %s }" % (cf, p.names21[v]) for cf, v in zip(c["coefs"], c["vars"]))
                cons.append('<constraint name="C%d" arity="%d" scope="%s" reference="global:weightedSum">'
                            '<parameters> [ %s ] <%s/> %d </parameters></constraint>'
                            % (k, len(c["vars"]), scope, terms, c["op"], c["rhs"]))
            elif c["kind"] == "elem":
                ent = [c["index"]] + c["list"] + [c["value"]]
                vs = []
                for x in ent:
                    if x[0] == "var" and x[1] not in vs:
                        vs.append(x[1])
                txt = lambda x: p.names21[x[1]] if x[0] == "var" else str(x[1])
                cons.append('<constraint name="C%d" arity="%d" scope="%s" reference="global:element">'
                            '<parameters> %s [ %s ] %s </parameters></constraint>'
                            % (k, len(vs), " ".join(p.names21[v] for v in vs), txt(ent[0]),
                               " ".join(txt(x) for x in c["list"]), txt(ent[-1])))
        out.append('</variables><relations nbRelations="%d">' % len(rels))
        out.extend(rels)
        out.append('</relations><predicates nbPredicates="%d">' % len(preds))
        out.extend(preds)
        out.append('</predicates><constraints nbConstraints="%d">' % len(cons))
        out.extend(cons)
        out.append("</constraints></instance>\n")
        return "\n".join(out)


def big_extension(n, arity=3):
    """A large XCSP3 extension instance: n distinct tuples over 0..d-1 shared
    by two constraints through a group."""
    d = 2
    while d ** arity < 2 * n:
        d += 1
    space = d ** arity
    step = 2654435761 % space
    while gcd(step, space) != 1:
        step += 1
    w = sys.stdout.write
    w('<instance format="XCSP3" type="CSP">\n<variables>\n<array id="x" size="[%d]"> 0..%d </array>\n'
      '</variables>\n<constraints>\n<group>\n<extension>\n<list> %s </list>\n<supports>'
      % (2 * arity, d - 1, " ".join("%%%d" % i for i in range(arity))))
    x = 12345 % space
    buf = []
    for t in range(n):
        x = (x + step) % space
        vals, y = [], x
        for _ in range(arity):
            vals.append(str(y % d))
            y //= d
        buf.append("(" + ",".join(vals) + ")")
        if len(buf) == 10000:
            w("".join(buf))
            buf = []
    w("".join(buf))
    w('</supports>\n</extension>\n')
    for c in range(2):
        w("<args> x[%d..%d] </args>\n" % (c * arity, c * arity + arity - 1))
    w("</group>\n</constraints>\n</instance>\n")


def gcd(a, b):
    while b:
        a, b = b, a % b
    return a


def main():
    if sys.argv[1] == "--big":
        big_extension(int(sys.argv[2]))
        return
    x3, x21 = Generator(int(sys.argv[1])).make()
    open(sys.argv[2], "w").write(x3)
    open(sys.argv[3], "w").write(x21)


if __name__ == "__main__":
    main()
