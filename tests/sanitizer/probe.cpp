// Commits on demand one fault that the sanitizer build reports: "ub" a
// signed overflow, "heap" a read past a heap block, "assert" a failed
// assertion (the sanitizer build keeps them on), "none" nothing (status
// 0).  Built only with the sanitizers, for the test that proves their
// reports are seen by the suite.
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: sanitizer_probe ub|heap|assert|none\n");
    return 2;
  }
  // volatile: the compiler may neither fold the faults away nor prove them.
  volatile int big = INT_MAX;
  volatile int one = argc - 1;
  if (!strcmp(argv[1], "ub")) {
    int sum = big + one;
    printf("%d\n", sum);
    return 0;
  }
  if (!strcmp(argv[1], "heap")) {
    // Through a volatile pointer: the object-size check of the undefined
    // behaviour sanitizer cannot see the block, the address sanitizer can.
    char* volatile block = static_cast<char*>(malloc(4));
    volatile char c = block[4 + one * 4];
    free(block);
    printf("%d\n", c);
    return 0;
  }
  if (!strcmp(argv[1], "assert")) {
    assert(one == 0);
    return 0;
  }
  return 0;
}
