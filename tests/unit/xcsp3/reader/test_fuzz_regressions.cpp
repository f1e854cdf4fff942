// Replays every input kept in fuzz/regressions-xcsp3/: each once crashed or
// hung the XCSP3 reader; it must now be read or rejected with a message.

#include <gtest/gtest.h>

#include <filesystem>

#include "unit/xcsp3/Xcsp3Harness.h"

namespace fs = std::filesystem;
using namespace vantor_test;

namespace {

TEST(Xcsp3Regressions, KeptInputsAreHandledCleanly) {
  fs::path dir = fs::path(VANTOR_FIXTURES) / ".." / ".." / "fuzz" / "regressions-xcsp3";
  int replayed = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".xml") continue;
    SCOPED_TRACE(e.path().filename().string());
    for (bool ignoreObjective : {false, true}) {
      ReadResult r = readXcsp3(fileContents(e.path().string()), ignoreObjective);
      if (r.failed) {
        EXPECT_FALSE(r.error.empty());
      }
    }
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
