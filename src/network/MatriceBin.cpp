/*
 * Allocates a bit matrix as one zeroed block with a table of row pointers into it, refusing sizes
 * above maxBits, and prints it row by row.
 */
#include "network/MatriceBin.h"

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

MatriceBin::MatriceBin(unsigned l, unsigned c)
    : matrice(nullptr), size((int)(c / 64 + 1)), nbLigne(l), nbColonne(c) {
  // Worked example: l = c = 100000 gives size 1563 and 156300000 words, which is above maxBits /
  // 64 = 134217728, so the constructor throws.
  uint64_t words = (uint64_t)l * (uint64_t)size;
  if (words > maxBits / 64)
    throw std::runtime_error("binary relation too large for a bit matrix (" + std::to_string(l) +
                             " x " + std::to_string(c) + ")");
  // With zero rows, both allocations still get one element, so neither pointer is null.
  matrice = new uint64_t*[l ? l : 1];
  uint64_t* block = new uint64_t[words ? words : 1];
  std::memset(block, 0, (words ? words : 1) * sizeof(uint64_t));
  for (unsigned i = 0; i < l; i++) matrice[i] = block + (uint64_t)i * size;
}

void MatriceBin::aff() const {
  for (unsigned i = 0; i < nbLigne; i++) {
    std::string row;
    row.reserve(nbColonne);
    for (unsigned j = 0; j < nbColonne; j++) row += get(i, j) ? '1' : '0';
    std::cout << row << "\n";
  }
}
