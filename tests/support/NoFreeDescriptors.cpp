/*
 * Uses up the process's descriptors by lowering the soft limit and opening /dev/null until that
 * fails; the destructor closes what is still held and puts the saved limit back.
 */
#include "support/NoFreeDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace testsupport {

namespace {
// Few enough to fill at once, more than the process holds anyway.
constexpr rlim_t kLoweredLimit = 1024;
}  // namespace

NoFreeDescriptors::NoFreeDescriptors() {
  if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
  rlimit lowered = saved_;
  // A limit already lower is kept: 256 stays 256, while 4096 becomes 1024.
  lowered.rlim_cur = std::min(saved_.rlim_cur, kLoweredLimit);
  if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
  for (;;) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // Only EMFILE means that the process's own limit is reached; another error leaves ok()
      // false.
      ok_ = errno == EMFILE;
      return;
    }
    held_.push_back(fd);
  }
}

NoFreeDescriptors::~NoFreeDescriptors() {
  release(held_.size());
  setrlimit(RLIMIT_NOFILE, &saved_);
}

void NoFreeDescriptors::release(size_t count) {
  for (size_t i = 0; i < count && !held_.empty(); ++i) {
    close(held_.back());
    held_.pop_back();
  }
}

}  // namespace testsupport
