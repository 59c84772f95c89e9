/*
 * Collects one camera's encrypted units in a fixed buffer and cuts them into ".fm" objects for a
 * disk spool that feeds the uploader. clearCacheData opens a session, and addPacket then takes one
 * of two paths: continuous segments cut by time or size, or motion clips preceded by a short
 * history of groups. motionStatus_ steers the clips: 0 idle, 1 motion reported, 2 the clip before
 * the motion handed off, 3 the clip after it handed off. Both paths end in handOff, and
 * handOffRest saves what a finished session leaves behind. Hand-offs that find the spool still
 * busy lower the device's own camera bitrate.
 */
#include "devicehost/record/LocalStorageB2Cache.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "cocos2d.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayLinkPort.h"
#include "core/media/FmFileHeader.h"
#include "core/session/AccountData.h"
#include "devicehost/capture/CameraController.h"
#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/cloud/UploadSpool.h"

namespace {

constexpr int kConnected = 1;

}  // namespace

LocalStorageB2Cache::Hooks LocalStorageB2Cache::defaultHooks() {
  Hooks h;
  h.nowMs = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  };
  h.recordsContinuously = [](int id) { return AccountData::getInstance()->isCameraRecordingOn(id); };
  h.inSchedule = [](int id) { return AccountData::getInstance()->isCameraInSchedule(id); };
  h.connected = [] { return GatewayLinkPort::get()->getConnectState() == kConnected; };
  // An id of 0 means the device has no camera of its own, so it must not match a camera numbered
  // 0.
  h.isOwnCamera = [](int id) {
    int own = AccountData::getInstance()->getLocalCameraInfo().id;
    return own != 0 && own == id;
  };
  // The upload thread: the camera screen cannot free the controller meanwhile.
  h.scaleBitrate = [](float factor) {
    AccountData::getInstance()->withLocalDeviceController([factor](CameraController& c) { c.scaleBitrate(factor); });
  };
  h.headerKey = [] { return AccountData::getInstance()->getServerKey(); };
  h.storagePlan = [](int id) {
    AccountData* data = AccountData::getInstance();
    CameraInfo own = data->getLocalCameraInfo();
    // The device's own camera is described by its local record; other cameras come from the
    // account's list.
    const CameraInfo camera = own.id == id ? own : data->getCameraInfoById(id);
    return planFromParameters(camera.parameters);
  };
  return h;
}

// A missing, zero or negative save_time becomes the minimum retention. From that minimum up, the
// prefix is the number of whole days: 72 hours give "3d/", and 100 hours give "4d/".
LocalStorageB2Cache::StoragePlan LocalStorageB2Cache::planFromParameters(const std::string& parametersJson) {
  StoragePlan plan;
  int hours = jsonfields::getInt(stringToJson(parametersJson), "save_time", kMinRetentionHours);
  if (hours <= 0) hours = kMinRetentionHours;
  plan.retentionHours = hours;
  plan.prefix = hours < kMinRetentionHours ? "4h/" : std::to_string(hours / 24) + "d/";
  return plan;
}

LocalStorageB2Cache::LocalStorageB2Cache(Hooks hooks, std::string spoolFolder)
    : hooks_(std::move(hooks)), spool_(std::make_unique<UploadSpool>(std::move(spoolFolder))) {
  // One buffer for the life of the cache: no allocation per segment.
  segment_.resize(kSegmentBytes);
}

LocalStorageB2Cache::~LocalStorageB2Cache() { stop(); }

// Returns milliseconds cut to a whole second, not a count of seconds: 1700000000789 becomes
// 1700000000000.
int64_t LocalStorageB2Cache::nowSeconds() { return hooks_.nowMs() / 1000 * 1000; }

bool LocalStorageB2Cache::init(int cameraId) {
  cameraId_ = cameraId;
  scheduled_ = hooks_.inSchedule(cameraId);
  return true;
}

// Starts a session. The old rest must be handed off before header_ and extradata_ are replaced,
// since its file header is built from them.
void LocalStorageB2Cache::clearCacheData(const t_VideoHeader& header, const std::string& extradata) {
  // A session that ended without its recorder saying so still has its
  // last seconds here, described by its own stream header.
  handOffRest();
  header_ = header;
  extradata_ = extradata;
  pending_ = CachedGop();
  // With this false, the first packet of a continuously recording camera counts as a change of
  // mode in addPacket and starts a fresh segment.
  continuous_ = false;
  motionStatus_ = 0;
  motionStart_ = 0;
  {
    std::lock_guard<std::mutex> guard(historyMutex_);
    history_.clear();
  }
  resetBitrateRatio();
  // Comes after header_ is set, because it also clears the index that the new header brought
  // along.
  resetSegment();
  if (uploader_) uploader_->start();
}

// The rest goes into the spool before the uploader stops. Calling this again, as the destructor
// does, finds nothing left to hand off.
void LocalStorageB2Cache::stop() {
  handOffRest();
  if (uploader_) uploader_->stop();
}

void LocalStorageB2Cache::handOffRest(int64_t quietMs) {
  // The last unit's arrival is the true end: a session ends some time
  // after its camera went quiet, and the last key frame's whole second
  // would cut off the group that followed it. A unit handed out after the
  // camera's last media (the media library's held picture, up to its
  // socket time-out later) was sent before: it does not move the end.
  int64_t lastUnit = lastUnitMs_.load();
  // With the clock at 100,000, quietMs at 30,000 and the last unit at 95,000, the end moves back
  // to 70,000.
  if (quietMs > 0 && lastUnit > 0) lastUnit = std::min(lastUnit, hooks_.nowMs() - quietMs);
  if (continuous_) {
    // Without a key unit in entry 0 a reader has no place to start, so such a rest is not
    // uploaded.
    if (fill_ == 0 || header_.indexSizes[0] == 0) return;
    segmentEnd_ = std::max(segmentStart_, lastUnit);
    cocos2d::log("cloud cache: camera %d hands off the %lu bytes of its last %lld ms", cameraId_, fill_,
                 static_cast<long long>(segmentEnd_ - segmentStart_));
    // No feedback: the end of a session says nothing about whether uploads keep up, so the bitrate
    // is left alone.
    handOffContinuous(false);
    resetSegment();
    return;
  }
  if (motionStatus_ == 2 && fill_ > 0 && header_.indexSizes[0] != 0) {
    segmentEnd_ = std::max(segmentStart_, lastUnit);
    cocos2d::log("cloud cache: camera %d hands off the motion clip under way (%lu bytes)", cameraId_, fill_);
    handOffMotion();
  } else if (motionStatus_ == 1) {
    // The motion came before five groups were kept: what there is of the
    // time before it is the clip.
    flushHistory(0, 1, std::max<int64_t>(lastUnit, 1));
  }
}

// The former uploader is stopped before it is replaced and destroyed. The new one is not started
// here; clearCacheData does that.
void LocalStorageB2Cache::attachUploader(std::unique_ptr<CloudUploader> uploader) {
  if (uploader_) uploader_->stop();
  uploader_ = std::move(uploader);
}

void LocalStorageB2Cache::setB2UploadInfo(int sequence, const std::string& uploadUrl, const std::string& token) {
  if (uploader_) uploader_->setB2UploadInfo(sequence, uploadUrl, token);
}

// Empties the segment but keeps the stream description in header_. segmentStart_ is provisional:
// while haveFirstIndex_ is false, the next key unit sets it again. Callers that already hold that
// key unit set firstIndexTime_ and haveFirstIndex_ right after this call.
void LocalStorageB2Cache::resetSegment() {
  header_.indexCount = 0;
  memset(header_.indexOffsets, 0, sizeof header_.indexOffsets);
  memset(header_.indexSizes, 0, sizeof header_.indexSizes);
  fill_ = 0;
  haveFirstIndex_ = false;
  droppingGroup_ = false;
  firstIndexTime_ = 0;
  elapsed_ = 0;
  segmentStart_ = nowSeconds();
  segmentEnd_ = 0;
}

// Ends on a whole second of stream time: 61,400 ms elapsed gives the start plus 61,000 ms.
void LocalStorageB2Cache::closeSegmentAt(uint32_t elapsed) {
  segmentEnd_ = segmentStart_ + static_cast<int64_t>(elapsed / 1000) * 1000;
}

size_t LocalStorageB2Cache::historySize() {
  std::lock_guard<std::mutex> guard(historyMutex_);
  return history_.size();
}

// Entry point for units in stream order. motion is the caller's flag byte: it is read on each call
// and set back to 0 when a motion cycle has ended.
bool LocalStorageB2Cache::addPacket(int cameraId, bool index, uint32_t time, const std::string& unit,
                                    uint8_t* motion) {
  if (index) cocos2d::log("cameraId:%d dataSize:%lu ###[%u]###", cameraId, unit.size(), time);
  lastUnitMs_ = hooks_.nowMs();
  bool continuous = hooks_.recordsContinuously(cameraId_);
  if (continuous != continuous_) {
    continuous_ = continuous;
    // The two modes do not share a segment: what was collected under the old one is dropped.
    resetSegment();
  }
  return continuous ? addSegmentPacket(index, time, unit, motion) : addMotionPacket(index, time, unit, motion);
}

// Reads atomics alone, so it does not need the recording thread to pause. A last arrival of 0
// means no unit has come yet.
bool LocalStorageB2Cache::isWriting() const {
  const int64_t last = lastUnitMs_.load();
  return scheduled_.load() && last > 0 && hooks_.nowMs() - last <= kWritingWindowMs;
}

// A flag of 1 starts a cycle from status 0 only, so a flag that stays up does not restart a clip
// under way. Clearing the status leaves motionStart_ alone, so in continuous mode an alarm that
// has already ended still marks its segment.
void LocalStorageB2Cache::followMotionByte(uint8_t* motion, bool motionStyle) {
  if (*motion == 0) {
    motionStatus_ = 0;
  } else if (*motion == 1 && motionStatus_ == 0) {
    motionStatus_ = 1;
    motionStart_ = nowSeconds();
    // Makes the next key unit set a new time base instead of measuring from an earlier segment.
    if (motionStyle) haveFirstIndex_ = false;
  }
}

bool LocalStorageB2Cache::addSegmentPacket(bool index, uint32_t time, const std::string& unit, uint8_t* motion) {
  followMotionByte(motion, false);
  // Units that follow a missing or refused key unit cannot be decoded without it. They are
  // skipped, yet reported as handled.
  if (!index) return fill_ == 0 || droppingGroup_ ? true : appendUnit(false, time, unit);
  if (!haveFirstIndex_) {
    segmentStart_ = nowSeconds();
    firstIndexTime_ = time;
    haveFirstIndex_ = true;
  }
  if (time < firstIndexTime_) return indexUnit(time, unit);  // refused with its log
  elapsed_ = time - firstIndexTime_;
  if (!hooks_.recordsContinuously(cameraId_) && motionStatus_ != 0) {
    // The camera left continuous recording between the two tests: the
    // segment so far becomes a motion clip.
    int status = motionStatus_;
    // The clip around the start of the motion and the one after it have their own time limits; the
    // size limit is shared.
    bool due = (status == 1 && (elapsed_ >= kFirstMotionClipMs || fill_ > kHandOffBytes)) ||
               (status == 2 && (elapsed_ >= kMotionClipMs || fill_ > kHandOffBytes));
    if (due) {
      cocos2d::log("curMotionStatus == %d saveCacheToB2ByMotion", status);
      closeSegmentAt(elapsed_);
      handOffMotion();
      // handOffMotion has reset the segment, so the key unit in hand becomes second 0 of the next
      // one.
      firstIndexTime_ = time;
      haveFirstIndex_ = true;
    } else if (status == 3) {
      cocos2d::log("curMotionStatus == 3 end MotionStatus");
      *motion = 0;
      motionStatus_ = 0;
    }
  } else if (elapsed_ >= kSegmentMs || fill_ > kHandOffBytes) {
    closeSegmentAt(elapsed_);
    if (hooks_.recordsContinuously(cameraId_)) {
      cocos2d::log("packets_size : %lu header.length:%d", fill_, header_.indexCount);
      handOffContinuous();
    }
    resetSegment();
    firstIndexTime_ = time;
    haveFirstIndex_ = true;
  }
  return indexUnit(time, unit);
}

// Files a key unit under its second and appends it. A refusal sets droppingGroup_, so the units
// that depend on this key unit are skipped until another is accepted.
bool LocalStorageB2Cache::indexUnit(uint32_t time, const std::string& unit) {
  if (!haveFirstIndex_) {
    segmentStart_ = nowSeconds();
    firstIndexTime_ = time;
    haveFirstIndex_ = true;
  }
  if (time < firstIndexTime_) {
    droppingGroup_ = true;
    cocos2d::log("------------------------------------------------\n");
    cocos2d::log("test the BUG: RangeError: index out of range\n");
    cocos2d::log("files[%d].video_start_time = %u\n", cameraId_, firstIndexTime_);
    cocos2d::log("recordingData.timestamp = %u\n", time);
    cocos2d::log("------------------------------------------------\n");
    return false;
  }
  elapsed_ = time - firstIndexTime_;
  uint32_t s = elapsed_ / 1000;
  // Second 0 keeps the segment's first key unit: a reader starts at entry
  // 0, and a later key unit there would hide the segment's first bytes.
  const bool taken = s == 0 ? header_.indexSizes[0] != 0 : header_.indexOffsets[s] != 0 || s <= header_.indexCount;
  if (s >= t_VideoHeader::kIndexEntries || taken) {
    cocos2d::log("not offset keyframe, get rid of it\n");
    droppingGroup_ = true;
    return false;
  }
  // Must come before the overflow case below: a unit larger than the empty buffer would make that
  // call itself without end.
  if (unit.size() > kSegmentBytes) {
    cocos2d::log("cloud cache: unit of %lu bytes exceeds the %lu-byte segment", unit.size(), kSegmentBytes);
    droppingGroup_ = true;
    return false;
  }
  if (fill_ + unit.size() > kSegmentBytes) {
    // A key frame that does not fit closes the segment and opens the next.
    appendUnit(true, time, unit);
    return indexUnit(time, unit);
  }
  // Recorded before appending, while fill_ is still the place where this unit will begin.
  header_.indexOffsets[s] = static_cast<uint32_t>(fill_);
  header_.indexSizes[s] = static_cast<uint32_t>(unit.size());
  header_.indexCount = static_cast<uint16_t>(s);
  droppingGroup_ = false;
  return appendUnit(true, time, unit);
}

// Copies the unit if it fits. Otherwise it closes the segment and returns true without storing the
// unit; a key unit is then offered again by indexUnit.
bool LocalStorageB2Cache::appendUnit(bool index, uint32_t time, const std::string& unit) {
  if (fill_ + unit.size() <= kSegmentBytes) {
    memcpy(segment_.data() + fill_, unit.data(), unit.size());
    fill_ += unit.size();
    return true;
  }
  closeSegmentAt(elapsed_);
  if (hooks_.recordsContinuously(cameraId_)) {
    if (continuous_) {
      handOffContinuous();
    } else {
      handOffMotion();
    }
  }
  // The empty buffer makes both packet paths skip further continuation units until a key unit
  // arrives.
  resetSegment();
  if (unit.size() > kSegmentBytes) {
    cocos2d::log("cloud cache: unit of %lu bytes exceeds the %lu-byte segment", unit.size(), kSegmentBytes);
    return false;
  }
  if (index) {
    firstIndexTime_ = time;
    haveFirstIndex_ = true;
  }
  // Continuation units that overflowed belong to a group whose key frame
  // left with the old segment: dropped.
  return true;
}

// Until motion is reported and the history is full, groups go only into the history. Then one key
// unit hands off the history as the clip before the motion and opens the clip after it; a later
// key unit closes that clip, and the next one ends the cycle.
bool LocalStorageB2Cache::addMotionPacket(bool index, uint32_t time, const std::string& unit, uint8_t* motion) {
  followMotionByte(motion, true);
  int status = motionStatus_;
  bool active = status == 2 || status == 3 || (status == 1 && historySize() > kHistoryGops - 1);
  if (!active) {
    if (!index) {
      appendToPending(unit);
      return true;
    }
    // A key unit completes the group before it. Its own size is kept as keySize, because the file
    // index describes the key unit and not the whole group.
    if (!pending_.data.empty()) pushCacheData(std::move(pending_));
    pending_ = CachedGop{unit, time, unit.size(), nowSeconds()};
    return true;
  }
  if (!index) {
    if (fill_ == 0) return true;
    appendToPending(unit);
    return droppingGroup_ ? true : appendUnit(false, time, unit);
  }
  if (status == 1) {
    // On success the history has gone out and the status is 2, so the key unit in hand opens the
    // following clip through indexUnit below.
    if (!flushHistory(time, kHistoryGops)) return false;
  } else if (status == 2) {
    // Without a time base, or with a time before it, the clip counts as just begun instead of
    // wrapping to a huge age.
    uint32_t elapsed = haveFirstIndex_ && time >= firstIndexTime_ ? time - firstIndexTime_ : 0;
    if (elapsed >= kMotionClipMs || fill_ > kHandOffBytes) {
      cocos2d::log("curMotionStatus == 2 saveCacheToB2ByMotion");
      closeSegmentAt(elapsed);
      handOffMotion();
    }
  } else {
    cocos2d::log("curMotionStatus == 3 end MotionStatus");
    *motion = 0;
    motionStatus_ = 0;
  }
  return indexUnit(time, unit);
}

void LocalStorageB2Cache::appendToPending(const std::string& unit) {
  // The group being collected is bounded like a segment, so that a later
  // flush of the history still fits the segment buffer.
  if (pending_.data.empty() || pending_.data.size() + unit.size() > kSegmentBytes) return;
  pending_.data += unit;
}

// Keeps the newest kHistoryGops groups. Takes historyMutex_ itself, so callers must not hold it.
void LocalStorageB2Cache::pushCacheData(CachedGop gop) {
  std::lock_guard<std::mutex> guard(historyMutex_);
  cocos2d::log("pushCacheData -- m_listCacheData.size():%lu", history_.size());
  if (history_.size() >= kHistoryGops) history_.pop_front();
  history_.push_back(std::move(gop));
}

// Builds a clip from the kept groups, using the segment buffer. Returns true without a clip when
// there are fewer than minGroups. time is the stream time at which the clip ends; an endMs above 0
// replaces it with a wall-clock end.
bool LocalStorageB2Cache::flushHistory(uint32_t time, size_t minGroups, int64_t endMs) {
  // The group that ends at this key frame belongs to the clip too: without
  // it the pre-motion clip and the next one would leave a gap.
  if (!pending_.data.empty()) pushCacheData(std::move(pending_));
  pending_ = CachedGop();
  std::deque<CachedGop> groups;
  {
    std::lock_guard<std::mutex> guard(historyMutex_);
    if (history_.empty() || history_.size() < minGroups) return true;
    // Takes the groups out under the lock and copies them after its release, so the mutex is held
    // briefly and the history starts again empty.
    groups.swap(history_);
  }
  // Groups that would not fit the segment buffer are left out, oldest first.
  size_t total = 0;
  for (const CachedGop& g : groups) total += g.data.size();
  while (!groups.empty() && total > kSegmentBytes) {
    total -= groups.front().data.size();
    groups.pop_front();
  }
  if (groups.empty()) return true;
  fill_ = 0;
  droppingGroup_ = false;
  header_.indexCount = 0;
  memset(header_.indexOffsets, 0, sizeof header_.indexOffsets);
  memset(header_.indexSizes, 0, sizeof header_.indexSizes);
  const CachedGop& oldest = groups.front();
  segmentStart_ = oldest.wallTime;
  cocos2d::log("curMotionStatus == 1 saveCacheToB2ByMotion");
  for (const CachedGop& g : groups) {
    // Entries count from the oldest group left: with that at 2,000 ms, a group at 4,500 ms gets
    // entry 2. A group whose second is taken is left out whole, as its later units need its key
    // unit.
    uint32_t s = (g.time - oldest.time) / 1000;
    if (g.time < oldest.time || s >= t_VideoHeader::kIndexEntries ||
        (s > 0 && (header_.indexOffsets[s] != 0 || s <= header_.indexCount))) {
      cocos2d::log("not offset keyframe, get rid of it -currentIndex:%d -offsetValue:%d -lastIndex:%d", s,
                   s < t_VideoHeader::kIndexEntries ? header_.indexOffsets[s] : 0, header_.indexCount);
      continue;
    }
    header_.indexOffsets[s] = static_cast<uint32_t>(fill_);
    header_.indexSizes[s] = static_cast<uint32_t>(g.keySize);
    header_.indexCount = static_cast<uint16_t>(s);
    memcpy(segment_.data() + fill_, g.data.data(), g.data.size());
    fill_ += g.data.size();
  }
  uint32_t span = time >= oldest.time ? time - oldest.time : 0;
  // With the oldest group at 2,000 ms and time at 9,700 ms, the span of 7,700 ms ends the clip
  // 7,000 ms after its start. An endMs before the start is raised to the start.
  segmentEnd_ = endMs > 0 ? std::max(oldest.wallTime, endMs) : oldest.wallTime + static_cast<int64_t>(span / 1000) * 1000;
  handOffMotion();
  return true;
}

std::string LocalStorageB2Cache::buildFileHeader() {
  cocos2d::log("header.length : %u", header_.indexCount);
  return FmFileHeader::build(header_, extradata_, hooks_.headerKey());
}

// Puts header and body together and pushes them to the spool. Both times are in milliseconds;
// false means nothing was queued.
bool LocalStorageB2Cache::handOff(int64_t eventTime, int64_t expiry) {
  CloudSegment s;
  s.cameraId = cameraId_;
  // Creation times are at least a second apart, so two hand-offs within one second get different
  // object names: after 5,000, a second one at 5,000 becomes 6,000.
  s.createdTime = std::max(nowSeconds(), lastCreated_ + 1000);
  lastCreated_ = s.createdTime;
  s.objectName = hooks_.storagePlan(cameraId_).prefix + std::to_string(cameraId_) + "_" +
                 std::to_string(s.createdTime) + ".fm";
  s.startTime = segmentStart_;
  s.endTime = segmentEnd_;
  s.eventTime = eventTime;
  s.expiry = expiry;
  std::string header = buildFileHeader();
  if (header.size() != FmFileHeader::kSize) {
    cocos2d::log("error 3927:save fail (no header key)");
    return false;
  }
  s.bytes.reserve(header.size() + fill_);
  s.bytes = header;
  s.bytes.append(segment_.data(), fill_);
  if (!spool_->push(s)) {
    cocos2d::log("error 3927:save fail");
    return false;
  }
  cocos2d::log("Upload cameraId:%d strFileName:%s", cameraId_, s.objectName.c_str());
  return true;
}

// Moves the motion cycle on one step and empties the segment, even outside the schedule, where
// nothing is pushed.
void LocalStorageB2Cache::handOffMotion() {
  bool scheduled = hooks_.inSchedule(cameraId_);
  // The connection affects just the status that isWriting shows. A clip made while offline is
  // still pushed and waits in the spool.
  scheduled_ = scheduled && hooks_.connected();
  if (scheduled && fill_ > 0) {
    // The clip before the motion carries the moment of the alarm; the one after it is marked by
    // its own start.
    int64_t eventTime = motionStatus_ == 2 ? segmentStart_ : motionStart_;
    int hours = std::max(hooks_.storagePlan(cameraId_).retentionHours, kMinRetentionHours);
    handOff(eventTime, segmentStart_ + hours * kHourMs);
    motionStart_ = 0;
  }
  if (motionStatus_ == 1) {
    motionStatus_ = 2;
  } else if (motionStatus_ == 2) {
    motionStatus_ = 3;
  }
  resetSegment();
}

// Does not empty the segment; the callers reset it. Status 3 keeps a flag that is still up from
// marking the next segment as a new event.
void LocalStorageB2Cache::handOffContinuous(bool feedback) {
  bool scheduled = hooks_.inSchedule(cameraId_);
  scheduled_ = scheduled && hooks_.connected();
  if (scheduled && fill_ > 0) {
    int hours = hooks_.storagePlan(cameraId_).retentionHours;
    // A retention outside the supported range falls back to the short one, not to the nearest
    // limit.
    bool kept = hours >= kMinRetentionHours && hours <= kMaxRetentionHours;
    int64_t expiry = segmentStart_ + (kept ? hours : kShortRetentionHours) * kHourMs;
    // Still uploading the previous one: this segment waits in the spool,
    // and the camera sends less so that uploads can catch up.
    bool busy = !spool_->empty();
    if (handOff(motionStart_, expiry) && feedback) noteHandOff(busy);
  }
  motionStatus_ = 3;
  motionStart_ = 0;
}

// One busy hand-off lowers the ratio at once, while a rise needs more than kSuccessesToRise free
// ones in a row. The first free one after a miss only clears missed_, so with a threshold of 3 the
// rise comes at the fifth.
void LocalStorageB2Cache::noteHandOff(bool uploadBusy) {
  if (!hooks_.isOwnCamera(cameraId_)) return;
  int ratio;
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(ratioMutex_);
    if (uploadBusy) {
      ++missed_;
      ratio_ = std::max(kRatioFloor, ratio_ - kRatioDrop);
      successes_ = 0;
      changed = true;
    } else {
      if (missed_ == 0 && ratio_ < kFullRatio) {
        if (++successes_ > kSuccessesToRise) {
          ratio_ = std::min(kFullRatio, ratio_ + kRatioRise);
          successes_ = 0;
          changed = true;
        }
      } else {
        successes_ = 0;
      }
      missed_ = 0;
    }
    ratio = ratio_;
  }
  cocos2d::log("Upload %s uCurBitrateRatio : %d", uploadBusy ? "Failed" : "Success", ratio);
  // Called after ratioMutex_ is released, so the hook may itself ask for bitrateRatio. A ratio of
  // 80 is passed on as 0.8.
  if (changed && hooks_.scaleBitrate) hooks_.scaleBitrate(static_cast<float>(ratio) / 100.0f);
}

// Each session counts afresh, so misses of an earlier one do not weigh on it.
void LocalStorageB2Cache::resetBitrateRatio() {
  std::lock_guard<std::mutex> guard(ratioMutex_);
  ratio_ = kFullRatio;
  missed_ = 0;
  successes_ = 0;
}

int LocalStorageB2Cache::bitrateRatio() {
  std::lock_guard<std::mutex> guard(ratioMutex_);
  return ratio_;
}
