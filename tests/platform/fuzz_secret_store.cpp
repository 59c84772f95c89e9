// The secret store's reading of its file, on arbitrary file contents: no
// crash, and a file it cannot read is moved aside, never read as secrets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FileSecretStore.h"

namespace {

// A folder of its own, removed with everything in it when the run ends.
struct Folder {
  std::string top;
  Folder() {
    char pattern[] = "/tmp/orvendale-fuzz-secrets-XXXXXX";
    const char* made = mkdtemp(pattern);
    top = made ? made : "";
  }
  ~Folder() {
    if (!top.empty()) std::system(("rm -rf '" + top + "'").c_str());
  }
};

const std::string& folder() {
  static Folder made;
  static const std::string secrets = made.top + "/secrets";
  return secrets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (folder() == "/secrets") return 0;
  static FileSecretStore store(folder());
  std::string value;
  store.read("privateKey", &value);  // makes the folder on first use
  std::string path = store.filePath();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (!written) return 0;
  bool found = store.read("privateKey", &value);
  struct stat st {};
  bool keptAside = stat((path + ".bad").c_str(), &st) == 0;
  bool stillThere = stat(path.c_str(), &st) == 0;
  // Either the file was read (and stays), or it was moved aside whole.
  if (found && !stillThere) __builtin_trap();
  if (!stillThere && !keptAside) __builtin_trap();
  unlink((path + ".bad").c_str());
  return 0;
}
