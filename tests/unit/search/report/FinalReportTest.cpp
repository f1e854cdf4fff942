// The shared end of every run: bytes in call order across both streams,
// output of any length, interrupts held while the report is written, and a
// run whose standard output lost anything ends with status 1, never with
// the status of its answer.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "search/FinalReport.h"
#include "support/Child.h"

namespace {

using support::Captured;

// Runs body in a child whose standard output goes to outPath (a fresh
// temporary file when null) and whose standard error goes to a temporary
// file, or to the same file as standard output when shared.  The report is
// to end the process: a body that returns ends with status 99.
Captured inChild(const std::function<void()>& body, const char* outPath = nullptr,
                 bool shared = false) {
  support::ChildStreams streams;
  streams.outPath = outPath;
  streams.shared = shared;
  streams.statusIfBodyReturns = 99;
  return support::runInChild(body, streams);
}

TEST(FinalReport, BytesFollowTheCallsAcrossBothStreams) {
  // Both streams into one file, as with 2>&1: what the streams held before
  // comes first, then the report's lines in the order they were given.
  Captured e = inChild(
      [] {
        printf("c buffered before\n");
        std::cerr << "c unbuffered before\n";
        FinalReport r;
        r.err("c \nc # temps = %g\n", 0.5);
        r.out("d CHECKS %llu\n", 12345678901234ULL);
        r.err("c # Memory used           : %lluMb\n", 7ULL);
        r.out("s SATISFIABLE\nv");
        r.out(" %d", -3);
        r.out("\n");
        r.end(10);
      },
      nullptr, true);
  EXPECT_EQ(e.status, 10);
  EXPECT_EQ(e.out,
            "c buffered before\nc unbuffered before\nc \nc # temps = 0.5\nd CHECKS 12345678901234\n"
            "c # Memory used           : 7Mb\ns SATISFIABLE\nv -3\n");
}

TEST(FinalReport, OutputLongerThanItsBuffersIsWrittenWhole) {
  std::string name(10000, 'n');
  name.back() = 'Z';
  std::string expected = "v ";
  for (int i = 0; i < 3000; i++) expected += std::to_string(i * 7 - 5000) + " ";
  expected += name + " 0\n";
  Captured e = inChild([&] {
    FinalReport r;
    r.out("v ");
    for (int i = 0; i < 3000; i++) r.out("%d ", i * 7 - 5000);
    r.outText(name);
    r.out(" 0\n");
    r.errText(name.data(), name.size());
    r.end(20);
  });
  EXPECT_EQ(e.status, 20);
  EXPECT_EQ(e.out, expected);
  EXPECT_EQ(e.err, name);
}

TEST(FinalReport, LostStandardOutputEndsWithStatus1) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* what;
    std::function<void()> body;
    int status;
  } cases[] = {
      {"the status line of the report",
       [] {
         FinalReport r;
         r.err("c \n");
         r.out("s UNSATISFIABLE\n");
         r.end(20);
       },
       1},
      {"a line the mode wrote through the C++ stream, then an end without report",
       [] {
         std::cout << "s 42" << std::endl;
         FinalReport r;
         r.finish();
         endRun(0);
       },
       1},
      {"a line written with printf, then the report's own lines on standard error",
       [] {
         printf("v 1 2 3\n");
         FinalReport r;
         r.err("c done\n");
         r.end(10);
       },
       1},
      {"nothing on standard output: the status stands",
       [] {
         FinalReport r;
         r.err("c # temps = 0\n");
         r.finish();
         endRun(0);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Captured e = inChild(c.body, "/dev/full");
    EXPECT_EQ(e.status, c.status);
    bool said = e.err.find("c standard output could not be written") != std::string::npos;
    EXPECT_EQ(said, c.status == 1) << e.err;
  }
}

volatile sig_atomic_t handled = 0;
void onAlarm(int) {
  handled = 1;
  static const char msg[] = "handled\n";
  ssize_t w = write(1, msg, sizeof(msg) - 1);
  (void)w;
}

TEST(FinalReport, InterruptsWaitUntilTheReportIsWritten) {
  Captured e = inChild([] {
    signal(SIGALRM, onAlarm);
    FinalReport r;
    raise(SIGALRM);
    r.out("%s\n", handled ? "ran inside" : "held");
    r.finish();  // the held signal is delivered here
    r.out("%s\n", handled ? "after" : "lost");
    r.end(0);
  });
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "held\nhandled\nafter\n");
}

}  // namespace
