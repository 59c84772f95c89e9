// The live-stream buffers of this PC's camera: six slots (0 the continuous
// recorder, 1 the server relay, 2..5 further readers) written by the encoder's
// "Video" and "Audio" threads and read by one thread per reader. The slot
// table is under the table lock; each slot has its own lock (table first).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/base/LinuxLock.h"
#include "core/media/MediaPacketHeader.h"
#include "devicehost/stream/StreamBuffer.h"

class CameraServer {
 public:
  static constexpr int kSlots = 6;
  static constexpr int kRecorderSlot = 0;
  static constexpr int kRelaySlot = 1;
  static constexpr size_t kRecorderCapacity = 0x2FFFFF;  // 3 MiB storage
  static constexpr size_t kReaderCapacity = 0x1FFFFF;    // 2 MiB storage
  static constexpr int kBitrateCap = 0x400000;            // 4,194,304 bit/s
  // The lowest rate a lagging reader may push the encoder down to.
  static constexpr int kBitrateFloor = 64'000;
  // The longest single wait of waitForStreamHeader between two looks at its
  // caller's stop.
  static constexpr int kHeaderWaitSliceMs = 100;

  // What the buffers need of the rest of the device host. Each may be left
  // empty: the capture size then reads 0 x 0, no encoder is restarted and the
  // clock is the monotonic one. Intervals are measured on a monotonic clock so
  // that a wall-clock step cannot age or rejuvenate packets.
  struct Hooks {
    std::function<int64_t()> nowUs;
    std::function<void(uint16_t* width, uint16_t* height)> captureSize;
    // bits per second, 0 = the configured bitrate. Called on a reader's
    // thread after its slot lock is released.
    std::function<void(int bitrate)> restartEncoder;
    // A reader attached: the next picture should be a key frame, so that it
    // starts at once instead of at the next one of the group (seconds away).
    std::function<void()> requestKeyFrame;
  };

  // The process-wide buffers; the arguments are kept for the callers' form,
  // only the bitrate cap of the first call has an effect.
  static CameraServer* getInstance(int unused = 0, int bitrateCap = kBitrateCap,
                                   void* unusedPointer = nullptr, int unusedFlags = 0);

  explicit CameraServer(int bitrateCap = kBitrateCap);
  ~CameraServer();
  CameraServer(const CameraServer&) = delete;
  CameraServer& operator=(const CameraServer&) = delete;

  void setHooks(Hooks hooks);

  int createRecorderSlot();
  int createRelaySlot();
  int attachRecorder();
  int attachRelay();
  // Gives a reader one of the slots 2..5; when all are taken slot 5 is taken
  // over and its previous reader gets -1 from its next read.
  int addClient(int* slotIndex);
  void removeClient(int slotIndex, int clientId);
  void resetBuffers();
  // A reader that starts over (a viewer resumed a paused relay, another
  // joined an output) wants a key frame now rather than at the group's end.
  void requestKeyFrame();

  void pushVideo(const uint8_t* unit, size_t n);
  void pushAudio(const uint8_t* frame, size_t n);

  // 1 packet delivered (header in host form, time = read time since attach),
  // 0 nothing queued, -1 no such slot or the slot has another reader now.
  // A packet larger than capacity is dropped and reported as 0.
  int getData(int slotIndex, int clientId, MediaPacketHeader* header, uint8_t* payload,
              size_t capacity);
  // getData that, when nothing is queued, waits up to waitMs for the next
  // push and reads again: a reader takes a packet the moment it is written
  // instead of on its next poll (a 50 ms poll held each picture 25 ms on
  // average, 50 ms at worst).
  int getDataWaiting(int slotIndex, int clientId, MediaPacketHeader* header, uint8_t* payload,
                     size_t capacity, int waitMs);
  // Length of the stream header written to out, 0 before the slot saw SPS and
  // PPS, -1 when the slot does not exist or capacity is too small.
  int getStreamHeader(int slotIndex, uint8_t* out, size_t capacity);
  // getStreamHeader asked again at every push (the key frame that brings
  // SPS and PPS is one) until it gives one, limitMs pass or keepWaiting
  // says no; the readers polled it every 100 ms before.
  int waitForStreamHeader(int slotIndex, uint8_t* out, size_t capacity, int limitMs,
                          const std::function<bool()>& keepWaiting);

  // True when a picture was pushed within the last windowUs (by the hooks'
  // clock): the camera has pictures to give. False before the first.
  bool hasPictureWithin(int64_t windowUs);

  // Key frame test and parameter-set extraction of one Annex B access unit.
  static bool isKeyFrame(const uint8_t* unit, size_t n);
  static bool findParameterSets(const uint8_t* unit, size_t n, std::string* sps, std::string* pps);

 private:
  int64_t now();
  void notifyPushed();
  int createSlot(int index, size_t capacity, bool adaptive);
  int attachFixed(int index);
  int addReader(int* slotIndex);
  // Passes a new reader's id through, asking for a key frame for it.
  int withKeyFrame(int clientId);
  // Waits up to waitMs for a push after seen (the push count); false when
  // none came.
  bool waitForPush(uint64_t seen, int waitMs);
  uint64_t pushCount();
  void destroySlot(int index);

  const int bitrateCap_;
  LinuxLock hooksLock_;
  Hooks hooks_;
  LinuxLock tableLock_;
  // Written under the table lock; slots 0..2 are never destroyed once made,
  // so their readers load them without it.
  std::atomic<StreamBuffer*> slots_[kSlots] = {};
  int nextClientId_ = 1;
  // Counts pushes so that a reader waits for the next one (not under the
  // table lock: a waiting reader must not hold the writers up).
  std::mutex pushMutex_;
  std::condition_variable pushed_;
  uint64_t pushes_ = 0;
  // The time of the last picture pushed; kNever before the first.
  static constexpr int64_t kNever = INT64_MIN;
  std::atomic<int64_t> lastPictureUs_{kNever};
};
