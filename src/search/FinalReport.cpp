#include "search/FinalReport.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Whether a write to standard output failed during the run, and the first
// known reason (0 when the stream kept it to itself).  Set and read by the
// one thread, possibly inside a handler.
volatile sig_atomic_t lost = 0;
volatile sig_atomic_t lostErrno = 0;

void noteLost(int e) {
  if (!lostErrno) lostErrno = e;
  lost = 1;
}

const char* errorText(int e) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
  const char* d = strerrordesc_np(e);  // a constant string, safe in a handler
  return d ? d : "unknown error";
#else
  return strerror(e);
#endif
}

// All of [s, s + n) to fd, through interrupted calls and a non-blocking
// descriptor; 0 or the error that stopped it.
int writeAll(int fd, const char* s, size_t n) {
  while (n) {
    ssize_t w = write(fd, s, n);
    if (w > 0) {
      s += w;
      n -= (size_t)w;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return w < 0 ? errno : EIO;
  }
  return 0;
}

// Pushes out what the C++ and C streams hold; a failure of standard output
// (now or in an earlier write the stream kept to itself) counts as lost.
void flushStreams() {
  std::cout.flush();
  std::cerr.flush();
  if (fflush(stdout) != 0) noteLost(errno);
  fflush(stderr);
  if (ferror(stdout) || std::cout.bad()) noteLost(0);
}

[[noreturn]] void endProcess(int status) {
  if (lost) {
    char msg[256];
    int n = snprintf(msg, sizeof(msg), "c standard output could not be written%s%s%s: no result\n",
                     lostErrno ? " (" : "", lostErrno ? errorText(lostErrno) : "",
                     lostErrno ? ")" : "");
    if (n > 0) writeAll(STDERR_FILENO, msg, (size_t)n < sizeof(msg) ? (size_t)n : sizeof(msg) - 1);
    status = 1;
  }
  // Every stream is flushed by now; exit handlers are skipped because this
  // may run from an interrupt handler, where they could meet a heap or a
  // lock the interrupted code was in the middle of.
  _exit(status);
}

}  // namespace

InterruptHold::InterruptHold() : held(true) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGALRM);
  sigprocmask(SIG_BLOCK, &set, &before);
}

void InterruptHold::release() {
  if (held) sigprocmask(SIG_SETMASK, &before, nullptr);
  held = false;
}

FinalReport::FinalReport() {
  outSink.fd = STDOUT_FILENO;
  outSink.len = 0;
  errSink.fd = STDERR_FILENO;
  errSink.len = 0;
  flushStreams();
}

bool FinalReport::outputLost() { return lost != 0; }

void FinalReport::drain(Sink& to) {
  if (!to.len) return;
  int e = writeAll(to.fd, to.buf, to.len);
  if (e && to.fd == STDOUT_FILENO) noteLost(e);
  to.len = 0;
}

FinalReport::Sink& FinalReport::select(Sink& to) {
  drain(&to == &outSink ? errSink : outSink);
  return to;
}

void FinalReport::add(Sink& to, const char* fmt, va_list ap) {
  va_list again;
  va_copy(again, ap);
  size_t room = sizeof(to.buf) - to.len;
  int n = vsnprintf(to.buf + to.len, room, fmt, ap);
  if (n >= 0 && (size_t)n >= room) {
    // Did not fit behind what is pending: write that, then format again.
    drain(to);
    n = vsnprintf(to.buf, sizeof(to.buf), fmt, again);
    if (n >= (int)sizeof(to.buf)) n = (int)sizeof(to.buf) - 1;
  }
  va_end(again);
  if (n > 0) to.len += (size_t)n;
}

void FinalReport::addText(Sink& to, const char* s, size_t n) {
  while (n) {
    if (to.len == sizeof(to.buf)) drain(to);
    size_t k = sizeof(to.buf) - to.len;
    if (k > n) k = n;
    memcpy(to.buf + to.len, s, k);
    to.len += k;
    s += k;
    n -= k;
  }
}

void FinalReport::out(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  add(select(outSink), fmt, ap);
  va_end(ap);
}

void FinalReport::err(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  add(select(errSink), fmt, ap);
  va_end(ap);
}

void FinalReport::outText(const char* s, size_t n) { addText(select(outSink), s, n); }

void FinalReport::errText(const char* s, size_t n) { addText(select(errSink), s, n); }

void FinalReport::end(int status) {
  drain(outSink);
  drain(errSink);
  flushStreams();
  endProcess(status);
}

void FinalReport::finish() {
  drain(outSink);
  drain(errSink);
  hold.release();
}

void endRun(int status) {
  FinalReport r;
  r.end(status);
}
