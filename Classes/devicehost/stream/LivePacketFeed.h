// The live packets of one hub camera's RTSP sessions as its recorders read
// them, offered to the camera's relays: a viewer then needs no session of
// its own (opening one and waiting for the camera's next key frame took
// more than a second; a camera cannot be asked for one). A reader that
// joins starts with the newest key frame the feed holds and every packet
// since, then follows the session live until it ends. The feed outlives a
// recorder, so that a relay reading it sees the next one's sessions. It
// also keeps what the log has said of the camera's silence, for the
// recorder and relays that share it.
//
// Threads: the recorder's thread opens, publishes and closes; relay threads
// subscribe. The session, the key group and the reader list are under
// mutex_; a reader's own lock is taken inside it, never the other way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/stream/CameraSilence.h"
#include "devicehost/stream/LiveFeedReader.h"

class LivePacketFeed {
 public:
  // A group longer than this (key frames far apart) is given up until the
  // next key frame: a joining viewer then waits for that one.
  static constexpr size_t kMaxGroupBytes = 4 * 1024 * 1024;

  LivePacketFeed() = default;
  ~LivePacketFeed();
  LivePacketFeed(const LivePacketFeed&) = delete;
  LivePacketFeed& operator=(const LivePacketFeed&) = delete;

  // A session opened: readers of an earlier one are ended first.
  void open(LiveSession session);
  // One packet of the open session (ignored while none is open).
  void publish(const MediaPacketHeader& header, const std::string& payload, uint64_t rawTime);
  // The session ended: its readers get what they hold, then the end.
  void close();

  // Where a new reader starts: a viewer's first picture at once from the
  // newest key group, or a relay that already shows the camera from a
  // session of its own at the next key frame (nothing it has shown again).
  enum class Join { kNewestKeyGroup, kNextKeyFrame };

  bool isOpen();
  // A reader of the open session (waiting for the session's first key frame
  // when none came yet); null when no session is open (the caller then
  // reads the camera itself).
  std::shared_ptr<LiveFeedReader> subscribe(Join join = Join::kNewestKeyGroup);
  // Readers of the open session that are still reading (test view).
  int readers();
  // The camera's silence as the log has told it (any thread).
  CameraSilence& silence() { return silence_; }

 private:
  void endReadersLocked();

  std::mutex mutex_;
  bool open_ = false;                                       // under mutex_
  LiveSession session_;                                     // under mutex_
  std::vector<std::shared_ptr<const LivePacket>> group_;    // under mutex_
  size_t groupBytes_ = 0;                                   // under mutex_
  std::vector<std::weak_ptr<LiveFeedReader>> readers_;      // under mutex_
  CameraSilence silence_;                                   // its own lock
};
