#include "devicehost/ftp/HubUploadRoom.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "cocos2d.h"

namespace {

// Figures for the log, in the megabytes a user reads off a file manager.
double mb(int64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// Why the service as a whole is held not to take recordings, as far as it
// is known.
const char* whyNotTaking(HubUploadRoom::Held::Said said) {
  switch (said) {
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
  return decide(h, {2 * std::max(clip, kStepBytes), clip, camera}, recount);
}

bool HubUploadRoom::recountDue(bool cutOff, int camera) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A refusal for the share that stands, or a camera's shut, was judged on
  // checked totals, and so was a flood's first cut-off: a flood of STORs
  // or growth steps costs no more than one.
  if (forShare(refusal_) || shut_.count(camera) > 0) return false;
  return !cutOff || !cutOffSaid_;
}

HubUploadRoom::Pile HubUploadRoom::pileOf(const Held& h, const Disk& d, int camera) const {
  Pile pile;
  const auto own = h.refused.find(camera);
  // A refused camera with nothing kept brings its first: in an outage that
  // waits beside the others' like theirs.
  if (own != h.refused.end() && (own->second.kept > 0 || !outage(h))) {
    // Each refused camera within its part of one share, and all of them
    // within the share: a camera refused after another had filled it alone
    // would otherwise add its part on top, and n refused one after another
    // would keep share x (1 + 1/2 + ... + 1/n).
    for (const auto& r : h.refused) {
      if (r.first == camera || r.second.kept <= 0) continue;
      ++pile.sharedBy;
      pile.othersKept += r.second.kept;
    }
    const int64_t share = spoolShare(d, h);
    pile.bytes = own->second.kept;
    pile.setAside = own->second.setAside;
    pile.share = std::max<int64_t>(0, std::min(share / pile.sharedBy, share - std::min(share, pile.othersKept)));
    pile.ownRefused = true;
    return pile;
  }
  if (outage(h)) {
    pile.bytes = othersWaiting(h);
    pile.share = spoolShare(d, h);
  }
  return pile;
}

std::string HubUploadRoom::notTaking(const Held& h, int camera) {
  if (h.refused.count(camera) > 0) {
    return "the service refuses the recordings of camera " + std::to_string(camera) + " (\"no\" to its last ones)";
  }
  return std::string("the service is not taking recordings now (") + whyNotTaking(h.said) + ")";
}

std::string HubUploadRoom::judged(const Held& h, const Disk& d, int camera) const {
  const Pile pile = pileOf(h, d, camera);
  char text[400];
  if (pile.ownRefused) {
    std::snprintf(text, sizeof text,
                  "its recordings kept hold %.1f MB (%.1f MB of them set aside) and %.1f MB more are under way; its "
                  "share of the disk is %.1f MB (the %.1f MB share of the %.1f MB free to recordings, split among %d "
                  "cameras whose recordings the service refuses, the others keeping %.1f MB)",
                  mb(pile.bytes), mb(pile.setAside), mb(h.underWay), mb(pile.share), mb(spoolShare(d, h)),
                  mb(freeToRecordings(d, h)), pile.sharedBy, mb(pile.othersKept));
  } else {
    std::snprintf(text, sizeof text,
                  "recordings waiting for it hold %.1f MB (%.1f MB kept of cameras whose recordings it refuses not "
                  "counted) and %.1f MB more are under way; their share of the disk is %.1f MB of the %.1f MB free "
                  "to them",
                  mb(std::max<int64_t>(0, pile.bytes)), mb(h.refusedWaiting), mb(h.underWay), mb(pile.share),
                  mb(freeToRecordings(d, h)));
  }
  return text;
}

bool HubUploadRoom::decide(const Held& given, Ask ask, const Recount& recount) {
  Held h = given;
  Disk d = disk();
  Refusal refusal = judge(h, d, ask);
  if (forShare(refusal) && recount && recountDue(false, ask.camera)) {
    h = recount();
    d = disk();
    refusal = judge(h, d, ask);
  }
  // Its own recordings refused: that camera alone waits, and the hub's
  // answer to the others stays what it was.
  if (refusal == Refusal::kCameraShut) {
    shut(h, d, ask);
    return false;
  }
  if (refusal == Refusal::kNone) {
    open(ask.camera, h, d);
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
  // While the service refuses what this camera brings, those under way and
  // its clip will wait beside what waits (past the share it would only be
  // cut off part-way, see letsGrow). While it takes them, what waits
  // drains, and one camera's refused recordings are not the others'.
  const Pile pile = pileOf(h, d, ask.camera);
  if (pile.bytes > 0 && pile.bytes + h.underWay + ask.clip > pile.share) {
    return pile.ownRefused ? Refusal::kCameraShut : Refusal::kUntilSent;
  }
  if (d.free >= 0 && d.free - d.reserve - h.toWrite < ask.need) {
    return fullOnceEnded(h, d, ask.need) ? Refusal::kDiskFull : Refusal::kUnderWay;
  }
  return Refusal::kNone;
}

bool HubUploadRoom::pastShare(const Held& h, const Disk& d, int camera) const {
  // While the service refuses what it brings, an upload will wait beside
  // what waits: once that and what is under way (this upload's bytes so far
  // included) has passed the share it is cut off, so uploads let in
  // together overrun it by at most the step each was granted.
  const Pile pile = pileOf(h, d, camera);
  // A refused camera with nothing kept brings its first clip whole, as its
  // STOR let it in: one clip each past the share, never one cut off and
  // tried again for ever.
  if (pile.ownRefused && pile.bytes == 0) return false;
  return pile.bytes >= 0 && pile.bytes + h.underWay > pile.share;
}

bool HubUploadRoom::letsGrow(const Held& given, int camera, uint64_t sizeNow, uint64_t sizeAfter,
                             const Recount& recount) {
  if (sizeAfter <= sizeNow) return true;
  Held h = given;
  Disk d = disk();
  const int64_t more = static_cast<int64_t>(sizeAfter - sizeNow);
  bool past = pastShare(h, d, camera);
  if (past && recount && recountDue(true, camera)) {
    h = recount();
    d = disk();
    past = pastShare(h, d, camera);
  }
  if (past) {
    noteCutOff(camera, sizeAfter);
    if (firstCutOff()) {
      cocos2d::log("ftp: an upload was cut off at %.1f MB: %s; %s; refused (452), the camera keeps its clip",
                   mb(static_cast<int64_t>(sizeNow)), notTaking(h, camera).c_str(), judged(h, d, camera).c_str());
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
  bool refusing = false;
  bool anyShut = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refusing = refusal_ != Refusal::kNone;
    anyShut = !shut_.empty();
    if (!refusing && !anyShut) return;
    ask = refused_;
    if ((forShare(refusal_) || anyShut) && ++stepsSinceRecount_ >= kRecountSteps) {
      stepsSinceRecount_ = 0;
      recountNow = true;
    }
  }
  const Held h = recountNow && recount ? recount() : given;
  // Asked for the upload that was refused: room for a smaller one would
  // only say "taken again" until the next such camera asks.
  if (refusing) decide(h, ask, {});
  if (anyShut) recheckShut(h);
}

void HubUploadRoom::recheckShut(const Held& h) {
  std::vector<int> cameras;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cameras.assign(shut_.begin(), shut_.end());
  }
  const Disk d = disk();
  for (int camera : cameras) {
    const int64_t clip = typicalClip(camera);
    if (judge(h, d, {2 * std::max(clip, kStepBytes), clip, camera}) == Refusal::kNone) open(camera, h, d);
  }
}

void HubUploadRoom::shut(const Held& h, const Disk& d, Ask ask) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Bounded as the clips are: a camera forgotten is said again.
    if (!shut_.count(ask.camera) && shut_.size() >= kCamerasKept) shut_.erase(shut_.begin());
    if (!shut_.insert(ask.camera).second) return;
    if (!forShare(refusal_)) stepsSinceRecount_ = 0;
  }
  cocos2d::log("ftp: %s; %s, short of its clip of %.1f MB: new uploads of camera %d are refused (452) until it "
               "takes that camera's recordings or some are sent; the other cameras' are taken",
               notTaking(h, ask.camera).c_str(), judged(h, d, ask.camera).c_str(), mb(ask.clip), ask.camera);
}

void HubUploadRoom::open(int camera, const Held& h, const Disk& d) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_.erase(camera) == 0) return;
  }
  cocos2d::log("ftp: uploads of camera %d are taken again: %.1f MB free on the disk; %s", camera, mb(d.free),
               h.refused.count(camera) > 0 ? judged(h, d, camera).c_str()
                                           : "the service takes that camera's recordings");
}

bool HubUploadRoom::refusing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return refusal_ != Refusal::kNone;
}

std::set<int> HubUploadRoom::shutCameras() {
  std::lock_guard<std::mutex> lock(mutex_);
  return shut_;
}

bool HubUploadRoom::settle(Refusal refusal, const Held& h, const Disk& d, Ask ask) {
  const int64_t need = ask.need;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The hub's own refusal is about every camera: judged again on what
    // the upload asked, whoever asked it.
    if (refusal != Refusal::kNone) refused_ = {ask.need, ask.clip, 0};
    if (refusal == refusal_) return refusal == Refusal::kNone;
    refusal_ = refusal;
    // A new refusal: its minute of steps starts now.
    stepsSinceRecount_ = 0;
  }
  switch (refusal) {
    case Refusal::kUntilSent:
      cocos2d::log("ftp: recordings waiting for the service hold %.1f MB (%.1f MB kept of cameras whose recordings "
                   "it refuses not counted; %.1f MB more are under way) and it is not taking them now (%s); their "
                   "share of the disk is %.1f MB of the %.1f MB free to them, short of a clip of %.1f MB: new uploads "
                   "are refused (452) until some are sent",
                   mb(othersWaiting(h)), mb(h.refusedWaiting), mb(h.underWay), whyNotTaking(h.said),
                   mb(spoolShare(d, h)), mb(freeToRecordings(d, h)), mb(ask.clip));
      break;
    case Refusal::kCameraShut:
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
                   mb(d.free), mb(othersWaiting(h)));
      break;
  }
  return refusal == Refusal::kNone;
}
