/*
 * Manages the storage of a bit array in three modes: calloc memory for small tables, an anonymous
 * private mapping for tables of at least mapThreshold bytes, and caller-owned words lent through
 * borrow. The mapped and borrowed flags record which mode is in use. Every path that replaces the
 * storage first releases the old storage according to those flags. reset zeroes the bits in place.
 */
#include "network/TableauBit.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {
// munmap needs the length, so size must still be the word count of the storage being released.
void release(uint64_t* tab, int size, bool mapped) {
  if (!tab) return;
  if (mapped)
    munmap(tab, (size_t)size * sizeof(uint64_t));
  else
    std::free(tab);
}
}  // namespace

void TableauBit::initTab(int sz) {
  // Release runs before size is overwritten, because it needs the old length.
  if (!borrowed) release(tab, size, mapped);
  borrowed = false;
  tab = nullptr;
  // For example, sz = 100 gives 100 / 64 + 1 = 2 words.
  size = (int)(((unsigned)sz >> 6) + 1);
  size_t bytes = (size_t)size * sizeof(uint64_t);
  // With 8-byte words, the 1 MiB threshold is reached at 131072 words, about 8.4 million bits.
  mapped = bytes >= mapThreshold;
  void* p;
  if (mapped) {
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
             -1, 0);
    if (p == MAP_FAILED) p = nullptr;
  } else
    p = std::calloc((size_t)size, sizeof(uint64_t));
  if (!p) {
    // The object is left empty before the throw, so a later initTab or freeTab has nothing stale
    // to release.
    size = 0;
    mapped = false;
    throw std::runtime_error("not enough memory for a bit table of " + std::to_string(bytes) +
                             " bytes");
  }
  tab = static_cast<uint64_t*>(p);
}

void TableauBit::freeTab() {
  if (!borrowed) release(tab, size, mapped);
  borrowed = false;
  tab = nullptr;
  size = 0;
  mapped = false;
}

void TableauBit::borrow(uint64_t* words, int n) {
  if (!borrowed) release(tab, size, mapped);
  tab = words;
  size = n;
  mapped = false;
  borrowed = true;
  // Borrowed words are zeroed here, so a borrowed table starts zeroed like one from initTab.
  std::memset(tab, 0, (size_t)n * sizeof(uint64_t));
}

void TableauBit::reset() {
  size_t bytes = (size_t)size * sizeof(uint64_t);
  // Dropping the pages of a mapping gives zero pages back without
  // touching (and so committing) the whole table.
  if (mapped && madvise(tab, bytes, MADV_DONTNEED) == 0) return;
  std::memset(tab, 0, bytes);
}
