// A locked queue of compressed packets between a player's reader thread
// (appends) and its decoder's worker (takes), with serials: appending the
// flush marker (a packet without data) starts a new serial, and a decoder
// drops every packet of an older one. The closing thread aborts and clears.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/packet.h>
}

struct AVPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, AVPacketFree>;

class CorePacketQueue {
 public:
  // Bounds beyond the live rule of the player: a reader faster than its
  // decoder stops here, video dropping up to its next key frame.
  static constexpr size_t kMaxPackets = 600;
  static constexpr size_t kMaxBytes = 32u << 20;

  enum GetResult { kAborted = -1, kEmpty = 0, kTaken = 1 };

  // A new queue is aborted: it refuses packets until start().
  CorePacketQueue() = default;
  CorePacketQueue(const CorePacketQueue&) = delete;
  CorePacketQueue& operator=(const CorePacketQueue&) = delete;

  // A packet without data (or a null one) is the flush marker.
  static PacketPtr makeFlushMarker();
  static bool isFlushMarker(const AVPacket* p) { return p == nullptr || p->data == nullptr; }

  // Clears the abort flag and appends the flush marker: serial 1 after the
  // first start.
  void start();
  // False when aborted, or when a non-key video packet meets the bounds
  // (the queue then refuses video up to the next key packet).
  bool append(PacketPtr packet);
  // kTaken with the oldest packet (and its serial when asked); kEmpty when
  // not blocking and empty; kAborted once aborted. A blocking get waits
  // for an append or an abort.
  GetResult get(PacketPtr* out, bool block, int* serial = nullptr);
  // As a blocking get, waiting at most wait (monotonic clock).
  GetResult getFor(PacketPtr* out, std::chrono::milliseconds wait, int* serial = nullptr);
  void abort();
  void clear();

  bool aborted() const;
  int serial() const;
  size_t count() const;
  size_t bytes() const;

 private:
  struct Node {
    PacketPtr packet;
    int serial;
  };
  // A node's share of the byte total beyond its payload.
  static constexpr size_t kNodeOverhead = sizeof(Node) + sizeof(AVPacket);
  GetResult takeLocked(PacketPtr* out, int* serial);

  mutable std::mutex mutex_;  // every field below
  std::condition_variable cond_;
  std::deque<Node> nodes_;
  size_t bytes_ = 0;
  bool aborted_ = true;
  bool awaitingKey_ = false;
  int serial_ = 0;
};
