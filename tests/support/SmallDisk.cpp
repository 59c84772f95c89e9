/*
 * Builds and probes the shell commands that give a child process a small tmpfs of its own, using
 * unshare for the mount namespace.
 */
#include "support/SmallDisk.h"

#include <unistd.h>

#include "support/TempDir.h"

namespace testsupport {

bool smallDisksHere(std::string* why) {
  // Really mounts a 1 MB tmpfs on a scratch folder, since only trying shows whether it is allowed
  // here.
  TempDir probe;
  std::string out;
  const int status = runCommand(
      "unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=1m orvendale-probe \"$0\"' '" +
          probe.path() + "' 2>&1",
      &out);
  if (status == 0) return true;
  *why = "no tmpfs can be mounted in a mount namespace of our own here: " + out;
  return false;
}

// After -c, sh takes the size as $0 and the folder as $1; shift drops the folder, and exec then
// replaces the shell with argv.
std::vector<std::string> onSmallDisk(int64_t bytes, const std::string& folder, const std::vector<std::string>& argv) {
  // The mount stays private to the namespace: the machine never sees it,
  // and it goes when the child's last process does.
  std::vector<std::string> line = {"unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                                   "mount -t tmpfs -o size=\"$0\",mode=0700 orvendale-disk \"$1\" && shift && "
                                   "exec \"$@\"",
                                   std::to_string(bytes), folder};
  line.insert(line.end(), argv.begin(), argv.end());
  return line;
}

std::string thisProgram() {
  char self[4096];
  // readlink writes no terminating zero, so the length it returns bounds the string.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  return std::string(self, static_cast<size_t>(n));
}

}  // namespace testsupport
