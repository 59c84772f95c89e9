// Figures of this benchmark's own process as the kernel keeps them.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

// Resident memory of the whole process, in MiB.
inline double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// What the allocator has handed out and not had back, in MiB: the
// process's own allocations, without the pages it keeps for reuse.
inline double heapInUseMb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}
