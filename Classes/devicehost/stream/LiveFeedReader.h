// One reader of a camera's live packet feed: the packets the feed handed it,
// in order from a key frame on, waiting for the relay thread that drains it.
// Bounded: a reader
// that falls more than kMaxQueuedBytes behind drops what waits and resumes
// at the next key frame, so that a slow viewer never holds the camera's
// recorder back nor grows without end.
//
// Threads: the feed's owner (the recorder's thread) pushes and ends; one
// relay thread calls next; close from any thread. Everything under mutex_.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "core/media/MediaPacketHeader.h"
#include "core/media/StreamHeader.h"

// One packet of a camera's session as its RTSP source read it (time in ms,
// unclamped in rawTime); shared by the feed's key group and its readers.
struct LivePacket {
  MediaPacketHeader header;
  std::string payload;
  uint64_t rawTime = 0;
};

// What a session says of its streams: enough to build its stream header.
struct LiveSession {
  t_VideoHeader description;
  std::string videoExtradata;
  std::string audioExtradata;
};

class LiveFeedReader {
 public:
  // About 8 s of a 4 Mbit/s camera; more than one group of pictures, so
  // that a joining reader's first group always fits.
  static constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;

  enum class Read {
    kPacket,
    kNone,  // nothing came within the wait
    kEnd,   // the session ended or the reader was closed
  };

  explicit LiveFeedReader(LiveSession session) : session_(std::move(session)) {}
  LiveFeedReader(const LiveFeedReader&) = delete;
  LiveFeedReader& operator=(const LiveFeedReader&) = delete;

  const LiveSession& session() const { return session_; }
  // The next packet, waiting up to waitMs for one; what was queued before
  // the end is still handed out.
  Read next(LivePacket* out, int waitMs);
  // Ends the reader now (its relay stops): next returns kEnd at once.
  void close();
  // Packets dropped because the reader fell behind.
  size_t dropped();
  // Threads inside next's wait now (test view: a close must reach a waiter).
  int waiting();

  // The feed's side.
  void push(std::shared_ptr<const LivePacket> packet);
  void end();
  bool isClosed();

 private:
  const LiveSession session_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<const LivePacket>> queue_;  // under mutex_
  size_t bytes_ = 0;          // under mutex_
  size_t dropped_ = 0;        // under mutex_
  bool started_ = false;      // under mutex_: a key frame came; nothing before it is kept
  bool skipToKey_ = false;    // under mutex_
  bool ended_ = false;        // under mutex_: no more packets come
  bool closed_ = false;       // under mutex_: nothing more is handed out
  int waiting_ = 0;           // under mutex_
};
