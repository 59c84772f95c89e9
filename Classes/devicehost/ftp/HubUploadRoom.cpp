#include "devicehost/ftp/HubUploadRoom.h"

#include <dirent.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "cocos2d.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "devicehost/ftp/WholeUploadName.h"

namespace {

// Figures for the log, in the megabytes a user reads off a file manager.
double mb(int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// A spool's folder name: its account, in decimal; 0 for anything else.
int accountOfFolder(const char* name) {
  int value = 0;
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9' || value > 99999999) return 0;
    value = value * 10 + (*c - '0');
  }
  return value;
}

}  // namespace

HubUploadRoom::HubUploadRoom(std::string uploadFolder, std::string unsentFolder, Hooks hooks)
    : uploadFolder_(std::move(uploadFolder)), unsentFolder_(std::move(unsentFolder)), hooks_(std::move(hooks)) {}

HubUploadRoom::Disk HubUploadRoom::disk() const {
  Disk d;
  struct statvfs fs {};
  const bool asked = statvfs(uploadFolder_.c_str(), &fs) == 0;
  const int64_t block = static_cast<int64_t>(fs.f_frsize);
  if (hooks_.freeBytes) {
    d.free = hooks_.freeBytes();
  } else if (asked) {
    d.free = static_cast<int64_t>(fs.f_bavail) * block;
  }
  const int64_t size = hooks_.diskBytes ? hooks_.diskBytes() : asked ? static_cast<int64_t>(fs.f_blocks) * block : 0;
  d.reserve = std::min(size / kReserveShare, kMaxReserveBytes);
  return d;
}

int64_t HubUploadRoom::spoolShare(const Disk& disk, int64_t spool) const {
  if (hooks_.spoolShareBytes) return hooks_.spoolShareBytes();
  // A disk that cannot be asked: its writes still say when it is full.
  if (disk.free < 0) return INT64_MAX;
  return (disk.free + spool) / kSpoolShare;
}

HubUploadRoom::Held HubUploadRoom::held(int account) const {
  Held held;
  std::map<std::string, int64_t> sizes;
  for (const FolderEntry& e : scanFolder(uploadFolder_, 0, true).entries) sizes[e.fileName] = e.status.st_size;
  for (const auto& [name, size] : sizes) {
    // An upload under way: its recording will need as much again.
    if (name.rfind(FtpUploadFolder::kNamePrefix, 0) == 0) {
      held.underWay += size;
      held.toWrite += size;
      ++held.pieces;
      continue;
    }
    // Anything else that is not ours takes room, and so lowers the free space.
    WholeUploadName whole;
    if (!WholeUploadName::parse(name, &whole)) continue;
    // A conversion's output is counted with its upload.
    if (name.back() == '1' && sizes.count(name.substr(0, name.size() - 1))) continue;
    auto output = sizes.find(WholeUploadName::outputOf(name));
    const int64_t written = output == sizes.end() ? 0 : output->second;
    if (whole.accountId != account) {
      held.others[whole.accountId] += size + written;
      continue;
    }
    held.underWay += size;
    held.toWrite += std::max<int64_t>(0, size - written);
    held.written += written;
    ++held.pieces;
  }
  if (DIR* d = opendir(unsentFolder_.c_str())) {
    while (dirent* e = readdir(d)) {
      const int owner = accountOfFolder(e->d_name);
      if (owner <= 0) continue;
      const std::string spool = unsentFolder_ + e->d_name + "/";
      const int64_t waiting = scanFolder(spool, 0, true).totalSize;
      const int64_t aside = scanFolder(spool + "aside/", 0, true).totalSize;
      if (owner != account) {
        held.others[owner] += waiting + aside;
        continue;
      }
      held.waiting += waiting;
      held.setAside += aside;
    }
    closedir(d);
  }
  return held;
}

int64_t HubUploadRoom::typicalClip(int camera) {
  std::vector<int64_t> sizes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = clips_.find(camera);
    if (it == clips_.end()) return 0;
    sizes.assign(it->second.begin(), it->second.end());
  }
  if (sizes.empty()) return 0;
  // The lower median: one long clip among short ones does not set it.
  std::nth_element(sizes.begin(), sizes.begin() + (sizes.size() - 1) / 2, sizes.end());
  return sizes[(sizes.size() - 1) / 2];
}

void HubUploadRoom::noteKept(int camera, int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  cutOffSaid_ = false;
  if (!clips_.count(camera) && clips_.size() >= kCamerasKept) clips_.erase(clips_.begin());
  std::deque<int64_t>& clips = clips_[camera];
  clips.push_back(bytes);
  if (clips.size() > kClipsPerCamera) clips.pop_front();
}

bool HubUploadRoom::admits(int account, int camera) {
  // The upload, and its recording beside it while it is converted.
  return decide(account, 2 * std::max(typicalClip(camera), kStepBytes));
}

bool HubUploadRoom::decide(int account, int64_t need) {
  const Held h = held(account);
  const Disk d = disk();
  const int64_t spool = h.waiting + h.setAside;
  // While recordings wait, the service is not taking them: those under way
  // will wait beside them.
  const int64_t bound = spool + (h.waiting > 0 ? h.underWay : 0);
  Refusal refusal = Refusal::kNone;
  if (spool > 0 && bound >= spoolShare(d, spool)) {
    refusal = h.waiting > 0 ? Refusal::kUntilSent : Refusal::kSetAside;
  } else if (d.free >= 0 && d.free - d.reserve - h.toWrite < need) {
    refusal = fullOnceEnded(h, d, need) ? Refusal::kDiskFull : Refusal::kUnderWay;
  }
  return settle(refusal, h, d, need);
}

bool HubUploadRoom::letsGrow(int account, uint64_t sizeNow, uint64_t sizeAfter) {
  const Disk d = disk();
  if (d.free < 0 || sizeAfter <= sizeNow) return true;
  const Held h = held(account);
  const int64_t more = static_cast<int64_t>(sizeAfter - sizeNow);
  // The upload's own recording is in toWrite already, at its size so far.
  if (d.free - d.reserve - h.toWrite >= 2 * more) return true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cutOffSaid_) return false;
    cutOffSaid_ = true;
  }
  cocos2d::log("ftp: %san upload was cut off at %.1f MB: %.1f MB free on the disk, %.1f MB of it kept free for the "
               "desktop and %.1f MB still to be written by %d uploads and conversions under way; refused (452), the "
               "camera keeps its clip",
               fullOnceEnded(h, d, 2 * more) ? "the disk is nearly full: " : "", mb(static_cast<int64_t>(sizeNow)),
               mb(d.free), mb(d.reserve), mb(h.toWrite), h.pieces);
  return false;
}

bool HubUploadRoom::fullOnceEnded(const Held& h, const Disk& d, int64_t need) {
  // The work under way ends: its uploads go, and so do its recordings while
  // the service takes them.
  const int64_t freed = h.underWay + (h.waiting > 0 ? 0 : h.written);
  return d.free + freed - d.reserve < need;
}

int64_t HubUploadRoom::conversionRoom() {
  const Disk d = disk();
  return d.free < 0 ? INT64_MAX : d.free - d.reserve;
}

void HubUploadRoom::recheck(int account) {
  int64_t need = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refusal_ == Refusal::kNone) return;
    need = refusedNeed_;
  }
  // Asked for the upload that was refused: room for a smaller one would
  // only say "taken again" until the next such camera asks.
  decide(account, need);
}

bool HubUploadRoom::refusing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return refusal_ != Refusal::kNone;
}

bool HubUploadRoom::settle(Refusal refusal, const Held& h, const Disk& d, int64_t need) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refusal != Refusal::kNone) refusedNeed_ = need;
    if (refusal == refusal_) return refusal == Refusal::kNone;
    refusal_ = refusal;
  }
  const int64_t spool = h.waiting + h.setAside;
  switch (refusal) {
    case Refusal::kUntilSent:
      cocos2d::log("ftp: recordings waiting for the service hold %.1f MB (%.1f MB more are under way), their share of "
                   "the disk is %.1f MB of the %.1f MB free to them: new uploads are refused (452) until some are sent",
                   mb(h.waiting), mb(h.underWay), mb(spoolShare(d, spool)), mb(d.free + spool));
      break;
    case Refusal::kSetAside:
      cocos2d::log("ftp: %.1f MB of recordings the service refused for good lie set aside in %s, and they fill the "
                   "share of the disk kept for recordings (%.1f MB): new uploads are refused (452) until they are "
                   "moved away",
                   mb(h.setAside), unsentFolder_.c_str(), mb(spoolShare(d, spool)));
      break;
    case Refusal::kUnderWay:
      cocos2d::log("ftp: %.1f MB free on the disk, %.1f MB of it kept free for the desktop and %.1f MB still to be "
                   "written by %d uploads and conversions under way, short of the %.1f MB a new upload needs: new "
                   "uploads are refused (452) until those end",
                   mb(d.free), mb(d.reserve), mb(h.toWrite), h.pieces, mb(need));
      break;
    case Refusal::kDiskFull:
      cocos2d::log("ftp: the disk is nearly full: %.1f MB free, %.1f MB of it kept free for the desktop, short of the "
                   "%.1f MB a new upload needs: new uploads are refused (452) until it has room",
                   mb(d.free), mb(d.reserve), mb(need));
      break;
    case Refusal::kNone:
      cocos2d::log("ftp: uploads are taken again: %.1f MB free on the disk, %.1f MB of recordings wait to be sent",
                   mb(d.free), mb(h.waiting));
      break;
  }
  return refusal == Refusal::kNone;
}
