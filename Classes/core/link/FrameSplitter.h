// Splits a received byte stream into gateway frames; owns the bytes of a
// frame not yet complete. One receive thread feeds it; whoever closes the
// link clears it on that same thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class FrameSplitter {
 public:
  // A complete frame with a good check byte: its mode and its body as sent
  // (still protected). The sink must not feed this splitter again.
  using Sink = std::function<void(uint8_t mode, const std::string& body)>;

  // Counts of what was refused, for logs and tests.
  struct Stats {
    uint64_t frames = 0;
    uint64_t heartbeats = 0;
    uint64_t droppedChunks = 0;  // chunk without a frame start, nothing pending
    uint64_t badStart = 0;
    uint64_t badMode = 0;
    uint64_t oversize = 0;
    uint64_t badCheck = 0;
    uint64_t rsaSkipped = 0;
  };

  // One refused stretch of bytes, with the numbers that explain it.
  enum class Refusal { kStrayChunk, kBadStart, kBadMode, kOversize, kBadCheck, kRsaSkipped };
  struct Refused {
    Refusal kind;
    uint32_t got = 0;       // the byte or length found
    uint32_t expected = 0;  // the check byte computed, the length allowed
    size_t dropped = 0;     // bytes given up with it
  };
  // Told of every refusal, on the feeding thread; it must not feed again.
  using RefusalSink = std::function<void(const Refused&)>;
  void setRefusalSink(RefusalSink sink) { refusalSink_ = std::move(sink); }

  // Whether the feeds between two readings of stats() brought word from the
  // peer: a heartbeat or a frame that passed its checks, and nothing refused
  // with them. Bytes that merely arrive prove nothing: garbage may start
  // with a heartbeat byte, and a frame trickling in may never end.
  static bool heard(const Stats& before, const Stats& after);

  void feed(const void* data, size_t size, const Sink& sink);
  // Drops the frame read so far. Called from inside a sink (the link closed
  // on what a frame said), it also drops the rest of the bytes being fed:
  // they belong to the connection that ends, not to the next one.
  void clear();
  size_t pendingSize() const { return pending_.size(); }
  const Stats& stats() const { return stats_; }

 private:
  // Works through bytes[0, size); leaves any incomplete tail in pending_.
  void split(const uint8_t* bytes, size_t size, const Sink& sink);
  void keepTail(const uint8_t* bytes, size_t size, size_t from);
  void refuse(Refusal kind, uint32_t got, uint32_t expected, size_t dropped);

  std::string pending_;
  std::string* working_ = nullptr;  // the old pending bytes plus this chunk, during feed
  bool feeding_ = false;
  bool clearedWhileFeeding_ = false;
  Stats stats_;
  RefusalSink refusalSink_;
};
