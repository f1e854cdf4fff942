// The size bound of an encoder (the lower bound it refuses on before
// writing, the exact bound while writing) and an interrupt in the middle of
// an encoding.

#include <gtest/gtest.h>

#include <csignal>

#include "EncodingTestUtil.h"
#include "encodings/Encoder.h"
#include "encodings/Encodings.h"

namespace {

const char* const allOptions[] = {"-conflict", "-support", "-0AC",   "-mixed",
                                  "-log",      "-logsup",  "-order", "-ordersup"};

// Networks whose per-variable clauses weigh differently: a single value,
// values whose numbers take several digits, and a constraint.
void oneValue(Net& net) { net.var("x", {7}); }
void wideDomains(Net& net) {
  std::vector<int> values;
  for (int v = 0; v < 120; v++) values.push_back(v);
  Variable* x = net.var("x", values);
  Variable* y = net.var("y", {0, 1, 2});
  net.var("z", values);
  net.con({x, y}, [](const int* t) { return t[0] % 3 != t[1]; });
}
void binary(Net& net) {
  Variable* x = net.var("x", {0, 1});
  Variable* y = net.var("y", {0, 1, 2});
  net.con({x, y}, [](const int* t) { return t[1] == t[0] + 1; });
}

struct Built {
  Net net;
  Encoder* enc;
  Built(void (*build)(Net&), const char* option, const std::string& out) {
    build(net);
    enc = createEncoder(option, out, net.cons, net.vars, net.maxArity(), net.maxDom());
  }
};

// The bound checked before writing is a true lower bound (a run is never
// refused for a file that would fit), and a bound of exactly the file's
// size lets the same file through while one byte less stops the run with
// status 1 and leaves nothing behind.
TEST(SizeBound, LowerBoundAndExactBound) {
  for (void (*build)(Net&) : {oneValue, wideDomains, binary}) {
    for (const char* o : allOptions) {
      SCOPED_TRACE(o);
      ScratchDir dir;
      std::string out = dir.file("out.cnf");
      std::string whole;
      uint64_t least;
      {
        Built b(build, o, out);
        least = b.enc->minimumBytes();
        b.enc->search(true);
        whole = readFile(out);
      }
      EXPECT_LE(least, whole.size());
      EXPECT_GE(least, 10u);
      unlink(out.c_str());
      {
        Built b(build, o, out);
        b.enc->setMaxBytes(whole.size());
        b.enc->search(true);
        EXPECT_TRUE(readFile(out) == whole);
      }
      unlink(out.c_str());
      EXPECT_EXIT(
          {
            Built b(build, o, out);
            b.enc->setMaxBytes(whole.size() - 1);
            b.enc->search(true);
            exit(0);
          },
          testing::ExitedWithCode(1), "would be larger than the bound of [0-9]+ bytes");
      EXPECT_TRUE(dir.entries().empty());
    }
  }
}

// The direct encodings' at-most-one clauses are counted before anything is
// written: a domain of 100000 values (5e9 clauses, tens of GB) is refused
// at once under a bound of one megabyte.
TEST(SizeBound, RefusedBeforeWriting) {
  for (const char* o : {"-conflict", "-support", "-0AC", "-mixed"}) {
    SCOPED_TRACE(o);
    ScratchDir dir;
    EXPECT_EXIT(
        {
          Net net;
          std::vector<int> values;
          for (int v = 0; v < 100000; v++) values.push_back(v);
          net.var("x", values);
          Encoder* e = createEncoder(o, dir.file("out.cnf"), net.cons, net.vars, 0, 100000);
          e->setMaxBytes(1 << 20);
          e->search(true);
          exit(0);
        },
        testing::ExitedWithCode(1), "bound of 1048576 bytes \\(at least [0-9]{11} bytes\\)");
    EXPECT_TRUE(dir.entries().empty());
  }
}

Encoder* running = nullptr;
int checksBeforeSignal = 0;

void onInterrupt(int) { running->showFinal(3); }

// An interrupt in the middle of an encoding (here raised by the constraint
// check itself) removes what was written, says so and ends with status 30;
// a file already there keeps its content.  After the file is in place an
// interrupt gets the ordinary report.
TEST(EncoderInterrupt, RemovesEverythingAndSaysSo) {
  for (const char* o : allOptions) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(o) + (existing ? " over an existing file" : ""));
      ScratchDir dir;
      std::string out = dir.file("out.cnf");
      if (existing) std::ofstream(out) << "old";
      EXPECT_EXIT(
          {
            Net net;
            Variable* x = net.var("x", {0, 1, 2, 3});
            Variable* y = net.var("y", {0, 1, 2, 3});
            checksBeforeSignal = 5;
            net.con({x, y}, [](const int* t) {
              if (--checksBeforeSignal == 0) raise(SIGALRM);
              return t[0] != t[1];
            });
            running = createEncoder(o, out, net.cons, net.vars, 2, 4);
            signal(SIGALRM, onInterrupt);
            running->search(true);
            exit(0);
          },
          testing::ExitedWithCode(30),
          "c interrupted: the encoding did not finish and nothing was written to \".*out.cnf\"");
      EXPECT_EQ(dir.entries(),
                existing ? std::vector<std::string>{"out.cnf"} : std::vector<std::string>{});
      if (existing) {
        EXPECT_EQ(readFile(out), "old");
      }
    }
  }
  ScratchDir dir;
  EXPECT_EXIT(
      {
        Net net;
        binary(net);
        Encoder* e = createEncoder("-support", dir.file("out.cnf"), net.cons, net.vars, 2, 3);
        e->search(true);
        e->showFinal(3);
        exit(0);
      },
      testing::ExitedWithCode(0), "c # temps = ");
}

}  // namespace
