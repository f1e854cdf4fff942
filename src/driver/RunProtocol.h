#pragma once
// Run protocol of the program: argument pre-scan, reading the instance from
// standard input, interrupt handling, solver creation, search and report.

class Solver;

// The running solver; null until createSolver has returned.
extern Solver* s;

// Read an XCSP3 optimisation instance as its constraints only
// ("-ignoreObjective" before the mode).
extern bool ignoreObjective;

// Installed for SIGINT, SIGTERM and SIGALRM once the instance is read: the
// solver's final report for an unknown result, then the end of the process.
void handle_interrupt(int sig);

// Sets the builder's switches from the command line.  Returns false when the
// help text is asked for (no argument, or "-h" first).  A leading "-decExtN"
// is dropped from argc/argv, then "-seed N" right after it (or first), then
// a "-ignoreObjective", so that argv[1] is the mode; seed is N, or 0 without
// "-seed".  A seed that is not a whole number in 0..2147483647 ends the
// process with status 1.
bool prescanArguments(int& argc, char**& argv, int& seed);

// The whole run.  Returns only the status of the help text (0) and of an
// unexpected exception (1); every other run ends inside, through the report
// of its mode or endRun.
int runMain(int argc, char** argv);
