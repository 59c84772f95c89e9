// The recorders' upload spools of this process (the drop-oldest ones),
// grouped by the disk their folders lie on (one file system, told by its
// device number). The desktop's share of a disk bounds what all of them
// keep together, not what passes through one of them: before a segment is
// written where it would leave less than that share free, the segments
// set aside (refused by their store, or unreadable) of any camera on that
// disk go first, then the oldest waiting segments of any camera, never one
// an uploader is sending at that moment, until it would not or none are
// left;
// the segment is then written as long as the disk takes it. A shortage is
// said once per disk with its figures, and its end once there is room again.
//
// Threads: any. Lock order: mutex_ (the list of disks), then one disk's
// mutex, then a spool's own mutex; a spool never calls in here holding its
// mutex, and no spool's mutex is held while another spool is called. A push
// holds its disk's mutex from its room check until its files are written,
// so that two cameras never both count on the same free space.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct DiskSpace;
class UploadSpool;

class SpoolDisks {
 public:
  // One file system's spools and its shortage; defined in the source.
  struct Disk;

  static SpoolDisks& shared();

  SpoolDisks();
  ~SpoolDisks();
  SpoolDisks(const SpoolDisks&) = delete;
  SpoolDisks& operator=(const SpoolDisks&) = delete;

  // The spool (fully built) joins the spools of its folder's disk. nullptr
  // when the folder cannot be asked which disk it lies on: that spool then
  // writes without a room check, the disk still saying at the write when
  // it is full.
  Disk* join(UploadSpool* spool);
  // Before the spool's members go; waits for a room check in progress on
  // its disk, which may be dropping from it.
  void leave(Disk* disk, UploadSpool* spool);

  // Makes room above the desktop's share for files of these sizes in
  // spool's folder, dropping the oldest waiting segments on the disk. The
  // disk's lock comes back: the caller holds it until its files are
  // written (or not), then lets it go.
  std::unique_lock<std::mutex> makeRoom(Disk* disk, UploadSpool& spool, int64_t data, int64_t facts,
                                        const std::string& objectName);

 private:
  // The oldest segment on the disk that may go, dropped: the bytes it
  // leaves free; -1 when nothing may go.
  int64_t dropOldest(Disk& disk, int64_t block);
  void noteShortage(Disk& disk, const DiskSpace& space, const UploadSpool& spool, int dropped, int64_t freed,
                    const std::string& objectName);
  void endShortage(Disk& disk, const DiskSpace& space, const UploadSpool& spool);

  std::mutex mutex_;
  // A disk's group stays once made (a process meets few disks), so that a
  // spool may keep its pointer without this mutex.
  std::map<dev_t, std::unique_ptr<Disk>> disks_;  // under mutex_
};
