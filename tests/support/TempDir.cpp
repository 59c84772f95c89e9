/*
 * Gives tests scratch folders that last as long as their owner object, plus small helpers for
 * files and shell commands. Apart from the TempDir constructor, which throws, failures come back
 * as plain values such as -1, false, an empty string or 0.
 */
#include "support/TempDir.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cocos2d.h"

namespace testsupport {

TempDir::TempDir() : TempDir("/tmp") {}

TempDir::TempDir(const std::string& under) {
  std::string pattern = under + "/orvendale-test-XXXXXX";
  // mkdtemp overwrites the X's in pattern itself, so it needs a writable buffer.
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed under " + under);
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

WritableHome::WritableHome() {
  // The loaded store is dropped before the path changes, so the next one is created against the
  // new folder.
  cocos2d::UserDefault::destroyInstance();
  cocos2d::FileUtils::getInstance()->setWritablePath(dir_.path() + "/home");
}

WritableHome::~WritableHome() {
  cocos2d::UserDefault::destroyInstance();
  cocos2d::FileUtils::getInstance()->setWritablePath("");
}

int runCommand(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  int status = pclose(pipe);
  if (out) *out = text;
  // "exit 3" gives 3; a shell ended by a signal gives -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string python3() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may fail to be written only here, so the result is taken after the flush.
  return static_cast<bool>(f.flush());
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

size_t filesIn(const std::string& folder) {
  size_t count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

}  // namespace testsupport
