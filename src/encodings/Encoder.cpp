/*
 * Drives the CNF output of every encoder. search prepares the output files and refuses at once
 * when the size lower bound already passes maxBytes. It then runs the subclass's encode into a
 * scratch file, writes the header to the result file, copies the scratch clauses behind it and
 * publishes the result. The literal tables give, for each variable and value index, its literal
 * list and its pre-rendered negated text, so the clause families can copy whole blocks per tuple.
 * Every failure ends the process through fileError or sizeError.
 */
#include "encodings/Encoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "encodings/VariableEncoding.h"

Encoder::Encoder(const std::string& name, const std::vector<Constraint*>& cs,
                 const std::vector<Variable*>& vs, int maxA, int maxD)
    : nbClauses(0),
      nbVars(0),
      file(nullptr),
      nameFile(name),
      maxBytes(ClauseWriter::unbounded),
      output(nullptr) {
  vecCont = cs;
  vecVar = vs;
  maxArity = maxA;
  maxDom = maxD;
  infoSys = new InfoSystem();
  size_t r = 1;  // never an empty scratch array, even when every scope is empty
  for (Constraint* c : vecCont)
    if ((size_t)c->arity > r) r = (size_t)c->arity;
  // These scratch arrays are shared by bindScope and enumerate for one constraint at a time, so
  // they are sized once for the largest arity.
  tupleIdx.assign(r, 0);
  tupleRecs.assign(r, nullptr);
  tupleValues.assign(r, 0);
  posTables.assign(r, nullptr);
  // If the same variable appears twice, emplace keeps its first index.
  for (size_t i = 0; i < vecVar.size(); i++) tableIndex.emplace(vecVar[i], (int)i);
  interruptedText = "c interrupted: the encoding did not finish and nothing was written to \"" +
                    nameFile + "\"\n";
  interruptedInPlaceText = "c interrupted: the encoding did not finish; what reached \"" +
                           nameFile + "\" is incomplete\n";
}

void Encoder::fileError(const char* what, int err, const char* text) {
  std::cout.flush();
  std::cerr << "c cannot " << what << " the CNF file \"" << nameFile
            << "\": " << (text ? text : strerror(err)) << std::endl;
  exit(1);
}

void Encoder::sizeError(uint64_t atLeast) {
  std::cout.flush();
  std::cerr << "c the CNF file \"" << nameFile << "\" would be larger than the bound of "
            << maxBytes << " bytes";
  if (atLeast) std::cerr << " (at least " << atLeast << " bytes)";
  std::cerr << "; nothing was written" << std::endl;
  exit(1);
}

// The verbosity flag is not used.
int Encoder::search(bool) {
  OutputFiles* out = new OutputFiles(nameFile);
  output = out;
  if (!out->prepare()) fileError("create", out->error(), out->detail());
  uint64_t least = minimumBytes();
  if (least > maxBytes) sizeError(least);

  int scratch = out->openScratch();
  if (scratch < 0) fileError("create", out->error(), out->detail());
  ClauseWriter w;
  w.attach(scratch, maxBytes);
  file = &w;
  try {
    encode();
    scratch = w.detach();
    file = nullptr;
    // The counts are known only after encode, which is why the clauses went to the scratch file
    // first and the header is written in front of them now.
    std::string header = "p cnf " + std::to_string(nbVars) + " " + std::to_string(nbClauses) + "\n";
    // The header must fit in what the scratch left of the bound: with maxBytes 1000 and 990 bytes
    // of clauses, "p cnf 12 40\n" (12 bytes) passes 10 and is refused.
    if (header.size() > maxBytes - w.size()) throw ClauseWriter::WriteFailure{0};
    // copyFrom reads from the current offset, so the scratch is rewound to its start.
    if (lseek(scratch, 0, SEEK_SET) != 0) throw ClauseWriter::WriteFailure{errno};
    int res = out->openResult();
    if (res < 0) fileError("create", out->error(), out->detail());
    // The result gets no bound of its own, since header plus scratch was checked just above.
    w.attach(res);
    w.raw(header);
    w.copyFrom(scratch);
    close(scratch);
    if (!out->publish(w.detach())) fileError("write", out->error(), out->detail());
  } catch (const ClauseWriter::WriteFailure& f) {
    // A failure of 0 means the size bound, every other value is an errno.
    out->discard();
    if (f.err == 0) sizeError(0);
    fileError("write", f.err);
  }
  return 0;
}

void Encoder::showFinal(int res) {
  // Once the result is published, an interrupt falls through to the ordinary report.
  if (res == 3 && !(output && output->isPublished())) {
    // An interrupt: only calls that are safe in a signal handler.
    if (output) output->discard();
    const std::string& t = output && output->inPlace() ? interruptedInPlaceText : interruptedText;
    ssize_t w = write(STDERR_FILENO, t.data(), t.size());
    (void)w;
    _exit(30);
  }
  FinalReport r;
  r.err("c \n");
  printStatistics(r);
  r.err("c # temps = %g\n", infoSys->tpsElapsed());
  uint64_t mem = infoSys->memUsed();
  // A reading of 0 is left out of the report.
  if (mem != 0) r.err("c # Memory used           : %lluMb\n", (unsigned long long)(mem / 1048576));
  r.finish();
}

// ---------------------------------------------------------------------------
// Lower bounds of the size

namespace {

// Saturates at UINT64_MAX, so a huge bound only ever compares as too large instead of wrapping to
// a small size.
uint64_t satAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t satMul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

}  // namespace

uint64_t Encoder::minimumBytes() {
  // "p cnf 0 0" and its line end.
  return satAdd(10, minimumVariableBytes());
}

uint64_t Encoder::minimumDirectBytes() const {
  // A literal takes at least 2 bytes ("1 "), a negated one 3, a line end
  // with its 0 two: the at-least-one clause of n values at least 2n + 2,
  // each of the n(n-1)/2 at-most-one clauses at least 8.
  uint64_t total = 0;
  for (Variable* x : vecVar) {
    uint64_t n = x->sizeDom > 0 ? (uint64_t)x->sizeDom : 0;
    total = satAdd(total, 2 * n + 2);
    // For n = 3 values: 2*3+2 = 8 bytes for the at-least-one clause and 3 pairs of 8 bytes ("-1 -2
    // 0\n") for the at-most-one clauses, 32 in all.
    total = satAdd(total, satMul(n * (n ? n - 1 : 0) / 2, 8));
  }
  return total;
}

uint64_t Encoder::minimumClauseBytes(const std::vector<VariableEncoding*>& encs) {
  uint64_t total = 0;
  // Each literal takes at least 2 bytes, and the clause end "0\n" adds 2.
  for (VariableEncoding* e : encs)
    for (const std::vector<int>& cl : e->getProhibitedValues())
      total = satAdd(total, 2 * (uint64_t)cl.size() + 2);
  return total;
}

// ---------------------------------------------------------------------------
// Literal tables

static void finishValue(std::vector<uint32_t>& off, std::vector<int>& lits,
                        std::vector<uint32_t>& toff, std::string& neg, const std::vector<int>& l) {
  // Value k of a variable covers lits[off[k]..off[k+1]) and neg[toff[k]..toff[k+1]); the end
  // offsets pushed here close each range.
  for (int x : l) {
    lits.push_back(x);
    appendLiteral(neg, -x);
  }
  off.push_back((uint32_t)lits.size());
  toff.push_back((uint32_t)neg.size());
}

void Encoder::buildTables(const std::vector<VariableEncoding*>& encs) {
  tables.assign(vecVar.size(), VarLits());
  for (size_t i = 0; i < vecVar.size(); i++) {
    VarLits& t = tables[i];
    int n = vecVar[i]->initSize;
    t.off.push_back(0);
    t.toff.push_back(0);
    for (int k = 0; k < n; k++)
      finishValue(t.off, t.lits, t.toff, t.neg, encs[i]->literalsOfProp(k));
  }
}

void Encoder::buildValueTables() {
  tables.assign(vecVar.size(), VarLits());
  std::vector<int> one(1);
  for (size_t i = 0; i < vecVar.size(); i++) {
    VarLits& t = tables[i];
    Variable* x = vecVar[i];
    t.off.push_back(0);
    t.toff.push_back(0);
    for (int k = 0; k < x->initSize; k++) {
      // Each value has exactly one literal, its global proposition number.
      one[0] = (int)x->getInfoByProp(k)->header.glbProp;
      finishValue(t.off, t.lits, t.toff, t.neg, one);
    }
  }
}

int Encoder::tableOf(const Variable* x) {
  auto it = tableIndex.find(x);
  if (it == tableIndex.end()) {
    std::cout.flush();
    std::cerr << "c variable " << x->name << " of a constraint is not in the network" << std::endl;
    exit(1);
  }
  return it->second;
}

void Encoder::bindScope(Constraint* c) {
  for (int i = 0; i < c->arity; i++) posTables[i] = &tables[tableOf(c->scope[i])];
}

// ---------------------------------------------------------------------------
// Shared clause families

void Encoder::writeAtLeastAtMostOne(Variable* x) {
  // Only the current sizeDom values are used, but each is looked up by its prop index. An
  // at-most-one clause is the negated text of two values put side by side, so with several
  // literals per value it forbids the two together.
  const VarLits& t = table(x);
  int n = x->sizeDom;
  for (int i = 0; i < n; i++) {
    unsigned k = x->infoVal[i]->header.prop;
    for (uint32_t q = t.off[k]; q < t.off[k + 1]; q++) lit(t.lits[q]);
  }
  endClause();
  for (int i = 0; i < n; i++) {
    unsigned ki = x->infoVal[i]->header.prop;
    for (int j = i + 1; j < n; j++) {
      unsigned kj = x->infoVal[j]->header.prop;
      file->text(t.neg.data() + t.toff[ki], t.toff[ki + 1] - t.toff[ki]);
      file->text(t.neg.data() + t.toff[kj], t.toff[kj + 1] - t.toff[kj]);
      endClause();
    }
  }
}

void Encoder::writeForbiddenClauses(Constraint* c) {
  bindScope(c);
  int r = c->arity;
  enumerate(c, [&](bool allowed) {
    if (allowed) return;
    for (int i = 0; i < r; i++) negatedValueText(i);
    endClause();
  });
}

void Encoder::writeTupleVariableClauses(Constraint* c) {
  bindScope(c);
  int r = c->arity;
  // f marks the first tuple variable of c, so that the final clause lists exactly the ones created
  // for this constraint.
  int f = VariableEncoding::currentProp;
  enumerate(c, [&](bool allowed) {
    if (!allowed) return;
    // currentProp is shared by every constraint, so tuple variables get distinct numbers across
    // the whole file.
    int t = VariableEncoding::currentProp++;
    nbVars++;
    lit(t);
    for (int i = 0; i < r; i++) negatedValueText(i);
    endClause();
    for (int i = 0; i < r; i++) {
      const VarLits& tb = *posTables[i];
      unsigned k = tupleRecs[i]->header.prop;
      for (uint32_t q = tb.off[k]; q < tb.off[k + 1]; q++) {
        lit(-t);
        lit(tb.lits[q]);
        endClause();
      }
    }
  });
  // When c allows no tuple, this clause is a bare "0", the empty clause, which makes the CNF
  // unsatisfiable.
  for (int t = f; t < VariableEncoding::currentProp; t++) lit(t);
  endClause();
}
