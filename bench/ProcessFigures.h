// Figures of this benchmark's own process as the kernel and the allocator
// keep them.
#pragma once

#include <malloc.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

// A size line of /proc/self/status ("VmRSS:", "RssAnon:", ...), in MiB.
inline double statusMb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

// Resident memory of the whole process, in MiB.
inline double residentMb() { return statusMb("VmRSS:"); }

// The process's memory at one moment, in MiB: resident in all and its
// anonymous part (no file pages of the libraries), and the allocator's
// bytes in use and held from the system (in use plus what it keeps for
// reuse). A resident figure that grows while the heap in use stays flat
// is the allocator's or the kernel's, not a growing structure.
struct MemoryFigures {
  double resident = 0;
  double residentAnon = 0;
  double heapInUse = 0;
  double heapHeld = 0;

  static MemoryFigures now() {
    const struct mallinfo2 m = mallinfo2();
    constexpr double kMb = 1024.0 * 1024.0;
    MemoryFigures f;
    f.resident = residentMb();
    f.residentAnon = statusMb("RssAnon:");
    f.heapInUse = static_cast<double>(m.uordblks + m.hblkhd) / kMb;
    f.heapHeld = static_cast<double>(m.arena + m.hblkhd) / kMb;
    return f;
  }
};

// CPU time of the whole process (every thread, user and system), in seconds;
// child processes are not in it.
inline double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
