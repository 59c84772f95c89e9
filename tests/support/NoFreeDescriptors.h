// While one lives, the process has no free file descriptor (a lowered soft
// limit filled with /dev/null), as a hub under a connection flood would;
// release() gives some back. The limit and the descriptors are restored by
// the destructor. Test thread only, and nothing else may need a descriptor
// meanwhile.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <vector>

namespace testsupport {

class NoFreeDescriptors {
 public:
  NoFreeDescriptors();
  ~NoFreeDescriptors();
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

  // True when the process is really out of descriptors.
  bool ok() const { return ok_; }
  void release(size_t count);

 private:
  rlimit saved_{};
  std::vector<int> held_;
  bool ok_ = false;
};

}  // namespace testsupport
