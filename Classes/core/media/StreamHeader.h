// The stream description that starts every live stream, relay and recording,
// and the header block built from it. Stateless codec; any thread.
//
// t_VideoHeader, 589 bytes, packed; every field big-endian except the marker:
//   0 marker[4] (F1 00 02 00: 131313 little-endian; F2 in byte 0 in ".fm")
//   4 videoCodecTag u32    8 width u16    10 height u16
//  12 audioCodecTag u32   16 audioChannels u8   17 audioSampleRate u32
//  21 timeScale u16       23 videoExtradataSize u16
//  25 audioExtradataSize u16   27 indexCount u16
//  29 indexOffsets[70] u32    309 indexSizes[70] u32
// Stream header = t_VideoHeader + video extradata + audio extradata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Host-order view of the 589-byte layout; the codec below converts.
struct t_VideoHeader {
  static constexpr size_t kSize = 589;
  static constexpr size_t kIndexEntries = 70;

  uint8_t marker[4] = {0xF1, 0x00, 0x02, 0x00};
  uint32_t videoCodecTag = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t audioCodecTag = 0;
  uint8_t audioChannels = 0;
  uint32_t audioSampleRate = 0;
  uint16_t timeScale = 1000;
  uint16_t videoExtradataSize = 0;
  uint16_t audioExtradataSize = 0;
  uint16_t indexCount = 0;
  uint32_t indexOffsets[kIndexEntries] = {};
  uint32_t indexSizes[kIndexEntries] = {};
};

class StreamHeader {
 public:
  static constexpr uint8_t kLiveMarkerByte = 0xF1;
  static constexpr uint8_t kRecordingMarkerByte = 0xF2;
  // Relays and the P2P output pad the stream header to this block size.
  static constexpr size_t kBlockSize = 708;
  static constexpr uint16_t kTimeScale = 1000;
  static constexpr uint32_t kCameraSampleRate = 8000;
  // AudioSpecificConfig: object type 1, frequency index 11 (8000 Hz), mono.
  static constexpr uint8_t kCameraAudioConfig[2] = {0x0D, 0x88};

  static void write(const t_VideoHeader& header, uint8_t* out);
  // Reads 589 bytes; false when fewer are given. Index entries beyond
  // indexCount are left zero.
  static bool read(const uint8_t* in, size_t length, t_VideoHeader* out);

  // The stream header: the description (extradata sizes taken from the
  // strings) followed by both extradata; "" when an extradata exceeds 65535.
  static std::string build(t_VideoHeader header, const std::string& videoExtradata,
                           const std::string& audioExtradata);
  // Splits a stream header; false when it is shorter than its sizes say.
  static bool parse(const uint8_t* in, size_t length, t_VideoHeader* header,
                    std::string* videoExtradata, std::string* audioExtradata);

  // Why a received stream header cannot start a player.
  enum class Check { kOk, kShort, kTimeScale, kIndexCount, kExtradata };
  // The one check of a header from the wire or a file before anything reads
  // it: 589 bytes, a time scale (frame times are divided by it), an index
  // count the 70-entry tables hold, and both extradata inside the input.
  // The extradata are copied out only when the whole header passes.
  static Check parseChecked(const uint8_t* in, size_t length, t_VideoHeader* header,
                            std::string* videoExtradata, std::string* audioExtradata);
  static const char* checkName(Check check);

  // The description of this PC's camera: H.264 + AAC, 8000 Hz mono, 1000 units.
  static t_VideoHeader cameraHeader(uint16_t width, uint16_t height);
  // The whole stream header of this PC's camera from its SPS and PPS.
  static std::string cameraStreamHeader(uint16_t width, uint16_t height, const std::string& sps,
                                        const std::string& pps);

  // The header padded with filler to kBlockSize; a longer header is returned
  // whole (truncating it would cut the extradata and make it undecodable).
  // The filler carries no meaning but is always initialised.
  static std::string block(const std::string& streamHeader);

  // Codec tags from FFmpeg's MOV then RIFF tables, and back.
  static uint32_t videoCodecTag(int avCodecId);
  static uint32_t audioCodecTag(int avCodecId);
  static int videoCodecId(uint32_t tag);
  static int audioCodecId(uint32_t tag);
};
