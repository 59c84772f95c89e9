/*
 * Turns statvfs block counts into byte figures for a folder's disk; a failed call leaves free at
 * -1, which room() reads as no limit.
 */
#include "devicehost/cloud/DiskSpace.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <climits>

int64_t DiskSpace::room() const { return free < 0 ? INT64_MAX : free - reserve; }

// A 10 GiB disk keeps 512 MiB; from 20 GiB up the 1 GiB cap holds.
int64_t DiskSpace::reserveOf(int64_t size) { return std::min(size / kReserveShare, kMaxReserveBytes); }

DiskSpace DiskSpace::of(const std::string& folder) {
  DiskSpace d;
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return d;
  const int64_t block = static_cast<int64_t>(fs.f_frsize);
  d.free = static_cast<int64_t>(fs.f_bavail) * block;
  d.size = static_cast<int64_t>(fs.f_blocks) * block;
  d.reserve = reserveOf(d.size);
  d.block = block;
  return d;
}
