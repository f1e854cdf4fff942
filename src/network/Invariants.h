#pragma once

// Invariant checks.  Cheap ones are plain assert() calls: on in the
// sanitizer build, compiled out in Release (NDEBUG).  Expensive ones (scans
// of whole structures) go through VANTOR_DEEP_ASSERT, which in a build with
// assertions runs only when the environment variable VANTOR_DEEP_CHECKS is
// set to a non-empty value other than 0, and is compiled out with NDEBUG.

#include <cassert>

namespace invariants {
// Whether VANTOR_DEEP_CHECKS asks for the expensive checks (read once).
bool deepChecks();
}  // namespace invariants

#ifdef NDEBUG
#define VANTOR_DEEP_ASSERT(e) ((void)0)
#else
#define VANTOR_DEEP_ASSERT(e) assert(!invariants::deepChecks() || (e))
#endif
