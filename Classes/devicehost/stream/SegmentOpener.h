// Decides which key frames open a new encrypted segment, per kind of output.
// Owned by the thread of one output; no lock.
#pragma once

#include <cstdint>

class SegmentOpener {
 public:
  enum class Rule {
    // This PC's relay and P2P output: a key frame more than 1000 ms after
    // the last opener, the first counted from 0 (times start when the
    // reader attached), so the first opener lies past 1000 ms. Viewers of
    // other makes hold the camera to this spacing; a joining or resumed
    // viewer waits for the next key frame that keeps it.
    kCameraRelay,
    kHubRelay,     // the first key frame, then a new whole second and > 1000 ms
    kEveryKey,     // the local stream
    // Hub-camera recorders: the first key frame, then a new whole second
    // and > 1000 ms. A segment's index has one entry a second, its first
    // for the segment's first key frame: a second opener within that
    // second could be given no entry, and its group could not be read.
    kHubRecorder,
  };
  static constexpr uint32_t kMinGapMs = 1000;

  explicit SegmentOpener(Rule rule) : rule_(rule) {}
  // time: the key frame's packet time in ms.
  bool opens(bool keyFrame, uint32_t time);
  // Hub relay: a viewer joined and waits: the next key frame opens,
  // whatever its time.
  void openAtNextKey() { any_ = false; }

 private:
  Rule rule_;
  bool any_ = false;
  uint32_t last_ = 0;
};
