#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Buffered writer of DIMACS clause lines on a file descriptor.  Lines are
// assembled in a large buffer and written with one system call per buffer,
// so the cost of an encoding is the enumeration of its tuples, not output.
// The first failed write throws WriteFailure, so that an encoding stops at
// once instead of enumerating for output that can no longer be written; so
// does a write that would take the file beyond its size bound, before any
// byte of it is written.
class ClauseWriter {
 public:
  static const size_t bufferSize = 1 << 20;
  static const uint64_t unbounded = UINT64_MAX;

  // What stopped the writing: errno of the failed write, or 0 when the
  // size bound would have been passed.
  struct WriteFailure {
    int err;
  };

  ClauseWriter();
  ~ClauseWriter();

  // Writes to fd (owned from now on, closed by close()), from its current
  // offset, at most maxBytes bytes in all.
  void attach(int fd, uint64_t maxBytes = unbounded);
  // Flushes and gives the descriptor back without closing it.
  int detach();
  // Flushes and closes; false with error() set when a write or the close
  // failed (never throws).
  bool close();
  bool isOpen() const { return fd >= 0; }
  // errno of the first failure, 0 if none.
  int error() const { return err; }
  // Bytes given to the writer so far (written or still in the buffer).
  uint64_t size() const { return written + pos; }

  // One literal followed by a blank.
  void lit(int l) {
    if (pos + 16 > bufferSize) flush();
    char* p = buf + pos;
    unsigned u;
    if (l < 0) {
      *p++ = '-';
      u = 0u - (unsigned)l;
    } else {
      u = (unsigned)l;
    }
    char tmp[12];
    int k = 0;
    do {
      tmp[k++] = (char)('0' + u % 10);
      u /= 10;
    } while (u);
    while (k) *p++ = tmp[--k];
    *p++ = ' ';
    pos = (size_t)(p - buf);
  }
  // Pre-rendered text (literals with their blanks).
  void text(const char* s, size_t n) {
    if (pos + n > bufferSize) {
      flush();
      if (n > bufferSize) {
        writeAll(s, n);
        return;
      }
    }
    for (size_t i = 0; i < n; i++) buf[pos + i] = s[i];
    pos += n;
  }
  // Ends the current clause: "0" and a line end.
  void end() {
    if (pos + 2 > bufferSize) flush();
    buf[pos++] = '0';
    buf[pos++] = '\n';
  }
  // Plain text (the header line).
  void raw(const std::string& s) { text(s.data(), s.size()); }

  // Writes the buffer out; throws WriteFailure on a failed write or when
  // the bound would be passed.
  void flush();
  // Flushes, then copies everything readable from in (from its current
  // offset) behind what was written; throws WriteFailure like flush, also
  // for a failed read.
  void copyFrom(int in);

 private:
  void writeAll(const char* s, size_t n);
  [[noreturn]] void fail(int e);

  int fd;
  int err;
  size_t pos;
  uint64_t written;
  uint64_t limit;
  char* buf;
};

// Appends the text of literal l followed by a blank to out.
void appendLiteral(std::string& out, int l);
