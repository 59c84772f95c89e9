#include "DescriptorLimit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cocos2d.h"

namespace {

// An unlimited hard limit still stops at the kernel's per-process ceiling.
rlim_t ceilingOf(rlim_t hard) {
  if (hard != RLIM_INFINITY) return hard;
  unsigned long long open = 1048576;
  if (FILE* f = std::fopen("/proc/sys/fs/nr_open", "r")) {
    if (std::fscanf(f, "%llu", &open) != 1) open = 1048576;
    std::fclose(f);
  }
  return static_cast<rlim_t>(open);
}

}  // namespace

bool DescriptorLimit::raiseToHard() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    cocos2d::log("descriptor limit: getrlimit failed: %s", strerror(errno));
    return false;
  }
  const rlim_t target = ceilingOf(limit.rlim_max);
  if (limit.rlim_cur >= target) return true;
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = target;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    cocos2d::log("descriptor limit: cannot raise %llu to %llu: %s", static_cast<unsigned long long>(before),
                 static_cast<unsigned long long>(target), strerror(errno));
    return false;
  }
  cocos2d::log("descriptor limit raised from %llu to %llu", static_cast<unsigned long long>(before),
               static_cast<unsigned long long>(target));
  return true;
}

uint64_t DescriptorLimit::soft() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return static_cast<uint64_t>(limit.rlim_cur);
}
