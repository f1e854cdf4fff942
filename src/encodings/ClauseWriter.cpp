/*
 * Implements the buffered descriptor writer. attach takes ownership of a descriptor and resets the
 * byte count and the bound. flush and copyFrom send their bytes through writeAll, which checks the
 * bound and loops over partial writes. fail keeps the first errno and throws. After a failure
 * every later write throws again with that first errno, while close catches the throw and reports
 * through error() instead.
 */
#include "encodings/ClauseWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

ClauseWriter::ClauseWriter()
    : fd(-1), err(0), pos(0), written(0), limit(unbounded), buf(new char[bufferSize]) {}

ClauseWriter::~ClauseWriter() {
  if (fd >= 0) ::close(fd);
  delete[] buf;
}

void ClauseWriter::attach(int f, uint64_t maxBytes) {
  if (fd >= 0) ::close(fd);
  fd = f;
  err = 0;
  pos = 0;
  written = 0;
  limit = maxBytes;
}

void ClauseWriter::fail(int e) {
  if (err == 0) err = e;
  // The buffer is emptied before the throw, so a later close() has nothing left to flush and does
  // not retry the same bytes.
  pos = 0;
  throw WriteFailure{e};
}

void ClauseWriter::writeAll(const char* s, size_t n) {
  if (err != 0) fail(err);
  // The whole of n is checked against what remains of the bound before any byte goes out, so a
  // refused write adds nothing to the file; with the unbounded limit this never fires.
  if (n > limit - written) fail(0);
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    // A write that returns 0 would make this loop spin forever, so it counts as an I/O error.
    if (w == 0) fail(EIO);
    s += w;
    n -= (size_t)w;
    written += (uint64_t)w;
  }
}

void ClauseWriter::flush() {
  size_t n = pos;
  pos = 0;
  if (n > 0) writeAll(buf, n);
}

void ClauseWriter::copyFrom(int in) {
  flush();
  if (limit != unbounded) {
    struct stat st;
    // Only a regular input with a known offset is checked in advance, by its remaining size; if
    // lseek or fstat fails, the check is skipped.
    off_t at = lseek(in, 0, SEEK_CUR);
    if (fstat(in, &st) == 0 && at >= 0 && st.st_size > at &&
        (uint64_t)(st.st_size - at) > limit - written)
      fail(0);
  }
  // In-kernel copy where both ends allow it (no pass through this buffer),
  // else blocks through the buffer.
  for (;;) {
    // Up to 1 GiB per call; the loop repeats until a call returns 0 at the end of the input.
    ssize_t n = copy_file_range(in, nullptr, fd, nullptr, (size_t)1 << 30, 0);
    if (n > 0) {
      written += (uint64_t)n;
      continue;
    }
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF)
      break;  // not between these two files: copy through the buffer
    fail(errno);
  }
  for (;;) {
    ssize_t n = ::read(in, buf, bufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) return;
    writeAll(buf, (size_t)n);
  }
}

int ClauseWriter::detach() {
  flush();
  int f = fd;
  fd = -1;
  return f;
}

bool ClauseWriter::close() {
  if (fd < 0) return err == 0;
  try {
    flush();
  } catch (const WriteFailure&) {
  }
  // A close error is kept only when no earlier failure was recorded.
  if (::close(fd) != 0 && err == 0) err = errno;
  fd = -1;
  return err == 0;
}

void appendLiteral(std::string& out, int l) {
  out += std::to_string(l);
  out += ' ';
}
