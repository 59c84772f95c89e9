#include "devicehost/ftp/HubUploadRoom.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "cocos2d.h"

namespace {

// Figures for the log, in the megabytes a user reads off a file manager.
double mb(int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace

HubUploadRoom::HubUploadRoom(std::string uploadFolder, std::string unsentFolder, Hooks hooks)
    : uploadFolder_(std::move(uploadFolder)), unsentFolder_(std::move(unsentFolder)), hooks_(std::move(hooks)) {}

HubUploadRoom::Disk HubUploadRoom::disk() const {
  Disk d = hooks_.freeBytes && hooks_.diskBytes ? Disk() : DiskSpace::of(uploadFolder_);
  if (hooks_.freeBytes) d.free = hooks_.freeBytes();
  if (hooks_.diskBytes) d.size = hooks_.diskBytes();
  d.reserve = DiskSpace::reserveOf(d.size);
  return d;
}

int64_t HubUploadRoom::freeToRecordings(const Disk& disk, const Held& h) {
  // What the account's recordings, uploads and conversions hold is theirs
  // already: the share does not shrink as uploads under way fill the disk.
  return disk.free + h.waiting + h.setAside + h.underWay + h.written;
}

int64_t HubUploadRoom::spoolShare(const Disk& disk, const Held& h) const {
  if (hooks_.spoolShareBytes) return hooks_.spoolShareBytes();
  // A disk that cannot be asked: its writes still say when it is full.
  if (disk.free < 0) return INT64_MAX;
  return freeToRecordings(disk, h) / kSpoolShare;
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

bool HubUploadRoom::admits(const Held& h, int camera) {
  // The upload, and its recording beside it while it is converted.
  const int64_t clip = typicalClip(camera);
  return decide(h, {2 * std::max(clip, kStepBytes), clip});
}

bool HubUploadRoom::decide(const Held& h, Ask ask) {
  const Disk d = disk();
  const Refusal refusal = judge(h, d, ask);
  if (refusal == Refusal::kNone) {
    Ask refused;
    bool refusing = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      refusing = refusal_ != Refusal::kNone;
      refused = refused_;
    }
    // A smaller upload let in while a larger one is refused: the refusal
    // stands for that one, and is not said to have ended.
    if (refusing && judge(h, d, refused) != Refusal::kNone) return true;
  }
  return settle(refusal, h, d, ask);
}

HubUploadRoom::Refusal HubUploadRoom::judge(const Held& h, const Disk& d, Ask ask) const {
  const int64_t spool = h.waiting + h.setAside;
  // While recordings wait, the service is not taking them: those under way,
  // and this camera's clip, will wait beside them (past the share it would
  // only be cut off part-way, see letsGrow).
  const int64_t bound = spool + (h.waiting > 0 ? h.underWay + ask.clip : 0);
  if (spool > 0 && bound > spoolShare(d, h)) return h.waiting > 0 ? Refusal::kUntilSent : Refusal::kSetAside;
  if (d.free >= 0 && d.free - d.reserve - h.toWrite < ask.need) {
    return fullOnceEnded(h, d, ask.need) ? Refusal::kDiskFull : Refusal::kUnderWay;
  }
  return Refusal::kNone;
}

bool HubUploadRoom::letsGrow(const Held& h, uint64_t sizeNow, uint64_t sizeAfter) {
  if (sizeAfter <= sizeNow) return true;
  const Disk d = disk();
  const int64_t more = static_cast<int64_t>(sizeAfter - sizeNow);
  // While recordings wait the service is not taking them, and this upload
  // will wait beside them: once what waits and what is under way (this
  // upload's bytes so far included) has passed the share it is cut off, so
  // uploads let in together overrun it by at most the step each was granted.
  const int64_t spool = h.waiting + h.setAside;
  const int64_t share = h.waiting > 0 ? spoolShare(d, h) : INT64_MAX;
  if (h.waiting > 0 && spool + h.underWay > share) {
    if (firstCutOff()) {
      cocos2d::log("ftp: an upload was cut off at %.1f MB: recordings waiting for the service hold %.1f MB and "
                   "%.1f MB more are under way, their share of the disk is %.1f MB of the %.1f MB free to them; "
                   "refused (452), the camera keeps its clip",
                   mb(static_cast<int64_t>(sizeNow)), mb(h.waiting), mb(h.underWay), mb(share), mb(freeToRecordings(d, h)));
    }
    return false;
  }
  // The upload's own recording is in toWrite already, at its size so far.
  if (d.free < 0 || d.free - d.reserve - h.toWrite >= 2 * more) return true;
  if (firstCutOff()) {
    cocos2d::log("ftp: %san upload was cut off at %.1f MB: %.1f MB free on the disk, %.1f MB of it kept free for "
                 "the desktop and %.1f MB still to be written by %d uploads and conversions under way; refused "
                 "(452), the camera keeps its clip",
                 fullOnceEnded(h, d, 2 * more) ? "the disk is nearly full: " : "", mb(static_cast<int64_t>(sizeNow)),
                 mb(d.free), mb(d.reserve), mb(h.toWrite), h.pieces);
  }
  return false;
}

bool HubUploadRoom::firstCutOff() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cutOffSaid_) return false;
  cutOffSaid_ = true;
  return true;
}

bool HubUploadRoom::fullOnceEnded(const Held& h, const Disk& d, int64_t need) {
  // The work under way ends: its uploads go, and so do its recordings while
  // the service takes them.
  const int64_t freed = h.underWay + (h.waiting > 0 ? 0 : h.written);
  return d.free + freed - d.reserve < need;
}

int64_t HubUploadRoom::conversionRoom() const { return disk().room(); }

void HubUploadRoom::recheck(const Held& h) {
  Ask ask;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refusal_ == Refusal::kNone) return;
    ask = refused_;
  }
  // Asked for the upload that was refused: room for a smaller one would
  // only say "taken again" until the next such camera asks.
  decide(h, ask);
}

bool HubUploadRoom::refusing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return refusal_ != Refusal::kNone;
}

bool HubUploadRoom::settle(Refusal refusal, const Held& h, const Disk& d, Ask ask) {
  const int64_t need = ask.need;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refusal != Refusal::kNone) refused_ = ask;
    if (refusal == refusal_) return refusal == Refusal::kNone;
    refusal_ = refusal;
  }
  switch (refusal) {
    case Refusal::kUntilSent:
      cocos2d::log("ftp: recordings waiting for the service hold %.1f MB (%.1f MB more are under way), their share of "
                   "the disk is %.1f MB of the %.1f MB free to them: new uploads are refused (452) until some are sent",
                   mb(h.waiting), mb(h.underWay), mb(spoolShare(d, h)), mb(freeToRecordings(d, h)));
      break;
    case Refusal::kSetAside:
      cocos2d::log("ftp: %.1f MB of recordings the service refused for good lie set aside in %s, and they fill the "
                   "share of the disk kept for recordings (%.1f MB): new uploads are refused (452) until they are "
                   "moved away",
                   mb(h.setAside), unsentFolder_.c_str(), mb(spoolShare(d, h)));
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
