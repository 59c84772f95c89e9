// The process's limit on open descriptors. The program is a camera server,
// a hub's FTP server, a recorder and a gateway client at once, and the soft
// limit many systems start processes with (1024, sometimes 256) is far below
// the hard limit they allow. Called once at start, before any thread.
#pragma once

#include <cstdint>

class DescriptorLimit {
 public:
  // Raises the soft limit to the hard limit; false (and the limit left as
  // it was) when the system refuses.
  static bool raiseToHard();
  // The current soft limit; 0 when unknown.
  static uint64_t soft();
};
