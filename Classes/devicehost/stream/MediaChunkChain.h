// The encryption state of one media output (a relay, a P2P output, a local
// stream connection): segment-opening key frames go out alone as key units,
// everything else as chunks of one CBC stream per segment. Owned and used by
// the one thread that runs the output; no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "devicehost/stream/IMediaChunkSink.h"
#include "core/media/MediaPacketHeader.h"

class MediaChunkChain {
 public:
  static constexpr size_t kBlock = 16;

  // mediaKey is asked afresh for every encryption (the session may change
  // it). relayRules: the slow-send rule of the server relays.
  MediaChunkChain(IMediaChunkSink* sink, std::function<std::string()> mediaKey, bool relayRules);

  // header: host or wire form (the type's 0x80 flag is set here); payload
  // holds header.size bytes. Returns false when the output can no longer send.
  // A record's tail short of a cipher block waits for the next record: only
  // a flush (the next segment's key unit) completes a block with zeros, so
  // viewers of other makes never meet filler inside a segment, nor records
  // of size 0, which are never written.
  bool writeRecord(const MediaPacketHeader& header, const uint8_t* payload, bool opensSegment);
  // Sends what is pending, zero-completed, and restarts the chain.
  void flush();
  // Drops what is pending unsent and restarts the chain: the output resumes
  // for a viewer that never saw the segment it belonged to.
  void discard();

  bool slow() const { return slow_; }
  size_t pendingBytes() const { return pending_.size(); }

  // One plain record: wire header followed by the payload.
  static std::string plainRecord(const MediaPacketHeader& header, const uint8_t* payload);

 private:
  bool writeKeyUnit(const MediaPacketHeader& header, const uint8_t* payload);
  bool sendWholeBlocks();
  // Passes sent through, noting a video record that went out.
  static bool noteSent(const MediaPacketHeader& header, const uint8_t* payload, bool sent);

  IMediaChunkSink* sink_;
  std::function<std::string()> mediaKey_;
  const bool relayRules_;
  std::string pending_;
  unsigned char iv_[kBlock] = {};
  bool slow_ = false;
};
