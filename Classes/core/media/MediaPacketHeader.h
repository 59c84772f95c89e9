// The 9-byte header that opens every media packet, in its two byte forms.
// A plain value type; any thread.
//
//   0      1              5              9
//   +------+--------------+--------------+---------------+
//   | type | time (ms)    | size         | size bytes... |
//   +------+--------------+--------------+---------------+
//   host form: time/size little-endian, type 0 video, 1 audio, 2 key frame
//   wire form: time/size big-endian, type | 0x80
#pragma once

#include <cstddef>
#include <cstdint>

struct MediaPacketHeader {
  static constexpr size_t kSize = 9;
  static constexpr uint8_t kVideo = 0;
  static constexpr uint8_t kAudio = 1;
  static constexpr uint8_t kKeyFrame = 2;
  static constexpr uint8_t kWireFlag = 0x80;

  uint8_t type = 0;
  uint32_t time = 0;
  uint32_t size = 0;

  void writeHost(uint8_t* out) const;
  void writeWire(uint8_t* out) const;
  static MediaPacketHeader readHost(const uint8_t* in);
  // Reads a wire-form header; false when the type byte is not a wire type.
  static bool readWire(const uint8_t* in, MediaPacketHeader* out);

  // Host type of a wire or host type byte (the 0x80 flag removed).
  uint8_t hostType() const { return static_cast<uint8_t>(type & ~kWireFlag); }
  bool isKeyFrame() const { return hostType() == kKeyFrame; }
  bool isAudio() const { return hostType() == kAudio; }
};
