// Decrypts a live route's media (self-contained units from a zero IV, and
// the chained CBC stream between them) and cuts the plaintext into frames
// for the screen's FrameQueue. Called on the data channel's, the LAN
// client's and the UI thread: one mutex covers the cipher and the buffer;
// lock order is this mutex, then the frame queue's.
//
// Decrypted records (one per unit, any number across chunks):
//   [type u8: bit 7 set, bit 0 audio, bit 1 key][time u32 BE ms][size u32 BE][size bytes]
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/decode/FrameQueue.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

class LiveMediaReceiver {
 public:
  static constexpr size_t kBlock = 16;
  // Larger records are corruption: about 8 s of 8 Mbit/s video in one
  // frame, and some seconds of the richest AAC.
  static constexpr uint32_t kMaxVideoRecord = 8u << 20;
  static constexpr uint32_t kMaxAudioRecord = 64u << 10;
  // Plaintext waiting for the rest of a record; beyond it the stream is
  // out of step and waits for the next unit.
  static constexpr size_t kMaxBuffered = 16u << 20;

  enum class Cut { kFrame, kEmpty, kNeedMore, kBad };
  // One record at the start of bytes: kFrame with the frame and the bytes it
  // took, kEmpty for a record of size 0 (its 9 bytes taken, no frame: a
  // camera completes a cipher block with them), kNeedMore when it is not
  // whole yet, kBad when it cannot be a record (no bit 7, over the caps).
  static Cut cutRecord(const uint8_t* bytes, size_t length, MediaFrame* frame, size_t* used);

  struct Stats {
    uint64_t frames = 0;     // handed to the queue
    uint64_t malformed = 0;  // records refused, units that did not hold one
    uint64_t resyncs = 0;    // chained streams given up until the next unit
    uint64_t ignored = 0;    // bytes arriving while no route runs
  };

  explicit LiveMediaReceiver(std::shared_ptr<FrameQueue> frames);
  ~LiveMediaReceiver();
  LiveMediaReceiver(const LiveMediaReceiver&) = delete;
  LiveMediaReceiver& operator=(const LiveMediaReceiver&) = delete;

  // A route starts streaming with the device key it was opened with (copied
  // here once); false when the key has no AES length. Until then, and after
  // endRoute, media is dropped.
  bool beginRoute(const std::string& key);
  void endRoute();
  bool active() const { return active_.load(); }

  // unit: a whole encrypted record from a zero IV (it also restarts the
  // chain); otherwise the next piece of the chained stream, any length.
  void onStreamData(const uint8_t* data, size_t length, bool unit);
  void onStreamData(const std::string& data, bool unit) {
    onStreamData(reinterpret_cast<const uint8_t*>(data.data()), data.size(), unit);
  }
  Stats stats() const;

 private:
  void resetChainLocked();
  bool decryptLocked(const uint8_t* cipher, size_t length, std::vector<uint8_t>* plain);
  void takeUnitLocked(const uint8_t* data, size_t length);
  void takeChunkLocked(const uint8_t* data, size_t length);
  void cutChainLocked();
  void pushLocked(MediaFrame frame);

  const std::shared_ptr<FrameQueue> frames_;
  std::atomic<bool> active_{false};

  mutable std::mutex mutex_;  // every field below
  EVP_CIPHER_CTX* ctx_ = nullptr;
  std::string key_;
  // Chain state: ciphertext short of a block, the plaintext not yet cut
  // (read from readAt_), and whether a unit is awaited after a resync.
  std::vector<uint8_t> tail_;
  std::vector<uint8_t> plain_;
  size_t readAt_ = 0;
  bool awaitingUnit_ = false;
  Stats stats_;
};
