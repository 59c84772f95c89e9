// Figures of this benchmark's own process as the kernel keeps them.
#pragma once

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
