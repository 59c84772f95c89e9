#include "devicehost/cloud/SpoolDisks.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "cocos2d.h"
#include "devicehost/cloud/DiskSpace.h"
#include "devicehost/cloud/UploadSpool.h"

namespace {

// Where the disk does not say the unit it hands out space in: the page of
// the file systems a desktop has (ext4, tmpfs, btrfs on x86_64).
constexpr int64_t kUnknownBlock = 4096;

// What a file of that many bytes takes from the disk.
int64_t wholeBlocks(int64_t bytes, int64_t block) { return (bytes + block - 1) / block * block; }

long long asLong(int64_t v) { return static_cast<long long>(v); }

}  // namespace

struct SpoolDisks::Disk {
  explicit Disk(dev_t id) : device(id) {}

  const dev_t device;
  std::mutex mutex;
  std::vector<UploadSpool*> spools;  // under mutex
  // A shortage is said once, when the first segment meets it, and its end
  // once a segment finds room for itself and one more like it, so that a
  // disk on the edge (one camera's upload freeing what the next camera's
  // segment takes) is not said short and free again every minute.
  bool isShort = false;    // under mutex
  int drops = 0;           // under mutex: segments dropped since the shortage was said
  int64_t dropBytes = 0;   // under mutex
};

SpoolDisks& SpoolDisks::shared() {
  // Made by the first spool's constructor, so it outlives every spool that
  // static storage may hold.
  static SpoolDisks disks;
  return disks;
}

SpoolDisks::SpoolDisks() = default;
SpoolDisks::~SpoolDisks() = default;

SpoolDisks::Disk* SpoolDisks::join(UploadSpool* spool) {
  struct stat st {};
  if (::stat(spool->folder().c_str(), &st) != 0) {
    cocos2d::log("upload spool: cannot tell the disk of %s; its segments are written without a room check",
                 spool->folder().c_str());
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  std::unique_ptr<Disk>& disk = disks_[st.st_dev];
  if (!disk) disk = std::make_unique<Disk>(st.st_dev);
  std::lock_guard<std::mutex> diskGuard(disk->mutex);
  disk->spools.push_back(spool);
  return disk.get();
}

void SpoolDisks::leave(Disk* disk, UploadSpool* spool) {
  if (!disk) return;
  std::lock_guard<std::mutex> guard(disk->mutex);
  disk->spools.erase(std::remove(disk->spools.begin(), disk->spools.end(), spool), disk->spools.end());
}

std::unique_lock<std::mutex> SpoolDisks::makeRoom(Disk* disk, UploadSpool& spool, int64_t data, int64_t facts,
                                                  const std::string& objectName) {
  if (!disk) return {};
  std::unique_lock<std::mutex> lock(disk->mutex);
  const DiskSpace space = DiskSpace::of(spool.folder());
  const int64_t room = space.room();
  // A disk that cannot be asked still says when it is full, at the write.
  if (room == INT64_MAX) return lock;
  const int64_t block = space.block > 0 ? space.block : kUnknownBlock;
  // Both files are counted before either is written (the data's partial
  // file takes the disk as much as the segment it becomes), and one block
  // more for the folder's own entries, which grow a block at a time.
  const int64_t need = wholeBlocks(data, block) + wholeBlocks(facts, block) + block;
  if (disk->isShort && room >= 2 * need) endShortage(*disk, space, spool);
  int dropped = 0;
  int64_t freed = 0;
  while (room + freed < need) {
    const int64_t bytes = dropOldest(*disk, block);
    if (bytes < 0) break;
    freed += bytes;
    ++dropped;
  }
  // Short of the share with nothing (more) to drop: the segment passes
  // through all the same; the share bounds what is kept, not what is sent.
  if (room < need) noteShortage(*disk, space, spool, dropped, freed, objectName);
  return lock;
}

int64_t SpoolDisks::dropOldest(Disk& disk, int64_t block) {
  // What a store refused first, of every camera on the disk: it has been
  // tried, while a waiting segment has not. Then the waiting
  // ones, the oldest of any camera (keys begin with the zero-padded
  // creation time, one clock for every recorder).
  for (UploadSpool::Kept kind : {UploadSpool::Kept::kAside, UploadSpool::Kept::kWaiting}) {
    for (;;) {
      UploadSpool* owner = nullptr;
      std::string oldest;
      for (UploadSpool* s : disk.spools) {
        std::string key;
        if (s->oldestToDrop(kind, &key) && (!owner || key < oldest)) {
          owner = s;
          oldest = key;
        }
      }
      if (!owner) break;
      const int64_t bytes = owner->dropForRoom(kind, oldest, block);
      if (bytes >= 0) return bytes;
      // Uploaded or taken for sending since it was found: look again.
    }
  }
  return -1;
}

void SpoolDisks::noteShortage(Disk& disk, const DiskSpace& space, const UploadSpool& spool, int dropped,
                              int64_t freed, const std::string& objectName) {
  disk.drops += dropped;
  disk.dropBytes += freed;
  if (disk.isShort) return;
  disk.isShort = true;
  const unsigned long long device = disk.device;
  if (dropped == 0) {
    cocos2d::log("upload spool: the disk of %s (device %llu) is short: %lld bytes free, of which the desktop keeps "
                 "%lld; no older segment of its recorders waits, so %s is kept all the same, and the oldest of any "
                 "camera go for the newest until there is room again",
                 spool.folder().c_str(), device, asLong(space.free), asLong(space.reserve), objectName.c_str());
    return;
  }
  cocos2d::log("upload spool: the disk of %s (device %llu) is short: %lld bytes free, of which the desktop keeps "
               "%lld; dropped %d segments of its recorders (%lld bytes), those set aside first, then the oldest "
               "waiting, to keep %s, and so on for the newest until there is room again",
               spool.folder().c_str(), device, asLong(space.free), asLong(space.reserve), dropped,
               asLong(freed), objectName.c_str());
}

void SpoolDisks::endShortage(Disk& disk, const DiskSpace& space, const UploadSpool& spool) {
  cocos2d::log("upload spool: room on the disk again for %s (device %llu): %lld bytes free, of which the desktop "
               "keeps %lld; %d segments (%lld bytes) in all were dropped while it was short",
               spool.folder().c_str(), static_cast<unsigned long long>(disk.device), asLong(space.free),
               asLong(space.reserve), disk.drops, asLong(disk.dropBytes));
  disk.isShort = false;
  disk.drops = 0;
  disk.dropBytes = 0;
}
