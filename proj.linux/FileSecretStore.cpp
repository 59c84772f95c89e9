#include "FileSecretStore.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <sstream>

#include "cocos2d.h"

// The file is a JSON object of name -> text:
//   {"Token":"00112233...","privateKey":"-----BEGIN RSA PRIVATE KEY-----\n...","42-7":"Kx7pQ2mN9aBc"}
// Members of other types are ignored; anything that is not such an object is
// a damaged file.

namespace {

bool readAll(int fd, std::string* bytes, size_t limit) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (bytes->size() + static_cast<size_t>(n) > limit) {
      errno = EFBIG;
      return false;
    }
    bytes->append(buf, static_cast<size_t>(n));
  }
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool parseEntries(const std::string& bytes, std::map<std::string, std::string>* entries) {
  Json::Value root;
  std::string errors;
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors)) return false;
    if (!root.isObject()) return false;
    for (const std::string& name : root.getMemberNames()) {
      const Json::Value& v = root[name];
      if (v.isString()) (*entries)[name] = v.asString();
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string formatEntries(const std::map<std::string, std::string>& entries) {
  Json::Value root(Json::objectValue);
  for (const auto& [name, value] : entries) root[name] = value;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  try {
    return Json::writeString(builder, root) + "\n";
  } catch (const std::exception&) {
    return "";
  }
}

void syncFolder(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

FileSecretStore::FileSecretStore(std::string folder) : folder_(std::move(folder)) {}

std::string FileSecretStore::folder() const {
  if (!folder_.empty()) return folder_.back() == '/' ? folder_ : folder_ + "/";
  return cocos2d::FileUtils::getInstance()->getWritablePath() + kFolderName + "/";
}

std::string FileSecretStore::filePath() const { return folder() + kFileName; }

// The folder is ours alone: one made by an earlier build or by hand with a
// looser mode is brought back to 0700.
bool FileSecretStore::ensureFolder(const std::string& dir) const {
  std::string path = dir.substr(0, dir.size() - 1);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    cocos2d::log("FileSecretStore: cannot create %s: errno %d", path.c_str(), errno);
    return false;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    cocos2d::log("FileSecretStore: %s is not a folder", path.c_str());
    return false;
  }
  if ((st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) {
    cocos2d::log("FileSecretStore: cannot restrict %s: errno %d", path.c_str(), errno);
    return false;
  }
  return true;
}

FileSecretStore::Load FileSecretStore::load(Entries* entries) const {
  std::string path = filePath();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Load::kAbsent;
    cocos2d::log("FileSecretStore: cannot open %s: errno %d", path.c_str(), errno);
    return Load::kUnreadable;
  }
  std::string bytes;
  bool ok = readAll(fd, &bytes, kMaxFileBytes);
  int readErrno = errno;
  close(fd);
  if (!ok && readErrno != EFBIG) {
    cocos2d::log("FileSecretStore: cannot read %s: errno %d", path.c_str(), readErrno);
    return Load::kUnreadable;
  }
  if (ok && parseEntries(bytes, entries)) return Load::kOk;
  entries->clear();
  // Kept aside rather than overwritten by the next change, as the settings
  // store does with a damaged file of its own.
  cocos2d::log("FileSecretStore: %s is damaged (%zu bytes); keeping it as %s.bad", path.c_str(),
               bytes.size(), path.c_str());
  rename(path.c_str(), (path + ".bad").c_str());
  return Load::kDamaged;
}

// A file that exists but cannot be read is never replaced: the secrets in it
// may come back once the fault is mended.
bool FileSecretStore::loadForChange(Entries* entries) const {
  return load(entries) != Load::kUnreadable;
}

// Temporary file, fsync, rename, fsync of the folder: after a crash the file
// holds either every old or every new value.
bool FileSecretStore::save(const Entries& entries) const {
  std::string dir = folder();
  if (!ensureFolder(dir)) return false;
  std::string bytes = formatEntries(entries);
  if (bytes.empty()) return false;
  std::string path = dir + kFileName;
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    cocos2d::log("FileSecretStore: cannot write %s: errno %d", tmp.c_str(), errno);
    return false;
  }
  bool ok = fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    cocos2d::log("FileSecretStore: saving %s failed: errno %d", path.c_str(), errno);
    unlink(tmp.c_str());
    return false;
  }
  syncFolder(dir);
  return true;
}

bool FileSecretStore::read(const std::string& name, std::string* value) {
  std::lock_guard<std::mutex> guard(mutex_);
  Entries entries;
  if (load(&entries) != Load::kOk) return false;
  auto it = entries.find(name);
  if (it == entries.end()) return false;
  if (value) *value = it->second;
  return true;
}

bool FileSecretStore::write(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> guard(mutex_);
  Entries entries;
  if (!loadForChange(&entries)) return false;
  auto it = entries.find(name);
  if (it != entries.end() && it->second == value) return true;
  entries[name] = value;
  return save(entries);
}

bool FileSecretStore::erase(const std::string& name) {
  std::lock_guard<std::mutex> guard(mutex_);
  Entries entries;
  if (!loadForChange(&entries)) return false;
  if (entries.erase(name) == 0) return true;
  return save(entries);
}
