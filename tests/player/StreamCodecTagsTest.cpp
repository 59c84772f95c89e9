#include "player/decode/StreamCodecTags.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

TEST(StreamCodecTags, OnlyCameraCodecsComeBack) {
  struct Case {
    const char* name;
    uint32_t tag;
    bool video;
    AVCodecID id;
  };
  const Case cases[] = {
      {"MOV avc1", fourcc('a', 'v', 'c', '1'), true, AV_CODEC_ID_H264},
      {"RIFF H264", fourcc('H', '2', '6', '4'), true, AV_CODEC_ID_H264},
      {"MOV hvc1", fourcc('h', 'v', 'c', '1'), true, AV_CODEC_ID_HEVC},
      {"MOV mp4a", fourcc('m', 'p', '4', 'a'), false, AV_CODEC_ID_AAC},
      {"MOV ulaw", fourcc('u', 'l', 'a', 'w'), false, AV_CODEC_ID_PCM_MULAW},
      {"RIFF mu-law", 0x0007, false, AV_CODEC_ID_PCM_MULAW},
      {"MOV mp4v (not a camera codec)", fourcc('m', 'p', '4', 'v'), true, AV_CODEC_ID_NONE},
      {"MOV png", fourcc('p', 'n', 'g', ' '), true, AV_CODEC_ID_NONE},
      {"unknown", 0xDEADBEEF, true, AV_CODEC_ID_NONE},
      {"zero", 0, false, AV_CODEC_ID_NONE},
      {"audio tag asked as video", fourcc('m', 'p', '4', 'a'), true, AV_CODEC_ID_NONE},
      {"video tag asked as audio", fourcc('a', 'v', 'c', '1'), false, AV_CODEC_ID_NONE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.video ? videoCodecFromTag(c.tag) : audioCodecFromTag(c.tag), c.id) << c.name;
  }
}

}  // namespace
