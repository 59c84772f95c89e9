/*
 * Queues timed media packets for one client and drops whole packets when the ring or the reader
 * falls behind. The push calls store nothing until attach sets a non-zero client and a key frame
 * has come; they then append a header and its payload as one packet. read takes packets off, skips
 * those the reader cannot use and tracks the backlog, from which it may ask its caller for an
 * encoder restart. Video that does not fit, or a lagging reader, puts the writers back to waiting
 * for a key frame.
 */
#include "devicehost/stream/StreamBuffer.h"

#include <algorithm>

#include "cocos2d.h"
#include "core/base/ScopedLock.h"
#include "core/media/StreamHeader.h"

namespace {

// label is itself the format string and must hold exactly one %d, which takes the byte count.
void logBytes(const char* label, const std::string& bytes) {
  std::string line;
  char hex[4];
  for (unsigned char c : bytes) {
    snprintf(hex, sizeof hex, "%02X ", c);
    line += hex;
  }
  cocos2d::log(label, static_cast<int>(bytes.size()));
  cocos2d::log("%s", line.c_str());
}

}  // namespace

StreamBuffer::StreamBuffer(int slotIndex, size_t capacity, bool adaptive)
    : slotIndex_(slotIndex), adaptive_(adaptive), ring_(ringBufferCreate(capacity)) {}

StreamBuffer::~StreamBuffer() { ringBufferDestroy(&ring_); }

int StreamBuffer::clientId() {
  ScopedLock guard(lock_);
  return clientId_;
}

// nowUs becomes the zero point of the packet times; reset clears the id but not this value.
void StreamBuffer::attach(int clientId, int64_t nowUs) {
  ScopedLock guard(lock_);
  clientId_ = clientId;
  attachUs_ = nowUs;
}

// With the id back at 0 both push calls return early, and a read under the former id gets kGone.
void StreamBuffer::reset(bool keepParameterSets) {
  ScopedLock guard(lock_);
  if (!keepParameterSets) {
    sps_.clear();
    pps_.clear();
  }
  waitForKey_ = true;
  lastPushTime_ = 0;
  windowStartUs_ = calmSinceUs_ = windowBytes_ = lastAdaptationUs_ = 0;
  clientId_ = 0;
  skipToKey_ = false;
  ringBufferReset(ring_);
  queuedVideo_ = 0;
}

void StreamBuffer::append(uint8_t type, uint32_t time, const uint8_t* data, size_t n) {
  ORV_ASSERT_HELD(lock_);
  MediaPacketHeader h;
  h.type = type;
  h.time = time;
  h.size = static_cast<uint32_t>(n);
  uint8_t raw[MediaPacketHeader::kSize];
  h.writeHost(raw);
  ringBufferWrite(ring_, raw, sizeof raw);
  ringBufferWrite(ring_, data, n);
}

void StreamBuffer::pushVideo(const uint8_t* unit, size_t n, bool keyFrame, const std::string& sps,
                             const std::string& pps, int64_t nowUs) {
  ScopedLock guard(lock_);
  if (clientId_ == 0) return;
  // Set before the unit can be dropped, so read can tell how old a queued key frame is even while
  // nothing new is stored.
  lastPushTime_ = static_cast<uint32_t>((nowUs - attachUs_) / 1000);
  if (keyFrame && !sps.empty() && !pps.empty()) {
    sps_ = sps;
    pps_ = pps;
    if (!loggedParameterSets_) {
      loggedParameterSets_ = true;
      logBytes("SPS %d: ", sps_);
      logBytes("PPS size %d: ", pps_);
    }
  }
  if (waitForKey_ && !keyFrame) return;
  waitForKey_ = false;
  size_t freeBytes = ringBufferFreeSpace(ring_);
  // A 100,000-byte key frame needs 624,297 free bytes, its size plus the reserve. Once a unit is
  // refused, later ones are refused too until a key frame fits, since they would refer to a
  // picture the reader never got.
  if (freeBytes < n + MediaPacketHeader::kSize ||
      (keyFrame && freeBytes < n + kKeyFrameReserve)) {
    waitForKey_ = true;
    return;
  }
  append(keyFrame ? MediaPacketHeader::kKeyFrame : MediaPacketHeader::kVideo, lastPushTime_, unit,
         n);
  ++queuedVideo_;
}

void StreamBuffer::pushAudio(const uint8_t* frame, size_t n, int64_t nowUs) {
  ScopedLock guard(lock_);
  if (clientId_ == 0) return;
  lastPushTime_ = static_cast<uint32_t>((nowUs - attachUs_) / 1000);
  if (waitForKey_) return;
  // A lost audio frame leaves the video decodable, so waitForKey_ stays as it is.
  if (ringBufferFreeSpace(ring_) < n + MediaPacketHeader::kSize) return;
  append(MediaPacketHeader::kAudio, lastPushTime_, frame, n);
}

// Unlike reset, this keeps the client, its time base and the parameter sets, so the same reader
// goes on at the next key frame.
void StreamBuffer::flush() {
  ORV_ASSERT_HELD(lock_);
  ringBufferReset(ring_);
  skipToKey_ = false;
  waitForKey_ = true;
  queuedVideo_ = 0;
}

// A window runs only while the backlog lasts: the first read at or below the limit closes it and
// discards its byte count.
void StreamBuffer::updateWindow(uint32_t size, int64_t nowUs) {
  ORV_ASSERT_HELD(lock_);
  if (queuedVideo_ > kBacklogPackets) {
    if (windowStartUs_ == 0) {
      windowStartUs_ = nowUs;
      calmSinceUs_ = 0;
      windowBytes_ = 0;
    }
  } else if (calmSinceUs_ == 0) {
    calmSinceUs_ = nowUs;
    windowStartUs_ = 0;
    windowBytes_ = 0;
  }
  if (windowStartUs_ != 0) windowBytes_ += size;
}

StreamBuffer::ReadResult StreamBuffer::read(int clientId, MediaPacketHeader* header,
                                            uint8_t* payload, size_t capacity, int64_t nowUs,
                                            int bitrateCap, int bitrateFloor,
                                            Adaptation* adaptation) {
  *adaptation = Adaptation();
  ScopedLock guard(lock_);
  if (clientId != clientId_) return kGone;
  MediaPacketHeader h;
  for (;;) {
    if (ringBufferUsed(ring_) == 0) return kEmpty;
    uint8_t raw[MediaPacketHeader::kSize];
    if (!ringBufferRead(ring_, raw, sizeof raw) ||
        (h = MediaPacketHeader::readHost(raw)).size > ringBufferUsed(ring_)) {
      // Cannot happen while writers check space first; never trust it blindly.
      cocos2d::log("slot %d: broken ring, flushed", slotIndex_);
      flush();
      return kEmpty;
    }
    // Counted down as soon as the header is taken, so units skipped below leave the backlog count
    // as well.
    if (h.type != MediaPacketHeader::kAudio) --queuedVideo_;
    bool dependent = h.type != MediaPacketHeader::kKeyFrame;
    // While skipping, audio counts as dependent too and is discarded up to the key frame.
    if (h.size <= capacity && !(skipToKey_ && dependent)) break;
    if (h.size > capacity) {
      cocos2d::log("slot %d: packet of %u bytes exceeds reader buffer %zu, dropped", slotIndex_,
                   h.size, capacity);
      // What depends on a dropped video unit cannot be decoded either.
      if (h.type != MediaPacketHeader::kAudio) skipToKey_ = true;
    }
    ringBufferDiscard(ring_, h.size);
  }
  skipToKey_ = false;
  ringBufferRead(ring_, payload, h.size);
  // The key frame is already in payload and is still delivered; only what is queued behind it
  // goes. Pushed at 2000 ms with the newest push at 3600 ms, it is 1600 ms old and triggers the
  // flush.
  if (h.type == MediaPacketHeader::kKeyFrame && lastPushTime_ - h.time > kStaleKeyFrameMs) flush();
  updateWindow(h.size, nowUs);
  // The reader gets the time of this read, not of the push, so the age check above has to come
  // first.
  h.time = static_cast<uint32_t>((nowUs - attachUs_) / 1000);
  *header = h;

  if (windowStartUs_ != 0 && nowUs - windowStartUs_ > kWindowUs) {
    // Bytes over about 3 s become bits per second: 750,000 bytes give 2,000,000.
    int64_t rate = windowBytes_ * 8 / 3;
    lastAdaptationUs_ = nowUs;
    windowStartUs_ = 0;
    calmSinceUs_ = nowUs;
    windowBytes_ = 0;
    if (adaptive_) {
      adaptation->restart = true;
      // A reader that stalled briefly measures almost nothing; without a
      // floor the encoder would run at a few kbit/s for the next hour.
      adaptation->bitrate =
          static_cast<int>(std::clamp<int64_t>(rate, bitrateFloor, bitrateCap));
    }
  } else if (adaptive_ && lastAdaptationUs_ != 0 && nowUs - lastAdaptationUs_ > kRecoverUs) {
    // Cleared so that the configured rate is asked for once, not on each later read.
    lastAdaptationUs_ = 0;
    adaptation->restart = true;
    adaptation->bitrate = 0;
  }
  return kDelivered;
}

std::string StreamBuffer::streamHeader(uint16_t width, uint16_t height) {
  ScopedLock guard(lock_);
  if (sps_.empty() || pps_.empty()) return "";
  return StreamHeader::cameraStreamHeader(width, height, sps_, pps_);
}

size_t StreamBuffer::usedBytes() {
  ScopedLock guard(lock_);
  return ringBufferUsed(ring_);
}

int StreamBuffer::queuedVideo() {
  ScopedLock guard(lock_);
  return queuedVideo_;
}

bool StreamBuffer::waitingForKey() {
  ScopedLock guard(lock_);
  return waitForKey_;
}
