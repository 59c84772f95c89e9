// Turns received key units and chunks back into plain media records (wire
// packet header + payload). Keeps the chain of the current segment; owned by
// the one thread that receives the stream; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "core/media/MediaPacketHeader.h"

class MediaChunkReassembler {
 public:
  static constexpr size_t kBlock = 16;
  // A record larger than this is taken as corruption.
  static constexpr uint32_t kMaxRecordPayload = 8 * 1024 * 1024;

  struct Record {
    MediaPacketHeader header;  // wire type (0x80..0x82)
    std::string payload;
  };

  explicit MediaChunkReassembler(std::string key);

  // kind 2 (key unit) or 3 (chunk). False when the message is malformed or
  // cannot be decrypted; the reassembler then waits for the next key unit.
  bool push(uint8_t kind, const uint8_t* cipher, size_t length);
  bool pushKeyUnit(const uint8_t* cipher, size_t length);
  bool pushChunk(const uint8_t* cipher, size_t length);

  bool next(Record* record);
  size_t pending() const { return records_.size(); }
  // Messages dropped while out of step, and partial records given up.
  size_t dropped() const { return dropped_; }

 private:
  bool drain();
  void lose();

  std::string key_;
  bool synced_ = false;
  unsigned char iv_[kBlock] = {};
  std::string plain_;
  std::deque<Record> records_;
  size_t dropped_ = 0;
};
