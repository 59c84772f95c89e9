#include "player/render/SavedFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cocos2d.h"

namespace {

// The temporary name: ".orvendale-" and mkostemps' six letters or digits,
// then ".part".
constexpr const char* kTemporaryPrefix = ".orvendale-";
constexpr const char* kTemporarySuffix = ".part";
constexpr size_t kTemporaryLetters = 6;

// Enough tries for "name (2)" .. to find a free name among earlier saves.
constexpr int kMaxNameTries = 1000;

// Enough tries to draw a free temporary name, or to outrun a sweep that
// takes each new name before its lock.
constexpr int kMaxCreateTries = 100;

// Six letters or digits for a temporary name, as mkostemps draws them.
bool randomLetters(std::string* out) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t bytes[kTemporaryLetters];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
  out->clear();
  for (uint8_t b : bytes) out->push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
  return true;
}

// Whether path still names the open file fd.
bool names(const std::string& path, int fd) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

std::string numbered(const std::string& name, int n) {
  if (n <= 1) return name;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

// The folder and those above it, as mkdir -p; errno set on failure.
bool makeFolders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0755) == 0 || errno == EEXIST) continue;
    return false;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

SavedFile::~SavedFile() { discard(); }

bool SavedFile::fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return false;
}

bool SavedFile::open(const std::string& folder) {
  discard();
  error_ = 0;
  size_ = 0;
  path_.clear();
  folder_ = folder;
  if (folder.empty() || folder[0] != '/') return fail(ENOENT);
  // The folder the desktop names may not exist yet on a fresh account.
  if (!makeFolders(folder)) {
    cocos2d::log("SavedFile: cannot create %s: errno %d", folder.c_str(), errno);
    return fail(errno);
  }
  std::string path;
  int fd = createUnnamed(folder, &path);
  if (fd < 0) fd = createNamed(folder, &path);
  if (fd < 0) {
    cocos2d::log("SavedFile: cannot write in %s: errno %d", folder.c_str(), errno);
    return fail(errno);
  }
  fd_ = fd;
  temporary_ = path;
  return true;
}

int SavedFile::openUnnamed(const std::string& folder) {
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// The lock tells a starting copy's sweep that a live writer still has the
// file, and the system drops it with the process, however that ends. Taken
// before any name shows the file, so no sweep ever meets it unlocked.
int SavedFile::createUnnamed(const std::string& folder, std::string* path) {
  int fd = openUnnamed(folder);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) cocos2d::log("SavedFile: no lock on the temporary file: errno %d", errno);
  // Named through /proc: linking the descriptor itself needs a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  std::string letters;
  errno = EEXIST;
  for (int tries = 0; tries < kMaxCreateTries && randomLetters(&letters); ++tries) {
    const std::string candidate = folder + "/" + kTemporaryPrefix + letters + kTemporarySuffix;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      *path = candidate;
      betweenSteps();
      return fd;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  close(fd);
  errno = error;
  return -1;
}

// Where the file system has no unnamed files: mkostemps shows the name
// before the lock can be taken, so a sweep may take the file in between.
// Once locked, a name that still leads to it is safe; one that does not
// is given up for a new one.
int SavedFile::createNamed(const std::string& folder, std::string* path) {
  const std::string pattern = folder + "/" + kTemporaryPrefix + "XXXXXX" + kTemporarySuffix;
  for (int tries = 0; tries < kMaxCreateTries; ++tries) {
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkostemps(buffer.data(), static_cast<int>(strlen(kTemporarySuffix)), O_CLOEXEC);
    if (fd < 0) return -1;
    betweenSteps();
    bool swept = false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Held elsewhere: a sweep has it and removes it.
      swept = errno == EWOULDBLOCK;
      if (!swept) cocos2d::log("SavedFile: no lock on the temporary file: errno %d", errno);
    }
    if (!swept && names(buffer.data(), fd)) {
      *path = buffer.data();
      return fd;
    }
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

bool SavedFile::write(const uint8_t* data, size_t size) {
  if (fd_ < 0 || error_ != 0) return fail(EBADF);
  while (size > 0) {
    ssize_t n = writeSome(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
    data += n;
    size -= static_cast<size_t>(n);
    const int64_t at = lseek(fd_, 0, SEEK_CUR);
    if (at > size_) size_ = at;
  }
  return true;
}

int64_t SavedFile::seek(int64_t offset, int whence) {
  if (fd_ < 0 || error_ != 0) {
    fail(EBADF);
    return -1;
  }
  off_t at = lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) {
    fail(errno);
    return -1;
  }
  return at;
}

ssize_t SavedFile::writeSome(int fd, const uint8_t* data, size_t size) { return ::write(fd, data, size); }

// The data reaches the disk before the name does: a crash after the rename
// never leaves a named file with nothing in it.
bool SavedFile::commit(const std::string& name) {
  if (fd_ < 0 || error_ != 0) {
    discard();
    return fail(EBADF);
  }
  if (fsync(fd_) != 0) {
    fail(errno);
    discard();
    return false;
  }
  betweenSteps();
  // Named while still open: the lock keeps a starting copy's sweep off the
  // temporary name until that name is gone.
  if (!nameFile(name)) {
    discard();
    return false;
  }
  temporary_.clear();
  betweenSteps();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    fail(errno);
    unlink(path_.c_str());
    path_.clear();
    return false;
  }
  return true;
}

// A hard link names the file only where the name is free, so an earlier
// save is never replaced; a file system without hard links gets a rename
// after a look (a save racing ours is not expected in the user's folder).
bool SavedFile::nameFile(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return fail(EINVAL);
  for (int n = 1; n <= kMaxNameTries; ++n) {
    std::string target = folder_ + "/" + numbered(name, n);
    if (link(temporary_.c_str(), target.c_str()) == 0) {
      unlink(temporary_.c_str());
      path_ = target;
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != ENOTSUP && errno != EXDEV) return fail(errno);
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) continue;
    if (rename(temporary_.c_str(), target.c_str()) != 0) return fail(errno);
    path_ = target;
    return true;
  }
  return fail(EEXIST);
}

// The name goes while the lock still holds: once the lock is free, the
// name may be a newer save's.
void SavedFile::discard() {
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

bool SavedFile::isTemporaryName(const std::string& name) {
  const size_t prefix = strlen(kTemporaryPrefix), suffix = strlen(kTemporarySuffix);
  if (name.size() != prefix + kTemporaryLetters + suffix) return false;
  if (name.compare(0, prefix, kTemporaryPrefix) != 0) return false;
  if (name.compare(prefix + kTemporaryLetters, suffix, kTemporarySuffix) != 0) return false;
  for (size_t i = prefix; i < prefix + kTemporaryLetters; ++i) {
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

int SavedFile::removeStale(const std::string& folder) {
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!isTemporaryName(name)) continue;
    // Never through a link, and only a plain file.
    int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    const bool unheld = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0;
    // A writer gives up the lock only after the name is gone, so a lock
    // taken late may be that of a file whose name a newer save now holds.
    const bool stale = unheld && names(folder + "/" + name, fd);
    if (stale && unlinkat(dirfd(dir), name.c_str(), 0) == 0) ++removed;
    close(fd);
  }
  closedir(dir);
  if (removed > 0) cocos2d::log("SavedFile: removed %d unfinished save(s) from %s", removed, folder.c_str());
  return removed;
}
