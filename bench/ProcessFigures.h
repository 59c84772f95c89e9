// Figures of this benchmark's own process as the kernel keeps them.
#pragma once

#include <sys/resource.h>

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

// CPU time of the whole process (every thread, user and system), in seconds;
// child processes are not in it.
inline double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
