#pragma once

// Running a piece of code in a child process with its standard streams
// captured, for the code that ends the process (reports, errors), and
// reading back the files the code under test writes.

#include <functional>
#include <string>

namespace support {

// How a child ended and what it wrote.
struct Captured {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out, err;
};

struct ChildStreams {
  // Standard output goes to this existing file instead of a fresh temporary
  // one (out is then left empty).
  const char* outPath = nullptr;
  // Standard error goes where standard output goes, as with 2>&1.
  bool shared = false;
  // Exit status of a child whose body returns.
  int statusIfBodyReturns = 0;
};

Captured runInChild(const std::function<void()>& body, const ChildStreams& streams = {});

// The whole content of a file, byte for byte ("" when it cannot be read).
std::string readFile(const std::string& path);

}  // namespace support
