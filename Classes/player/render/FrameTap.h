// What sees the frames a push player plays, as it plays them: offer runs on
// the player's reader thread for each frame before it is decoded; detach
// runs once when the tap is taken off or the run ends (after the reader is
// joined), so nothing is offered after it. Implementations copy what they
// keep and return at once: the picture waits while offer runs.
#pragma once

#include "player/decode/MediaFrame.h"

class FrameTap {
 public:
  virtual ~FrameTap() = default;
  virtual void offer(const MediaFrame& frame) = 0;
  virtual void detach() = 0;
};
