// A short H.264 clip encoded in memory for decoder tests: each picture's
// luma is flat at a level that encodes its index, so a decoded picture
// tells which packet it came from.
#pragma once

#include <cstdint>
#include <vector>

#include "player/decode/CorePacketQueue.h"
#include "player/decode/MediaFrame.h"

struct EncodedClip {
  int width = 0;
  int height = 0;
  std::vector<PacketPtr> packets;  // in decoding order, key flags set
};

// gop: pictures per group (the first of each is a key frame); without B
// frames (bFrames 0) every packet gives one picture at once. Empty clip
// when the encoder is missing.
EncodedClip encodeClip(int width, int height, int frames, int gop, int bFrames = 0);
// The picture index (modulo 28) a decoded luma level stands for.
int pictureIndexFromLuma(uint8_t luma);
PacketPtr copyPacket(const AVPacket* packet);
// One clip packet as the frame a live camera would push, stamped timeMs.
MediaFrame videoFrame(const AVPacket* packet, uint32_t timeMs);
// The same, marked as a key frame.
inline MediaFrame keyFrame(const AVPacket* packet, uint32_t ms) {
  MediaFrame f = videoFrame(packet, ms);
  f.flags |= MediaFrame::kKey;
  return f;
}
