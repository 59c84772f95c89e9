#include "player/render/PushAudio.h"

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "EncodedTone.h"
#include "support/Eventually.h"

namespace {

// A device that never pulls by itself: the test pulls, as the sound card's
// thread would, and keeps what it got.
class RecordingOutput : public AudioOutput {
 public:
  struct State {
    std::mutex mutex;
    Pull pull;
    int rate = 0;
    int channels = 0;
    bool closed = false;
  };
  explicit RecordingOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}
  bool open(int sampleRate, int channels, Pull pull) override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->pull = std::move(pull);
    state_->rate = sampleRate;
    state_->channels = channels;
    return true;
  }
  void close() override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->pull = nullptr;
    state_->closed = true;
  }

 private:
  std::shared_ptr<State> state_;
};

struct Audio {
  EncodedTone tone = encodeTone(8000, 500, 4.0);  // about 32 frames of 1024 samples
  std::shared_ptr<RecordingOutput::State> device = std::make_shared<RecordingOutput::State>();
  PushAudio audio;
  std::vector<uint8_t> heard;

  bool start() {
    PushAudioInfo info;
    info.codec = AV_CODEC_ID_AAC;
    info.sampleRate = tone.sampleRate;
    info.channels = 1;
    info.extradata = tone.config;
    return audio.start(info, std::make_unique<RecordingOutput>(device));
  }
  void offer(size_t from, size_t to) {
    for (size_t i = from; i < to && i < tone.frames.size(); ++i) {
      MediaFrame f;
      f.flags = 0x80 | MediaFrame::kAudio;
      f.timeMs = static_cast<uint32_t>(i * 128);
      f.data.assign(tone.frames[i].begin(), tone.frames[i].end());
      audio.offer(f);
    }
  }
  // One device period of 256 samples; the real sound it gave.
  size_t pull() {
    uint8_t buffer[512];
    std::lock_guard<std::mutex> guard(device->mutex);
    if (!device->pull) return 0;
    size_t n = device->pull(buffer, sizeof buffer);
    heard.insert(heard.end(), buffer, buffer + n);
    return n;
  }
};

TEST(PushAudio, ATonePlaysAtItsPitchWhileSoundIsOn) {
  Audio a;
  if (a.tone.frames.empty()) GTEST_SKIP() << "no AAC encoder";
  ASSERT_TRUE(a.start());
  EXPECT_EQ(a.device->rate, 8000);
  EXPECT_EQ(a.device->channels, 1);
  a.audio.setSoundOn(true);
  // A frame at a time, pulled as a device would play it (4 periods of 256
  // samples per 1024-sample frame), so nothing ages out of the queue.
  for (size_t i = 0; i < a.tone.frames.size(); ++i) {
    a.offer(i, i + 1);
    ASSERT_TRUE(testsupport::eventually([&] { return a.audio.decodedFrames() >= i + 1; })) << "frame " << i;
    for (int p = 0; p < 4; ++p) a.pull();
  }
  ASSERT_GE(a.heard.size(), 2u * 8000 * 3);
  // 500 Hz: about 1000 sign changes a second.
  EXPECT_NEAR(zeroCrossingsPerSecond(a.heard, 8000), 1000, 60);
  // Never more than the time cap queued ahead of the device.
  EXPECT_LE(a.audio.output()->queuedMs(), PcmOutputQueue::kMaxQueuedMs);
  a.audio.stop();
  EXPECT_TRUE(a.device->closed);
}

TEST(PushAudio, SoundOffKeepsNothingAndOnAgainPlaysOnlyNewSound) {
  Audio a;
  if (a.tone.frames.empty()) GTEST_SKIP() << "no AAC encoder";
  ASSERT_TRUE(a.start());
  a.offer(0, 10);
  EXPECT_EQ(a.pull(), 0u);
  EXPECT_EQ(a.audio.decodedFrames(), 0u);
  a.audio.setSoundOn(true);
  a.offer(10, 20);
  ASSERT_TRUE(testsupport::eventually([&] { return a.audio.decodedFrames() > 0; }));
  a.audio.setSoundOn(false);
  EXPECT_EQ(a.audio.output()->queuedBytes(), 0u);
  EXPECT_EQ(a.pull(), 0u);
}

TEST(PushAudio, CodecsCamerasDoNotSendAreRefused) {
  Audio a;
  PushAudioInfo info;
  info.codec = AV_CODEC_ID_MP3;
  info.sampleRate = 8000;
  info.channels = 1;
  EXPECT_FALSE(a.audio.start(info, std::make_unique<RecordingOutput>(a.device)));
  info.codec = AV_CODEC_ID_AAC;
  info.sampleRate = 0;
  EXPECT_FALSE(a.audio.start(info, std::make_unique<RecordingOutput>(a.device)));
  EXPECT_FALSE(a.audio.running());
}

}  // namespace
