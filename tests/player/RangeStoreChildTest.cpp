#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>

#include "rangestore/RangeStore.h"
#include "support/TempDir.h"

namespace {

// The "socket:[inode]" names of every descriptor a process holds.
std::set<std::string> socketsOf(const std::string& pid) {
  std::set<std::string> out;
  std::string folder = "/proc/" + pid + "/fd";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    char target[128];
    ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string name(target, static_cast<size_t>(n));
    if (name.rfind("socket:", 0) == 0) out.insert(name);
  }
  closedir(dir);
  return out;
}

}  // namespace

// A stand-in that starts the store as its child (the gateway does) must not
// hand it its own listening sockets: the child would keep the parent's port
// taken after the parent ended, and a restarted gateway could not bind it.
TEST(RangeStoreChildTest, ChildHoldsNoneOfItsParentsSockets) {
  // Opened without close-on-exec, as a socket of code that did not think of it.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  std::set<std::string> ours = socketsOf("self");
  ASSERT_FALSE(ours.empty());

  testsupport::TempDir files;
  RangeStore store(files.path(), "");
  ASSERT_TRUE(store.running());
  std::set<std::string> childs = socketsOf(std::to_string(store.pid()));
  EXPECT_FALSE(childs.empty()) << "the store's own listening socket";
  for (const std::string& s : ours) EXPECT_EQ(childs.count(s), 0u) << s << " leaked into the store";
  close(listener);
}
