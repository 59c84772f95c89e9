/*
 * Turns resource names into paths, reads and writes whole files and picks the per-user folder.
 * Reads go through readAll() and fullPathForFilename(), which tries the search paths, then the
 * resource folders, then the system's Z-Wave data; writes take the path as given. mutex_ guards
 * the search paths and the writable folder state and is not recursive, so a method holding it must
 * not call another that locks it.
 */
#include "platform/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/Log.h"

namespace cocos2d {

namespace {

// An empty path stays empty, so that it does not turn into "/", the root folder.
std::string withSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// ORVENDALE_HOME is used as it is, the others get a subfolder: XDG_DATA_HOME=/data gives
// /data/orvendale/. Empty variables count as unset.
std::string defaultWritablePath() {
  const char* home = getenv("ORVENDALE_HOME");
  if (home && *home) return withSlash(home);
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return withSlash(xdg) + "orvendale/";
  const char* user = getenv("HOME");
  return withSlash(user && *user ? user : "/tmp") + ".local/share/orvendale/";
}

// Read once: every file looked up by name asks for it, and the program's
// own folder does not move while it runs.
const std::string& executableDir() {
  static const std::string dir = [] {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the path is built from the returned length.
    // /opt/app/bin/tool yields /opt/app/bin/, slash included.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1);
  }();
  return dir;
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// mkdir -p with the given mode for every folder it creates.
bool makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  // Creates one level per round: /a/b/c makes /a, /a/b and then /a/b/c. The search starts at index
  // 1, which skips the leading slash.
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    // An existing entry is accepted here, even a file; the stat below turns that into failure.
    if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FileUtils* FileUtils::getInstance() {
  static FileUtils* instance = new FileUtils();  // lives until the process ends
  return instance;
}

std::string FileUtils::getWritablePath() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string path = writableOverride_.empty() ? defaultWritablePath() : writableOverride_;
  // Skips the folder calls once this path was made. A failure is not remembered, so the next call
  // tries again; the path is returned either way.
  if (path != createdWritablePath_) {
    // The folder holds the device's private key: only its owner may enter it.
    if (!makeDirs(path.substr(0, path.size() - 1), 0700)) {
      log("FileUtils: cannot create writable folder %s: errno %d", path.c_str(), errno);
    } else {
      createdWritablePath_ = path;
    }
  }
  return path;
}

void FileUtils::setWritablePath(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  writableOverride_ = path.empty() ? std::string() : withSlash(path);
}

std::vector<std::string> FileUtils::resourceRoots() {
  std::vector<std::string> roots;
  const char* env = getenv("ORVENDALE_RESOURCES");
  if (env && *env) roots.push_back(withSlash(env));
  const std::string& exe = executableDir();
  if (!exe.empty()) roots.push_back(exe + "resources/");
#ifdef ORVENDALE_SOURCE_RESOURCES
  roots.push_back(withSlash(ORVENDALE_SOURCE_RESOURCES));
#endif
  return roots;
}

std::string FileUtils::fullPathForFilename(const std::string& filename) {
  if (filename.empty()) return "";
  if (filename[0] == '/') return isRegularFile(filename) ? filename : "";
  // getSearchPaths() copies under the lock, so the file checks below run without it.
  std::vector<std::string> paths = getSearchPaths();
  for (const std::string& root : resourceRoots()) paths.push_back(root);
  for (const std::string& dir : paths) {
    std::string candidate = dir + filename;
    if (isRegularFile(candidate)) return candidate;
  }
  return systemDataPath(filename);
}

// Data the program names under its resource folder but which the system
// ships as a package of its own: the Z-Wave device definitions come from
// Debian's libopenzwave1.6 (LGPL-3+) under /etc/openzwave/, never copied
// into resources/. ORVENDALE_ZWAVE_CONFIG points elsewhere.
std::string FileUtils::systemDataPath(const std::string& filename) {
  static const std::string kPrefix = "zwave_device/config/";
  // Only names below this prefix qualify: zwave_device/config/a/b.xml becomes
  // /etc/openzwave/a/b.xml by default.
  if (filename.compare(0, kPrefix.size(), kPrefix) != 0) return "";
  const char* env = getenv("ORVENDALE_ZWAVE_CONFIG");
  std::string root = env && *env ? withSlash(env) : std::string("/etc/openzwave/");
  std::string candidate = root + filename.substr(kPrefix.size());
  return isRegularFile(candidate) ? candidate : "";
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (front) {
    searchPaths_.insert(searchPaths_.begin(), withSlash(path));
  } else {
    searchPaths_.push_back(withSlash(path));
  }
}

std::vector<std::string> FileUtils::getSearchPaths() {
  std::lock_guard<std::mutex> guard(mutex_);
  return searchPaths_;
}

// out is set only on success. An empty file counts as success: inserting rdbuf() then sets the
// fail bit of buffer, not of in, and only in is checked.
bool FileUtils::readAll(const std::string& filename, std::string& out) {
  std::string full = fullPathForFilename(filename);
  if (full.empty()) return false;
  std::ifstream in(full, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  out = buffer.str();
  return true;
}

// A missing and an empty file both give empty text; isFileExist() tells them apart.
std::string FileUtils::getStringFromFile(const std::string& filename) {
  std::string text;
  return readAll(filename, text) ? text : std::string();
}

Data FileUtils::getDataFromFile(const std::string& filename) {
  Data data;
  std::string bytes;
  if (readAll(filename, bytes)) {
    data.copy(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  return data;
}

bool FileUtils::writeStringToFile(const std::string& text, const std::string& fullPath) {
  std::ofstream out(fullPath, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushing here brings a write error, such as a full disk, into the return value; the destructor
  // would drop it.
  return static_cast<bool>(out.flush());
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
  return writeStringToFile(data.toString(), fullPath);
}

bool FileUtils::isFileExist(const std::string& filename) {
  return !fullPathForFilename(filename).empty();
}

bool FileUtils::isDirectoryExist(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes are cut first, but a lone "/" is kept. New folders get mode 0700, so ordinary
// users other than the owner cannot enter.
bool FileUtils::createDirectory(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return makeDirs(p, 0700);
}

bool FileUtils::removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

}  // namespace cocos2d
