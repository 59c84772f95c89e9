// A fresh folder under /tmp for one test, removed with everything in it when
// the test ends.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  // The same under another folder: a memory-backed one (a tmpfs) for a
  // test that writes and syncs thousands of small files and whose verdicts
  // do not depend on the disk, where each sync is a wait on the machine's.
  explicit TempDir(const std::string& under);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points the engine's writable folder at a fresh TempDir and drops the loaded
// settings store, so each test starts from an empty store of its own.
class WritableHome {
 public:
  WritableHome();
  ~WritableHome();
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
};

// Runs a shell command; returns its exit status and fills out with stdout.
int runCommand(const std::string& command, std::string* out = nullptr);

// The Python interpreter for reference checks: Debian's own when present,
// which starts far faster than a version-manager shim found first on PATH.
std::string python3();

// Writes bytes to a file; true on success.
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// The entries of a folder, dot files aside; 0 when it cannot be read.
size_t filesIn(const std::string& folder);

}  // namespace testsupport
