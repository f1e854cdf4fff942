#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>

// The files through which a CNF file reaches its name.  Both live in the
// folder of the target: a scratch file for the clauses and the result file
// (header and clauses), which takes the target's name by one rename once it
// is complete, so that a reader of the target, or a run writing the same
// name at the same time, only ever sees a whole file.  The scratch file and,
// where the file system allows it, the result file have no name while they
// are written, so nothing is left behind even by a killed process.
// Temporary names, where one is needed, are unique and created exclusively
// (a link planted at any name is never followed); a symbolic link at the
// target's name is refused.  A target that is a device, a FIFO or a socket
// (a pipe to a SAT solver, /dev/null) is written in place.
//
// Failures set error() (errno) and, where errno alone would mislead,
// detail(); nothing is written to the streams here.
class OutputFiles {
 public:
  explicit OutputFiles(const std::string& target);
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Looks at the target and opens its folder.
  bool prepare();
  // A file without a name in the target's folder, open for reading and
  // writing; -1 on failure.
  int openScratch();
  // The file that will become the target, open for writing; -1 on failure.
  int openResult();
  // Closes fd (from openResult) and gives the result the target's name;
  // false on failure, with the temporary file removed.
  bool publish(int fd);
  // Removes a named temporary file that exists now, if any.  Safe in a
  // signal handler.
  void discard();

  // The target is written in place (device, FIFO, socket).
  bool inPlace() const { return direct; }
  bool isPublished() const { return published != 0; }
  int error() const { return err; }
  const char* detail() const { return why; }

  // Use named temporary files even where anonymous ones are possible (for
  // the file systems that have none; tests reach that path with it).
  static bool anonymousFiles;

 private:
  // Creates a new file of a unique name in the folder (exclusive creation,
  // links never followed); the name goes to tempName.
  int createUnique(int flags, mode_t mode);
  // Links the anonymous file fd under a unique name in the folder.
  bool linkUnique(int fd);
  void nextName();
  bool failed(int e, const char* text = nullptr);

  std::string target;
  std::string base;  // last component of target
  int dirFd;
  bool direct;
  bool anonymousResult;
  int err;
  const char* why;
  // A named temporary exists under tempName: read by discard().
  volatile sig_atomic_t tempLive;
  volatile sig_atomic_t published;
  char tempName[256];
  unsigned long long seed;
};
