#include "driver/RunProtocol.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>

#include "driver/MyCallback.h"
#include "search/FinalReport.h"
#include "search/Solver.h"
#include "driver/InstanceReader.h"
#include "xcsp/XMLParser_libxml2.h"

using namespace std;

Solver* s = nullptr;
bool ignoreObjective = false;

void handle_interrupt(int sig) {
  (void)sig;
  if (!s) {
    // Interrupted while the network was being handed to the mode: there is
    // no search state to report.
    static const char msg[] = "c interrupted before the solver was created\n";
    ssize_t w = write(STDERR_FILENO, msg, sizeof(msg) - 1);
    (void)w;
    _exit(0);
  }
  // A report that ends the process decides the status; one that returns
  // (a mode without a status line) leaves it at 0.
  s->showFinal(3);
  endRun(0);
}

namespace {

// Modes that name constraints in their answer, or rewrite the instance, keep
// every intension constraint apart: a merged one would answer for several
// under one name.  ("-coMSSApp" is an older name that still counts.)
bool disablesMerge(const char* arg) {
  static const char* const names[] = {"-muc",
                                      "-preemptedMin",
                                      "-preemptedTal",
                                      "-restoreMUC",
                                      "-restoreLS",
                                      "-coMSSConstructive",
                                      "-coMSSDestructive",
                                      "-coMSSApp",
                                      "-interpretationToFalsifiedConstraints"};
  for (const char* n : names)
    if (!strcmp(arg, n)) return true;
  return false;
}

// "-seed N": N is a whole decimal number in 0..INT_MAX, the range of the
// seed the modes pass to srandom.
[[noreturn]] void badSeed(const char* text) {
  cerr << "c -seed needs a whole number from 0 to " << INT_MAX << ", not \"" << text << "\""
       << endl;
  exit(1);
}

int readSeed(const char* text) {
  if (!text) badSeed("");
  if (*text < '0' || *text > '9') badSeed(text);
  errno = 0;
  char* end = nullptr;
  long n = strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || n > INT_MAX) badSeed(text);
  return (int)n;
}

}  // namespace

bool prescanArguments(int& argc, char**& argv, int& seed) {
  if (argc < 2 || !strcmp(argv[1], "-h")) return false;
  if (!strcmp(argv[1], "-decExtN")) {
    MyCallback::decBin = true;
    argv++;
    argc--;
  } else {
    MyCallback::decBin = false;
  }
  seed = 0;
  if (argc >= 2 && !strcmp(argv[1], "-seed")) {
    seed = readSeed(argc >= 3 ? argv[2] : nullptr);
    // The mode moves to argv[1]; argv[0] keeps the command name.
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  ignoreObjective = false;
  if (argc > 1 && !strcmp(argv[1], "-ignoreObjective")) {
    ignoreObjective = true;
    argv[1] = argv[0];
    argv++;
    argc--;
  }
  MyCallback::mergeInt = true;
  for (int i = 0; i < argc; i++)
    if (disablesMerge(argv[i])) MyCallback::mergeInt = false;
  return true;
}

int runMain(int argc, char** argv) {
  int seed = 0;
  if (!prescanArguments(argc, argv, seed)) {
    MyCallback::showHelp();
    return 0;
  }
  try {
    MyCallback cb;
    InstanceReader reader(cb, ignoreObjective);
    reader.setPreferredExpressionRepresentation(CSPXMLParser::PREFIX);
    {
      // A document the reader or libxml2 rejects ends here with an
      // exception: nothing is solved on a partly built network.
      ifstream in("/dev/stdin", ios::in | ios::binary);
      reader.parse(in);
    }

    signal(SIGINT, handle_interrupt);
    signal(SIGTERM, handle_interrupt);
    signal(SIGALRM, handle_interrupt);

    s = cb.createSolver(seed, argc, argv);
    int res = s->search(true);
    s->showFinal(res);
  } catch (exception& e) {
    return CSPXMLParser::reportUnexpectedException(e);
  }
  // The report returned (a mode without a status of its own): the run ends
  // with 0, unless standard output lost what the mode wrote.
  endRun(0);
}
