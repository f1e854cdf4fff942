/*
 * Reads the environment once to decide whether the expensive invariant checks run.
 */
#include "network/Invariants.h"

#include <cstdlib>
#include <cstring>

bool invariants::deepChecks() {
  // The static local caches the answer, so later changes to the environment variable have no
  // effect.
  static const bool on = [] {
    const char* s = std::getenv("VANTOR_DEEP_CHECKS");
    return s && *s && std::strcmp(s, "0") != 0;
  }();
  return on;
}
