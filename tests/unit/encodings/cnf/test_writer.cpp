// The buffered clause writer across buffer borders, the copy behind a
// header, and how it stops: at the first failed write, and before a write
// that would pass its size bound.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "EncodingTestUtil.h"
#include "encodings/ClauseWriter.h"

namespace {

int create(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Literals of every width and sign, pre-rendered blocks smaller and larger
// than the buffer, and line ends, written well past several buffer fills:
// the file is exactly the concatenation.
TEST(ClauseWriter, ContentAcrossBufferBorders) {
  ScratchDir dir;
  std::string path = dir.file("w.cnf");
  ClauseWriter w;
  int fd = create(path);
  ASSERT_GE(fd, 0);
  w.attach(fd);
  std::string expected;
  std::string big(ClauseWriter::bufferSize + 12345, 'x');
  const int lits[] = {1, -1, 9, -10, 123456, -7654321, INT_MAX, -INT_MAX, INT_MIN};
  for (int round = 0; round < 20000; round++) {
    for (int l : lits) {
      w.lit(l);
      expected += std::to_string(l) + " ";
    }
    if (round % 10000 == 0) {
      w.text(big.data(), big.size());
      expected += big;
    } else {
      w.text("-3 4 ", 5);
      expected += "-3 4 ";
    }
    w.end();
    expected += "0\n";
  }
  EXPECT_EQ(w.size(), expected.size());
  ASSERT_TRUE(w.close());
  EXPECT_GT(expected.size(), 3 * ClauseWriter::bufferSize);
  EXPECT_TRUE(readFile(path) == expected);

  // The copy behind a header reproduces the file byte for byte, whether the
  // kernel copies (two regular files) or the buffer does (a pipe).
  std::string copy = dir.file("c.cnf");
  ClauseWriter out;
  out.attach(create(copy));
  out.raw("p cnf 1 2\n");
  int in = open(path.c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  out.copyFrom(in);
  close(in);
  ASSERT_TRUE(out.close());
  EXPECT_TRUE(readFile(copy) == "p cnf 1 2\n" + expected);

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "1 0\n", 4), 4);
  close(p[1]);
  std::string piped = dir.file("p.cnf");
  out.attach(create(piped));
  out.raw("p cnf 1 1\n");
  out.copyFrom(p[0]);
  close(p[0]);
  ASSERT_TRUE(out.close());
  EXPECT_EQ(readFile(piped), "p cnf 1 1\n1 0\n");
}

// /dev/full accepts the open and refuses every write: the first flush
// throws with ENOSPC, and so does every later one, so that an encoding
// cannot go on as if its clauses were written.
TEST(ClauseWriter, FirstFailedWriteThrows) {
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  ClauseWriter w;
  w.attach(fd);
  w.lit(1);
  w.end();
  try {
    w.flush();
    FAIL() << "the write to /dev/full was not reported";
  } catch (const ClauseWriter::WriteFailure& f) {
    EXPECT_EQ(f.err, ENOSPC);
  }
  w.lit(2);
  EXPECT_THROW(w.flush(), ClauseWriter::WriteFailure);
  EXPECT_FALSE(w.close());
  EXPECT_EQ(w.error(), ENOSPC);

  // A full buffer is flushed by the next literal: the failure surfaces in
  // the middle of a clause, not at the end of the encoding.
  ClauseWriter f2;
  f2.attach(open("/dev/full", O_WRONLY | O_CLOEXEC));
  EXPECT_THROW(for (size_t i = 0; i <= ClauseWriter::bufferSize; i++) f2.lit(-1234567),
               ClauseWriter::WriteFailure);
}

// The bound counts every byte given to the writer: a file of exactly the
// bound is written, one byte more throws (err 0) and nothing of the buffer
// that would pass it reaches the file; the copy is refused whole.
TEST(ClauseWriter, SizeBound) {
  ScratchDir dir;
  struct Case {
    uint64_t bound;
    bool fits;
  } cases[] = {{8, true}, {7, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    std::string path = dir.file("b" + std::to_string(c.bound));
    ClauseWriter w;
    w.attach(create(path), c.bound);
    w.lit(-1);
    w.lit(2);
    w.end();  // "-1 2 0\n": 7 bytes
    w.text("x", 1);
    if (c.fits) {
      w.flush();
      EXPECT_TRUE(w.close());
      EXPECT_EQ(readFile(path), "-1 2 0\nx");
    } else {
      try {
        w.flush();
        FAIL() << "bound passed";
      } catch (const ClauseWriter::WriteFailure& f) {
        EXPECT_EQ(f.err, 0);
      }
      w.close();
      EXPECT_EQ(readFile(path), "");
    }
  }

  std::string src = dir.file("src");
  {
    ClauseWriter w;
    w.attach(create(src));
    w.raw("1 0\n2 0\n");
    ASSERT_TRUE(w.close());
  }
  for (uint64_t bound : {18u, 17u}) {
    SCOPED_TRACE(bound);
    std::string path = dir.file("copy" + std::to_string(bound));
    ClauseWriter w;
    w.attach(create(path), bound);
    w.raw("p cnf 2 2\n");  // 10 bytes, then 8 copied
    int in = open(src.c_str(), O_RDONLY);
    if (bound == 18) {
      w.copyFrom(in);
      EXPECT_TRUE(w.close());
      EXPECT_EQ(readFile(path), "p cnf 2 2\n1 0\n2 0\n");
    } else {
      EXPECT_THROW(w.copyFrom(in), ClauseWriter::WriteFailure);
      w.close();
      EXPECT_EQ(readFile(path), "p cnf 2 2\n");
    }
    close(in);
  }
}

}  // namespace
