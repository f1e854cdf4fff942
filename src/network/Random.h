#pragma once

#include <cstdint>

// The program's one stream of pseudo-random numbers.  It is the additive
// feedback generator of the C library's random() in its default
// configuration (31 words, x[i] = x[i-31] + x[i-3] mod 2^32, the output is
// x[i] >> 1, seeded by a Lehmer sequence and 310 discarded draws), so a
// seed gives exactly the numbers srandom/random give, without the lock and
// the library call that each random() costs.  Before any seed the stream is
// the one of seed 1, as the library's is.  Every draw of the program goes
// through here: a draw taken elsewhere would not advance this stream.
struct RandomState {
  uint32_t x[31];
  int front;  // word that receives the next sum
  int rear;   // word added to it (front - 3 modulo 31)

  constexpr uint32_t step() {
    uint32_t v = x[front] += x[rear];
    if (++front == 31) front = 0;
    if (++rear == 31) rear = 0;
    return v >> 1;
  }
  static constexpr RandomState seeded(unsigned seed) {
    RandomState s{};
    if (seed == 0) seed = 1;
    s.x[0] = seed;
    int32_t word = (int32_t)seed;
    for (int i = 1; i < 31; i++) {
      // word = 16807 * word mod (2^31 - 1), without overflow.
      long hi = word / 127773;
      long lo = word % 127773;
      word = (int32_t)(16807 * lo - 2836 * hi);
      if (word < 0) word += 2147483647;
      s.x[i] = (uint32_t)word;
    }
    s.front = 3;
    s.rear = 0;
    for (int i = 0; i < 310; i++) s.step();
    return s;
  }
};

class Random {
 public:
  // Restarts the stream as srandom(s) does.
  static void seed(unsigned s) { state = RandomState::seeded(s); }
  // Next number, in [0, 2^31), as random() (and rand()) would return it.
  static int next() { return (int)state.step(); }

 private:
  static inline RandomState state = RandomState::seeded(1);
};
