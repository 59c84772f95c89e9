#include "devicehost/ftp/HubUploadRoom.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "cocos2d.h"

namespace {

// Figures for the log, in the megabytes a user reads off a file manager.
double mb(int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Why the service is held not to take recordings, as far as it is known.
const char* notTaking(HubUploadRoom::Held::Said said) {
  switch (said) {
    case HubUploadRoom::Held::Said::kRefused:
      return "it refused the last ones offered (\"no\")";
    case HubUploadRoom::Held::Said::kNothingYet:
      return "it has not answered yet since the start or the sign-in";
    case HubUploadRoom::Held::Said::kTryLater:
      break;
  }
  return "its last answer was \"try later\"";
}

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
  int64_t cutAt = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = clips_.find(camera);
    if (it == clips_.end()) return 0;
    sizes.assign(it->second.kept.begin(), it->second.kept.end());
    cutAt = it->second.cutAt;
  }
  if (sizes.empty()) return cutAt;
  // The lower median: one long clip among short ones does not set it.
  std::nth_element(sizes.begin(), sizes.begin() + (sizes.size() - 1) / 2, sizes.end());
  // A clip cut off is at least as long as it got: the camera tries it again.
  return std::max(sizes[(sizes.size() - 1) / 2], cutAt);
}

HubUploadRoom::Clips& HubUploadRoom::clipsLocked(int camera) {
  if (!clips_.count(camera) && clips_.size() >= kCamerasKept) clips_.erase(clips_.begin());
  return clips_[camera];
}

void HubUploadRoom::noteKept(int camera, int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  cutOffSaid_ = false;
  Clips& clips = clipsLocked(camera);
  clips.kept.push_back(bytes);
  if (clips.kept.size() > kClipsPerCamera) clips.kept.pop_front();
  clips.cutAt = 0;
}

void HubUploadRoom::noteCutOff(int camera, uint64_t reached) {
  // An upload that names no camera is deleted at its end whatever it holds.
  if (camera <= 0 || reached == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Clips& clips = clipsLocked(camera);
  clips.cutAt = std::max(clips.cutAt, static_cast<int64_t>(reached));
}

bool HubUploadRoom::admits(const Held& h, int camera, const Recount& recount) {
  // The upload, and its recording beside it while it is converted.
  const int64_t clip = typicalClip(camera);
  return decide(h, {2 * std::max(clip, kStepBytes), clip}, recount);
}

bool HubUploadRoom::recountDue(bool cutOff) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A refusal for the share that stands was judged on checked totals, and
  // so was a flood's first cut-off: a flood of STORs or growth steps costs
  // no more than one.
  if (forShare(refusal_)) return false;
  return !cutOff || !cutOffSaid_;
}

bool HubUploadRoom::decide(const Held& given, Ask ask, const Recount& recount) {
  Held h = given;
  Disk d = disk();
  Refusal refusal = judge(h, d, ask);
  if (forShare(refusal) && recount && recountDue(false)) {
    h = recount();
    d = disk();
    refusal = judge(h, d, ask);
  }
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
  if (spool > 0) {
    const int64_t share = spoolShare(d, h);
    // While the service refuses, those under way and this camera's clip
    // will wait beside what waits (past the share it would only be cut off
    // part-way, see letsGrow). While it takes them, what waits drains.
    if (h.serviceRefusing && h.waiting > 0 && spool + h.underWay + ask.clip > share) return Refusal::kUntilSent;
  }
  if (d.free >= 0 && d.free - d.reserve - h.toWrite < ask.need) {
    return fullOnceEnded(h, d, ask.need) ? Refusal::kDiskFull : Refusal::kUnderWay;
  }
  return Refusal::kNone;
}

bool HubUploadRoom::pastShare(const Held& h, const Disk& d) const {
  // While the service refuses, an upload will wait beside what waits: once
  // that and what is under way (this upload's bytes so far included) has
  // passed the share it is cut off, so uploads let in together overrun it
  // by at most the step each was granted.
  return h.serviceRefusing && h.waiting > 0 && h.waiting + h.setAside + h.underWay > spoolShare(d, h);
}

bool HubUploadRoom::letsGrow(const Held& given, int camera, uint64_t sizeNow, uint64_t sizeAfter,
                             const Recount& recount) {
  if (sizeAfter <= sizeNow) return true;
  Held h = given;
  Disk d = disk();
  const int64_t more = static_cast<int64_t>(sizeAfter - sizeNow);
  bool past = pastShare(h, d);
  if (past && recount && recountDue(true)) {
    h = recount();
    d = disk();
    past = pastShare(h, d);
  }
  if (past) {
    noteCutOff(camera, sizeAfter);
    if (firstCutOff()) {
      cocos2d::log("ftp: an upload was cut off at %.1f MB: the service is not taking recordings now (%s), those "
                   "waiting for it hold %.1f MB and %.1f MB more are under way, their share of the disk is %.1f MB "
                   "of the %.1f MB free to them; refused (452), the camera keeps its clip",
                   mb(static_cast<int64_t>(sizeNow)), notTaking(h.said), mb(h.waiting), mb(h.underWay),
                   mb(spoolShare(d, h)),
                   mb(freeToRecordings(d, h)));
    }
    return false;
  }
  // The upload's own recording is in toWrite already, at its size so far.
  if (d.free < 0 || d.free - d.reserve - h.toWrite >= 2 * more) return true;
  noteCutOff(camera, sizeAfter);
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
  const int64_t freed = h.underWay + (h.serviceRefusing ? 0 : h.written);
  return d.free + freed - d.reserve < need;
}

int64_t HubUploadRoom::conversionRoom() const { return disk().room(); }

void HubUploadRoom::recheck(const Held& given, const Recount& recount) {
  Ask ask;
  bool recountNow = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refusal_ == Refusal::kNone) return;
    ask = refused_;
    if (forShare(refusal_) && ++stepsSinceRecount_ >= kRecountSteps) {
      stepsSinceRecount_ = 0;
      recountNow = true;
    }
  }
  // Asked for the upload that was refused: room for a smaller one would
  // only say "taken again" until the next such camera asks.
  decide(recountNow && recount ? recount() : given, ask, {});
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
    // A new refusal: its minute of steps starts now.
    stepsSinceRecount_ = 0;
  }
  switch (refusal) {
    case Refusal::kUntilSent:
      cocos2d::log("ftp: recordings waiting for the service hold %.1f MB (%.1f MB more are under way) and it is not "
                   "taking them now (%s); their share of the disk is %.1f MB of the %.1f MB free to them: new "
                   "uploads are refused (452) until some are sent",
                   mb(h.waiting), mb(h.underWay), notTaking(h.said), mb(spoolShare(d, h)),
                   mb(freeToRecordings(d, h)));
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
