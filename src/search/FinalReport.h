#pragma once
// The one way a run ends.  Every mode's final report is written through a
// FinalReport: the interrupt signals are held while it is written (a signal
// arriving meanwhile cannot start a second report), its lines are formatted
// into fixed buffers and handed to write(2) (no allocation, so the report may
// run from the interrupt handler), and the process only ends with a result
// status when standard output really took every byte written to it during
// the run; otherwise it says so on standard error and ends with status 1.

#include <signal.h>

#include <cstdarg>
#include <cstddef>
#include <string>

// Holds SIGINT, SIGTERM and SIGALRM while it lives (or until release): for
// the few updates of state that an interrupt report reads, which it must not
// see half done, and for the report itself.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold() { release(); }
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
  // Puts the signal mask back as it was before.
  void release();

 private:
  sigset_t before;
  bool held;
};

class FinalReport {
 public:
  // Holds SIGINT, SIGTERM and SIGALRM, then flushes what the C and C++
  // streams already hold, so that the report comes after it.
  FinalReport();
  FinalReport(const FinalReport&) = delete;
  FinalReport& operator=(const FinalReport&) = delete;

  // printf-style text for standard output and for standard error.  One call
  // formats at most a few hundred bytes; names of any length go through
  // outText / errText.  The order of the calls is the order of the bytes,
  // also when both streams lead to the same file.
  void out(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void err(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void outText(const char* s, size_t n);
  void outText(const std::string& s) { outText(s.data(), s.size()); }
  void errText(const char* s, size_t n);

  // Writes what is left and ends the process with status; with status 1 and
  // a message on standard error instead when standard output lost anything.
  [[noreturn]] void end(int status);
  // Writes what is left and puts the signal mask back as it was: for a
  // report after which the run goes on (the driver then ends it with endRun).
  void finish();

  // True once a write to standard output failed during this run.
  static bool outputLost();

 private:
  struct Sink {
    int fd;
    size_t len;
    char buf[4096];
  };
  void add(Sink& to, const char* fmt, va_list ap);
  void addText(Sink& to, const char* s, size_t n);
  // Writes the buffer of `to`; a failure on standard output is remembered.
  void drain(Sink& to);
  // The other stream's pending bytes go first, so that lines keep their order.
  Sink& select(Sink& to);

  InterruptHold hold;  // first member: held before anything is flushed
  Sink outSink, errSink;
};

// Ends the process as a report does, for the ends that write nothing more:
// the streams are flushed and checked, then status (or 1 with a message).
[[noreturn]] void endRun(int status);
