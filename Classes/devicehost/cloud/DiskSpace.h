// The figures of the disk a folder lies on, read at the moment asked, and
// the share of it the desktop keeps: what the hub's uploads, conversions
// and the recorders' spools leave free for every other program. Plain
// values and a free function; any thread.
#pragma once

#include <cstdint>
#include <string>

struct DiskSpace {
  // The desktop keeps 1/kReserveShare of the disk free (5%, as file systems
  // keep for their own owner), at most kMaxReserveBytes.
  static constexpr int64_t kReserveShare = 20;
  static constexpr int64_t kMaxReserveBytes = 1LL << 30;

  int64_t free = -1;  // bytes an ordinary program may still write; -1: the disk cannot be asked
  int64_t size = 0;   // of the whole file system
  int64_t reserve = 0;
  // The unit the disk hands out space in: a file of one byte takes one.
  int64_t block = 0;

  // What may still be written before the desktop's share is touched;
  // INT64_MAX when the disk cannot be asked (its writes still say when
  // it is full).
  int64_t room() const;

  // statvfs of folder (one system call, no listing).
  static DiskSpace of(const std::string& folder);
  static int64_t reserveOf(int64_t size);
};
