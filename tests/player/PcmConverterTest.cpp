#include "player/decode/PcmConverter.h"

#include <cstring>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

std::unique_ptr<AVFrame, FrameFree> makeFrame(AVSampleFormat format, int rate, int channels, int samples) {
  std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
  f->format = format;
  f->sample_rate = rate;
  av_channel_layout_default(&f->ch_layout, channels);
  f->nb_samples = samples;
  av_frame_get_buffer(f.get(), 0);
  for (int p = 0; p < AV_NUM_DATA_POINTERS && f->data[p]; ++p) std::memset(f->data[p], 0, f->linesize[0]);
  return f;
}

int16_t sampleAt(const std::vector<uint8_t>& pcm, size_t i) {
  int16_t s;
  std::memcpy(&s, pcm.data() + 2 * i, 2);
  return s;
}

TEST(PcmConverter, OutputFormatFigures) {
  struct Case {
    int rate, channels, align, bytesPerSecond;
  };
  const Case cases[] = {{8000, 1, 2, 16000}, {44100, 2, 4, 176400}, {48000, 2, 4, 192000}};
  for (const auto& c : cases) {
    PcmConverter pcm(c.rate, c.channels);
    EXPECT_EQ(pcm.blockAlign(), c.align);
    EXPECT_EQ(pcm.bytesPerSecond(), c.bytesPerSecond);
  }
}

// Planar float (what the AAC decoder gives) clips at full scale; 16-bit
// input (G.711 and PCM decoders) is read as 16-bit, not as float.
TEST(PcmConverter, ReadsEachFrameInItsOwnFormat) {
  PcmConverter pcm(8000, 1);
  auto fl = makeFrame(AV_SAMPLE_FMT_FLTP, 8000, 1, 3);
  const float values[] = {1.5f, -2.0f, 0.5f};
  std::memcpy(fl->data[0], values, sizeof values);
  std::vector<uint8_t> out;
  ASSERT_TRUE(pcm.convert(fl.get(), &out));
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(sampleAt(out, 0), 32767);
  EXPECT_LE(sampleAt(out, 1), -32767);
  EXPECT_NEAR(sampleAt(out, 2), 16384, 1);

  auto s16 = makeFrame(AV_SAMPLE_FMT_S16, 8000, 1, 2);
  const int16_t ints[] = {1234, -4321};
  std::memcpy(s16->data[0], ints, sizeof ints);
  out.clear();
  ASSERT_TRUE(pcm.convert(s16.get(), &out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(sampleAt(out, 0), 1234);
  EXPECT_EQ(sampleAt(out, 1), -4321);
}

TEST(PcmConverter, FollowsRateAndChannelChangesBetweenFrames) {
  PcmConverter pcm(16000, 1);
  std::vector<uint8_t> out;
  // Stereo 16 kHz: one output sample frame per input one.
  ASSERT_TRUE(pcm.convert(makeFrame(AV_SAMPLE_FMT_FLTP, 16000, 2, 1600).get(), &out));
  EXPECT_EQ(out.size(), 1600u * 2);
  // A mono 8 kHz frame next (a camera's SBR stream read without SBR):
  // resampled, never read as stereo planes that do not exist.
  out.clear();
  ASSERT_TRUE(pcm.convert(makeFrame(AV_SAMPLE_FMT_FLTP, 8000, 1, 800).get(), &out));
  EXPECT_GT(out.size(), 0u);
  EXPECT_LE(out.size(), 1600u * 2);
}

TEST(PcmConverter, RefusesFramesWithoutAudio) {
  PcmConverter pcm(8000, 1);
  std::vector<uint8_t> out;
  EXPECT_FALSE(pcm.convert(nullptr, &out));
  auto empty = makeFrame(AV_SAMPLE_FMT_S16, 8000, 1, 1);
  empty->nb_samples = 0;
  EXPECT_FALSE(pcm.convert(empty.get(), &out));
  EXPECT_TRUE(out.empty());
}

// What earlier calls of a decode thread may leave on its stack: every word
// says "custom channel order", beside map pointers nobody allocated.
__attribute__((noinline)) void leaveCustomLayoutsOnTheStack() {
  volatile uint32_t junk[4096];
  for (auto& word : junk) word = AV_CHANNEL_ORDER_CUSTOM;
}

// A frame that names its channel order (a G.711 camera's mono) has its
// layout copied into one of the converter's own, which must start empty:
// a copy first frees what its target held.
TEST(PcmConverter, CopiesANamedLayoutWhateverTheStackHeld) {
  for (int i = 0; i < 4; ++i) {
    PcmConverter pcm(8000, 1);
    auto frame = makeFrame(AV_SAMPLE_FMT_S16, 8000, 1, 160);
    ASSERT_EQ(frame->ch_layout.order, AV_CHANNEL_ORDER_NATIVE);
    std::vector<uint8_t> out;
    leaveCustomLayoutsOnTheStack();
    ASSERT_TRUE(pcm.convert(frame.get(), &out));
    EXPECT_EQ(out.size(), 320u);
  }
}

}  // namespace
