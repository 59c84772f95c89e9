/*
 * Keeps settings as strings in a map that is filled from the file when getInstance first creates
 * the store. Typed getters parse the text they find; typed setters format their value and go
 * through store, which rewrites the whole file when the map changes. mutex_ covers the map and the
 * file writes, while gInstanceMutex covers creating and destroying the instance.
 */
#include "base/UserDefault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "base/UserDefaultXml.h"
#include "platform/FileUtils.h"

namespace cocos2d {

namespace {

const char kFileName[] = "UserDefault.xml";

std::mutex gInstanceMutex;
UserDefault* gInstance = nullptr;
std::function<void()> gBeforeRename;

// write may take fewer bytes than asked, so the loop goes on from done. An interrupted call is
// retried; a return of zero counts as failure, so the loop cannot spin.
bool writeAllFd(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

UserDefault* UserDefault::getInstance() {
  // Held through load, so a second thread gets the store only once its values are in place.
  std::lock_guard<std::mutex> guard(gInstanceMutex);
  if (!gInstance) {
    gInstance = new UserDefault(FileUtils::getInstance()->getWritablePath() + kFileName);
    gInstance->load();
  }
  return gInstance;
}

// Pointers from earlier getInstance calls dangle after this; callers must fetch a new one.
void UserDefault::destroyInstance() {
  std::lock_guard<std::mutex> guard(gInstanceMutex);
  delete gInstance;
  gInstance = nullptr;
}

void UserDefault::setBeforeRenameHookForTest(std::function<void()> hook) {
  gBeforeRename = std::move(hook);
}

UserDefault::UserDefault(std::string path) : path_(std::move(path)) {}

// Keys are attributes, not element names: per-user keys such as "12-34"
// are not valid XML names.
void UserDefault::load() {
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is the normal first start and leaves the store empty without a log line.
    if (errno != ENOENT) moveAside(strerror(errno));
    return;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(kMaxFileBytes)) {
    close(fd);
    moveAside("larger than " + std::to_string(kMaxFileBytes) + " bytes");
    return;
  }
  std::string bytes;
  char buffer[64 * 1024];
  int readError = 0;
  // Bounded again while reading: the file may grow under us.
  while (bytes.size() <= kMaxFileBytes) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Saved at once, because close below may overwrite errno.
    if (n < 0) readError = errno;
    if (n <= 0) break;
    // Reading stops at most one buffer past the limit; a file of exactly 1048576 bytes still
    // passes.
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // Parsed into a local map, so a failed parse leaves no half-read entries in values_.
  UserDefaultXml::Values values;
  std::string error;
  if (readError != 0) {
    moveAside(strerror(readError));
  } else if (bytes.size() > kMaxFileBytes) {
    moveAside("larger than " + std::to_string(kMaxFileBytes) + " bytes");
  } else if (!UserDefaultXml::read(bytes.data(), bytes.size(), &values, &error)) {
    moveAside(error);
  } else {
    std::lock_guard<std::mutex> guard(mutex_);
    values_ = std::move(values);
  }
}

// The damaged file is kept for a look later; the store starts empty.
void UserDefault::moveAside(const std::string& reason) {
  log("UserDefault: %s is unreadable (%s); keeping it as %s.bad", path_.c_str(), reason.c_str(), path_.c_str());
  // Replaces a .bad file kept from an earlier time.
  rename(path_.c_str(), (path_ + ".bad").c_str());
}

// Copies the text out under the lock; value is left untouched when the key is null or absent.
bool UserDefault::find(const char* key, std::string& value) {
  if (!key) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  value = it->second;
  return true;
}

void UserDefault::store(const char* key, std::string value) {
  if (!key) return;
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = values_.find(key);
  // Storing an unchanged value costs no file write.
  if (it != values_.end() && it->second == value) return;
  values_[key] = std::move(value);
  writeFile(false);
}

// Writes the whole store to a temporary file and renames it over the old
// one, so a crash at any point leaves either the old or the new file whole.
// Caller holds mutex_.
bool UserDefault::writeFile(bool durable) {
  std::string bytes = UserDefaultXml::write(values_);

  std::string tmp = path_ + ".tmp";
  // 0600: the store holds the device's private key.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    log("UserDefault: cannot write %s: errno %d", tmp.c_str(), errno);
    return false;
  }
  // The mode given to open counts only when the file is created, and the umask can narrow it; this
  // also covers a leftover temporary file.
  fchmod(fd, 0600);
  bool ok = writeAllFd(fd, bytes) && (!durable || fsync(fd) == 0);
  // close stands first so that the descriptor is released even after a failed write, and its own
  // error still counts.
  ok = (close(fd) == 0) && ok;
  if (!ok) {
    log("UserDefault: write of %s failed: errno %d", tmp.c_str(), errno);
    unlink(tmp.c_str());
    return false;
  }
  // Runs with mutex_ held, so the hook must not call this store's getters or setters: the mutex is
  // not recursive.
  if (gBeforeRename) gBeforeRename();
  if (rename(tmp.c_str(), path_.c_str()) != 0) {
    log("UserDefault: rename to %s failed: errno %d", path_.c_str(), errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool UserDefault::flush() {
  std::lock_guard<std::mutex> guard(mutex_);
  return writeFile(true);
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
  std::string v;
  if (!find(key, v)) return defaultValue;
  // Any other stored text reads as false; the default serves only for a missing key.
  return v == "true" || v == "1";
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
  std::string v;
  if (!find(key, v)) return defaultValue;
  // Text without a leading number gives 0, not the default; "12abc" gives 12.
  return static_cast<int>(strtol(v.c_str(), nullptr, 10));
}

float UserDefault::getFloatForKey(const char* key, float defaultValue) {
  return static_cast<float>(getDoubleForKey(key, defaultValue));
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue) {
  std::string v;
  if (!find(key, v)) return defaultValue;
  return strtod(v.c_str(), nullptr);
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
  std::string v;
  return find(key, v) ? v : defaultValue;
}

void UserDefault::setBoolForKey(const char* key, bool value) { store(key, value ? "true" : "false"); }

void UserDefault::setIntegerForKey(const char* key, int value) { store(key, std::to_string(value)); }

// Widening to double is exact, so 0.1f is stored as 0.10000000149011612 and narrows back to the
// same float.
void UserDefault::setFloatForKey(const char* key, float value) { setDoubleForKey(key, value); }

void UserDefault::setDoubleForKey(const char* key, double value) {
  char buf[64];
  // 17 significant digits bring every finite double back exactly; 0.1 is stored as
  // 0.10000000000000001.
  snprintf(buf, sizeof buf, "%.17g", value);
  store(key, buf);
}

void UserDefault::setStringForKey(const char* key, const std::string& value) { store(key, value); }

void UserDefault::deleteValueForKey(const char* key) {
  if (!key) return;
  std::lock_guard<std::mutex> guard(mutex_);
  // erase returns 0 for an absent key, which then causes no write.
  if (values_.erase(key)) writeFile(false);
}

}  // namespace cocos2d
