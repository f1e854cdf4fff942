/*
 * Stores binary relations as bit matrices, either from value 0 or over a value window whose
 * offsets are subtracted before indexing, and tells whether a range fits within maxMatrixBits.
 * Each constructor sets type 2 and writes the semantic to both fields.
 */
#include "network/relations/RelationExtBin.h"

#include <iostream>
#include <stdexcept>

RelationExtBin::RelationExtBin(int nbL, int nbC, bool semantic)
    : semanticConflicts(semantic),
      m(new MatriceBin((unsigned)nbL, (unsigned)nbC)),
      nbLigne(nbL),
      nbColonne(nbC),
      offRow(0),
      offCol(0) {
  type = 2;
  // RelationExt's constructor left its own field false, and getSemantic reads that one, so it is
  // set here too.
  RelationExt::semanticConflicts = semantic;
}

RelationExtBin::RelationExtBin(const std::string& n, int nbL, int nbC, bool semantic)
    : semanticConflicts(semantic),
      m(new MatriceBin((unsigned)nbL + 1, (unsigned)nbC + 1)),
      name(n),
      nbLigne(nbL),
      nbColonne(nbC),
      offRow(0),
      offCol(0) {
  type = 2;
  RelationExt::semanticConflicts = semantic;
}

RelationExtBin::RelationExtBin(const std::string& n, int minFirst, int maxFirst, int minSecond,
                               int maxSecond, bool semantic)
    : semanticConflicts(semantic),
      m(nullptr),
      name(n),
      nbLigne((int)((long long)maxFirst - minFirst + 1)),
      nbColonne((int)((long long)maxSecond - minSecond + 1)),
      offRow(minFirst),
      offCol(minSecond) {
  type = 2;
  RelationExt::semanticConflicts = semantic;
  if ((long long)maxFirst - minFirst + 1 > 2147483646LL ||
      (long long)maxSecond - minSecond + 1 > 2147483646LL)
    throw std::runtime_error("binary relation " + n + ": value range too large for a bit matrix");
  // An empty range such as minFirst 5, maxFirst 4 passes the check above with a count of 0 and
  // ends as a 2 x 2 matrix.
  if (maxFirst < minFirst || maxSecond < minSecond) {
    // No tuples: the same matrix as the 0-based one over no tuples.
    nbLigne = nbColonne = 1;
    offRow = offCol = 0;
  }
  m = new MatriceBin((unsigned)nbLigne + 1, (unsigned)nbColonne + 1);
}

bool RelationExtBin::canBeMatrix(int minFirst, int maxFirst, int minSecond, int maxSecond) {
  if (maxFirst < minFirst || maxSecond < minSecond) return true;  // no tuples: a 1 x 1 matrix
  long long rows = (long long)maxFirst - minFirst + 2;
  long long cols = (long long)maxSecond - minSecond + 2;
  long long words = cols / 64 + 1;
  // Checking rows and row width against 2^27 first keeps the product below 2^54, so it cannot
  // overflow; for example, values 0..9 and 0..99 give 11 rows of 2 words, which is 1408 bits.
  if (rows > maxMatrixBits || words * 64 > maxMatrixBits) return false;
  return rows * words * 64 <= maxMatrixBits;
}

bool RelationExtBin::canBeZeroBasedMatrix(int maxFirst, int maxSecond) {
  if (maxFirst < 0 || maxSecond < 0) return false;
  return canBeMatrix(0, maxFirst, 0, maxSecond);
}

void RelationExtBin::aff() {
  std::cout << "Semantic = " << (semanticConflicts ? 1 : 0) << "\n";
  m->aff();
}
