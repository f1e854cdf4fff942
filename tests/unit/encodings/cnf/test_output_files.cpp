// How a CNF file reaches its name: targets of every kind, with anonymous
// and with named temporary files, what the folder holds at each step, and
// the removal of a named temporary file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "EncodingTestUtil.h"
#include "encodings/OutputFiles.h"

namespace {

// Runs each test once with anonymous temporary files and once with named
// ones (the path of file systems without anonymous files).
class OutputFilesTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { OutputFiles::anonymousFiles = GetParam(); }
  void TearDown() override { OutputFiles::anonymousFiles = true; }
};

void writeAll(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), (ssize_t)s.size());
}

// The whole protocol into a new name and over an existing file: the folder
// holds nothing new until the rename, the file appears whole, an old file
// is replaced (a reader that opened it keeps its old content).
TEST_P(OutputFilesTest, WritesThroughTemporaryFiles) {
  ScratchDir dir;
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "new name");
    std::string target = dir.file("out.cnf");
    int oldReader = -1;
    if (existing) {
      std::ofstream(target) << "old";
      oldReader = open(target.c_str(), O_RDONLY);
    } else {
      unlink(target.c_str());
    }
    std::vector<std::string> before = dir.entries();
    OutputFiles out(target);
    ASSERT_TRUE(out.prepare());
    EXPECT_FALSE(out.inPlace());
    int scratch = out.openScratch();
    ASSERT_GE(scratch, 0);
    writeAll(scratch, "1 0\n");
    EXPECT_EQ(dir.entries(), before) << "the scratch file has a name";
    int res = out.openResult();
    ASSERT_GE(res, 0);
    writeAll(res, "p cnf 1 1\n1 0\n");
    std::vector<std::string> during = dir.entries();
    if (GetParam()) {
      EXPECT_EQ(during, before);
    } else {
      // One new name, unique to this run, beside the target.
      ASSERT_EQ(during.size(), before.size() + 1);
      for (const std::string& n : during) {
        if (n != "out.cnf") {
          EXPECT_EQ(n.rfind("out.cnf.", 0), 0u) << n;
        }
      }
    }
    if (existing) {
      EXPECT_EQ(readFile(target), "old");
    }
    ASSERT_TRUE(out.publish(res));
    EXPECT_TRUE(out.isPublished());
    EXPECT_EQ(readFile(target), "p cnf 1 1\n1 0\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.cnf"});
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    if (oldReader >= 0) {
      char buf[8] = {0};
      EXPECT_EQ(read(oldReader, buf, sizeof buf), 3);
      EXPECT_STREQ(buf, "old");
      close(oldReader);
    }
    close(scratch);
  }
}

// A result that is given up (an error or an interrupt) leaves nothing, and
// a second discard is harmless.
TEST_P(OutputFilesTest, DiscardLeavesNothing) {
  ScratchDir dir;
  OutputFiles out(dir.file("out.cnf"));
  ASSERT_TRUE(out.prepare());
  int scratch = out.openScratch();
  int res = out.openResult();
  ASSERT_GE(res, 0);
  writeAll(res, "p cnf 0 0\n");
  out.discard();
  out.discard();
  EXPECT_TRUE(dir.entries().empty());
  EXPECT_FALSE(out.isPublished());
  close(res);
  close(scratch);
}

// Targets that are refused before anything is created, with what the
// message will say; the folder is left as it was.
TEST_P(OutputFilesTest, RefusedTargets) {
  ScratchDir dir;
  std::string victim = dir.file("victim");
  std::ofstream(victim) << "precious";
  ASSERT_EQ(symlink(victim.c_str(), dir.file("link.cnf").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("dangling.cnf").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case {
    std::string target;
    int err;
    bool detail;
  } cases[] = {
      {dir.file("link.cnf"), ELOOP, true},          {dir.file("dangling.cnf"), ELOOP, true},
      {dir.file("folder"), EISDIR, false},          {dir.file("folder/"), EISDIR, false},
      {dir.file("missing/out.cnf"), ENOENT, false}, {dir.file("victim/out.cnf"), ENOTDIR, false},
  };
  std::vector<std::string> before = dir.entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    OutputFiles out(c.target);
    EXPECT_FALSE(out.prepare());
    EXPECT_EQ(out.error(), c.err);
    EXPECT_EQ(out.detail() != nullptr, c.detail);
  }
  EXPECT_EQ(dir.entries(), before);
  EXPECT_EQ(readFile(victim), "precious");
}

// A device or a FIFO is written in place, never replaced by a file.
TEST_P(OutputFilesTest, DevicesAndFifosAreWrittenInPlace) {
  ScratchDir dir;
  std::string fifo = dir.file("pipe.cnf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::string& target : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    OutputFiles out(target);
    ASSERT_TRUE(out.prepare());
    EXPECT_TRUE(out.inPlace());
    int res = out.openResult();
    ASSERT_GE(res, 0);
    writeAll(res, "p cnf 0 0\n");
    ASSERT_TRUE(out.publish(res));
  }
  char buf[16] = {0};
  EXPECT_EQ(read(reader, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "p cnf 0 0\n");
  close(reader);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A relative name is created in the working folder.
TEST_P(OutputFilesTest, RelativeName) {
  ScratchDir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  OutputFiles out("rel.cnf");
  bool ok = out.prepare();
  int res = ok ? out.openResult() : -1;
  if (res >= 0) {
    writeAll(res, "x");
    ok = out.publish(res);
  }
  EXPECT_EQ(chdir(here), 0);
  ASSERT_TRUE(ok && res >= 0);
  EXPECT_EQ(readFile(dir.file("rel.cnf")), "x");
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, OutputFilesTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) {
                           return i.param ? "Anonymous" : "Named";
                         });

}  // namespace
