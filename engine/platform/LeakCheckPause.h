// Keeps the allocations of one platform-library call out of leak checks.
// The X, input-method and desktop-bus client libraries keep per-process state
// that they never free, and SDL unloads some of them at exit, so no
// suppression by library name can match what they leave behind.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace cocos2d {

class LeakCheckPause {
 public:
#if defined(__SANITIZE_ADDRESS__)
  LeakCheckPause() { __lsan_disable(); }
  ~LeakCheckPause() { __lsan_enable(); }
#else
  LeakCheckPause() = default;
#endif
  LeakCheckPause(const LeakCheckPause&) = delete;
  LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};

}  // namespace cocos2d
