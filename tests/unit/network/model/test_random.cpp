#include <gtest/gtest.h>

#include <cstdlib>

#include "network/Random.h"

// The program's stream must be the C library's random() draw for draw: the
// pinned local-search runs and every seed a user noted depend on it.
TEST(Random, SameNumbersAsTheLibraryForEverySeed) {
  // 0 is taken as 1; seeds from 2^31 on are negative as the generator's
  // first word, which its Lehmer step handles on its own path.
  const unsigned seeds[] = {0u,          1u,          2u,          5u,          12345u,
                            2147483646u, 2147483647u, 2147483648u, 3000000000u, 4294967295u};
  for (unsigned s : seeds) {
    Random::seed(s);
    srandom(s);
    for (int i = 0; i < 5000; i++)
      ASSERT_EQ(Random::next(), (int)random()) << "seed " << s << ", draw " << i;
  }
}

TEST(Random, ReseedingRestartsTheStream) {
  Random::seed(77);
  int first[8];
  for (int& x : first) x = Random::next();
  for (int i = 0; i < 100; i++) Random::next();
  Random::seed(77);
  for (int x : first) EXPECT_EQ(Random::next(), x);
}
