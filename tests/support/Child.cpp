/*
 * Runs a test body in a forked child with its standard output and error sent to temporary files
 * (or to a given file), then reports its exit status and what it wrote, and reads whole files
 * back.
 */
#include "support/Child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace support {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Captured runInChild(const std::function<void()>& body, const ChildStreams& streams) {
  char outTmp[] = "/tmp/vantor_test_outXXXXXX";
  char errTmp[] = "/tmp/vantor_test_errXXXXXX";
  // mkstemp fills in the XXXXXX of the local arrays, and those filled names are read and unlinked
  // after the child ends.
  int fo = streams.outPath ? open(streams.outPath, O_WRONLY) : mkstemp(outTmp);
  int fe = mkstemp(errTmp);
  // Buffered output is flushed before fork, so text still held in the parent's buffers is not
  // written a second time by the child.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fo, 1);
    dup2(streams.shared ? fo : fe, 2);
    body();
    fflush(stdout);
    fflush(stderr);
    // _exit skips atexit handlers and static destructors in the child, and it does not flush
    // stdio, which is why the flushes come first.
    _exit(streams.statusIfBodyReturns);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  close(fo);
  close(fe);
  Captured r;
  // A child killed by a signal leaves status at -1.
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  // With outPath, the caller reads that file itself, and out stays empty.
  if (!streams.outPath) {
    r.out = readFile(outTmp);
    unlink(outTmp);
  }
  r.err = readFile(errTmp);
  unlink(errTmp);
  return r;
}

}  // namespace support
