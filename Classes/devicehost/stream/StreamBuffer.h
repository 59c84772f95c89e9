// One reader's slot of the live-stream buffers: a ring of host-form packets,
// the latest SPS/PPS and the reader's backlog window. The encoder's "Video"
// and "Audio" threads write it, one reader thread reads it; every field is
// under the slot lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/LinuxLock.h"
#include "core/media/MediaPacketHeader.h"
#include "devicehost/stream/RingBuffer.h"

class StreamBuffer {
 public:
  // A key frame is stored only when this much stays free after it for the
  // frames that depend on it (512 KiB plus one packet header).
  static constexpr size_t kKeyFrameReserve = 0x80009;
  // A key frame read more than this long after the newest push means the
  // reader lags: the ring is flushed and waits for the next key frame.
  static constexpr uint32_t kStaleKeyFrameMs = 1500;
  // Backlog above this many queued video packets opens a measuring window.
  static constexpr int kBacklogPackets = 5;
  // 3 s of continuous backlog lowers the bitrate...
  static constexpr int64_t kWindowUs = 3'000'000;
  // ...and one hour after the last lowering the configured rate returns.
  static constexpr int64_t kRecoverUs = 3'600'000'000LL;

  // What a read asks of the encoder, done by the caller after the slot lock
  // is released. restart false: nothing; bitrate 0: the configured rate.
  struct Adaptation {
    bool restart = false;
    int bitrate = 0;
  };

  enum ReadResult { kGone = -1, kEmpty = 0, kDelivered = 1 };

  StreamBuffer(int slotIndex, size_t capacity, bool adaptive);
  ~StreamBuffer();
  StreamBuffer(const StreamBuffer&) = delete;
  StreamBuffer& operator=(const StreamBuffer&) = delete;

  bool valid() const { return ring_ != nullptr; }
  int slotIndex() const { return slotIndex_; }
  bool adaptive() const { return adaptive_; }

  int clientId();
  void attach(int clientId, int64_t nowUs);
  // keepParameterSets: the relay slot keeps SPS/PPS so it can send a header
  // at once after a reconnect.
  void reset(bool keepParameterSets);

  // keyFrame: the unit starts with an SPS; sps/pps are its parameter sets
  // (empty when they could not be found).
  void pushVideo(const uint8_t* unit, size_t n, bool keyFrame, const std::string& sps,
                 const std::string& pps, int64_t nowUs);
  void pushAudio(const uint8_t* frame, size_t n, int64_t nowUs);

  // Takes the oldest packet. A packet larger than capacity is dropped with
  // the units that depend on it, up to the next key frame in the ring.
  ReadResult read(int clientId, MediaPacketHeader* header, uint8_t* payload, size_t capacity,
                  int64_t nowUs, int bitrateCap, int bitrateFloor, Adaptation* adaptation);

  // The camera's stream header into out; 0 until SPS and PPS were seen.
  std::string streamHeader(uint16_t width, uint16_t height);

  // Test and diagnostics view.
  size_t usedBytes();
  int queuedVideo();
  bool waitingForKey();

 private:
  // Under lock_, taken by the public calls.
  void append(uint8_t type, uint32_t time, const uint8_t* data, size_t n);
  void flush();
  void updateWindow(uint32_t size, int64_t nowUs);

  const int slotIndex_;
  const bool adaptive_;
  LinuxLock lock_;
  RingBuffer* ring_;
  int queuedVideo_ = 0;
  bool waitForKey_ = true;
  // The reader dropped a unit too large for its buffer: skip to a key frame.
  bool skipToKey_ = false;
  uint32_t lastPushTime_ = 0;
  std::string sps_;
  std::string pps_;
  bool loggedParameterSets_ = false;
  int64_t windowStartUs_ = 0;
  int64_t calmSinceUs_ = 0;
  int64_t lastAdaptationUs_ = 0;
  int64_t attachUs_ = 0;
  int64_t windowBytes_ = 0;
  int clientId_ = 0;
};
