/*
 * Decides where the CNF goes. prepare opens the target's folder and checks what is already there.
 * openScratch returns an unnamed read-write file and openResult a file for the final text. publish
 * puts the result in place by renaming a temporary name over the target, or just closes it when
 * the target is not a regular file and is written directly. Anonymous O_TMPFILE files are tried
 * first; without them a random name is created exclusively, and tempLive with tempName records a
 * name that discard must remove. Interrupts are blocked while a name and its record change
 * together.
 */
#include "encodings/OutputFiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

// When false, openScratch and openResult go straight to named temporaries.
bool OutputFiles::anonymousFiles = true;

namespace {

// Blocks the interrupt signals for the life of the object, so that a
// temporary name and the record of it change together.
class InterruptsBlocked {
 public:
  InterruptsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGALRM);
    sigprocmask(SIG_BLOCK, &set, &saved);
  }
  ~InterruptsBlocked() { sigprocmask(SIG_SETMASK, &saved, nullptr); }

 private:
  sigset_t saved;
};

// errno values of a file system or kernel without anonymous files.
bool noAnonymousFiles(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL; }

// Up to 100 names are tried before EEXIST is reported.
const int attempts = 100;

}  // namespace

OutputFiles::OutputFiles(const std::string& t)
    : target(t),
      dirFd(-1),
      direct(false),
      anonymousResult(false),
      err(0),
      why(nullptr),
      tempLive(0),
      published(0),
      seed(0) {
  tempName[0] = '\0';
}

OutputFiles::~OutputFiles() {
  discard();
  if (dirFd >= 0) close(dirFd);
}

bool OutputFiles::failed(int e, const char* text) {
  err = e;
  why = text;
  return false;
}

bool OutputFiles::prepare() {
  size_t slash = target.rfind('/');
  // "out.cnf" gives the folder ".", "/x.cnf" gives "/" (slash at 0 keeps one character), "a/b.cnf"
  // gives "a".
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
  base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return failed(EISDIR);
  dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return failed(errno);
  struct stat st;
  // A target that does not exist yet is fine: publish creates it by rename.
  if (fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? true : failed(errno);
  if (S_ISLNK(st.st_mode)) return failed(ELOOP, "it is a symbolic link, which is not followed");
  if (S_ISDIR(st.st_mode)) return failed(EISDIR);
  // A device, FIFO or similar entry is written in place, never replaced.
  if (!S_ISREG(st.st_mode)) {
    direct = true;
    return true;
  }
  // An existing file is replaced only if it could have been overwritten.
  if (faccessat(dirFd, base.c_str(), W_OK, AT_EACCESS) != 0) return failed(errno);
  struct stat d;
  uid_t me = geteuid();
  // In a sticky folder owned by someone else, only the owner of the file may replace it, so the
  // rename would fail later; it is refused here instead.
  if (me != 0 && st.st_uid != me && fstat(dirFd, &d) == 0 && (d.st_mode & S_ISVTX) &&
      d.st_uid != me)
    return failed(EPERM,
                  "it belongs to another user in a folder where only its owner may replace it");
  return true;
}

void OutputFiles::nextName() {
  static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned long long r = 0;
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) r = 0;
  // Mixed with the process and a counter, never with the random generator
  // of the solvers, whose sequence stays that of the seed.
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  // The counter changes at every call, so retries within the same second and process still give
  // new names even when getrandom fails.
  r ^= seed ^ ((unsigned long long)getpid() << 20) ^ (unsigned long long)time(nullptr);
  char suffix[8];
  for (int i = 0; i < 6; i++) {
    // Six base-62 symbols are taken from the low digits of r.
    suffix[i] = digits[r % 62];
    r /= 62;
  }
  suffix[6] = '\0';
  // Short enough for any file system: at most 200 bytes of the target's name.
  snprintf(tempName, sizeof tempName, "%.200s.%s.tmp", base.c_str(), suffix);
}

int OutputFiles::createUnique(int flags, mode_t mode) {
  for (int i = 0; i < attempts; i++) {
    nextName();
    int fd = openat(dirFd, tempName, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Any error other than EEXIST stops the attempts at once.
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) failed(errno);
      return fd;
    }
  }
  failed(EEXIST);
  return -1;
}

int OutputFiles::openScratch() {
  if (anonymousFiles) {
    int fd = openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (!noAnonymousFiles(errno)) return failed(errno), -1;
  }
  // A name only for the moment between creation and removal.
  InterruptsBlocked blocked;
  int fd = createUnique(O_RDWR, 0600);
  // Removing the name right after creation leaves only the descriptor, so the scratch cannot
  // outlive the process.
  if (fd >= 0 && unlinkat(dirFd, tempName, 0) != 0) {
    int e = errno;
    close(fd);
    return failed(e), -1;
  }
  return fd;
}

int OutputFiles::openResult() {
  if (direct) {
    int fd = openat(dirFd, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed(errno), -1;
    struct stat st;
    // The entry is reopened without following links and must still be neither a regular file nor a
    // folder.
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
      close(fd);
      return failed(EAGAIN, "it was replaced while the encoding ran"), -1;
    }
    return fd;
  }
  if (anonymousFiles) {
    // The usual permissions of a new file (0666 less the umask).
    int fd = openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // An anonymous result has no name yet; publish links one before the rename.
    if (fd >= 0) {
      anonymousResult = true;
      return fd;
    }
    if (!noAnonymousFiles(errno)) return failed(errno), -1;
  }
  InterruptsBlocked blocked;
  int fd = createUnique(O_WRONLY, 0666);
  // The named result is recorded so that discard removes it if publish never happens.
  if (fd >= 0) tempLive = 1;
  return fd;
}

bool OutputFiles::linkUnique(int fd) {
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int i = 0; i < attempts; i++) {
    nextName();
    // The anonymous file is linked through /proc/self/fd; when /proc is missing (ENOENT), linkat
    // with AT_EMPTY_PATH on the descriptor is tried.
    if (linkat(AT_FDCWD, self, dirFd, tempName, AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && linkat(fd, "", dirFd, tempName, AT_EMPTY_PATH) == 0)) {
      tempLive = 1;
      return true;
    }
    if (errno != EEXIST) return failed(errno);
  }
  return failed(EEXIST);
}

bool OutputFiles::publish(int fd) {
  if (direct) {
    bool ok = close(fd) == 0;
    if (!ok) failed(errno);
    published = ok;
    return ok;
  }
  InterruptsBlocked blocked;
  bool ok = true;
  if (anonymousResult) ok = linkUnique(fd);
  if (close(fd) != 0 && ok) ok = failed(errno);
  // rename replaces the target in one step, so the name never points to a partial file.
  if (ok && renameat(dirFd, tempName, dirFd, base.c_str()) != 0) ok = failed(errno);
  if (!ok) {
    discard();
    return false;
  }
  tempLive = 0;
  published = 1;
  return true;
}

void OutputFiles::discard() {
  // Only named temporaries are recorded; anonymous files disappear when their descriptor is
  // closed.
  if (tempLive) {
    unlinkat(dirFd, tempName, 0);
    tempLive = 0;
  }
}
