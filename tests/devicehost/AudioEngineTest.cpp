// The audio engine: microphone routing and its half-duplex muting, the
// playback queue and what the speaker plays (into a file), the AAC codecs
// (checked by ffprobe and by their own round trip), and the bounds on
// packets that arrive from viewers over the network.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "WaveIn.h"
#include "WaveOutPlayer.h"
#include "devicehost/audio/AacDecoder.h"
#include "devicehost/audio/AacEncoder.h"
#include "devicehost/audio/AudioController.h"
#include "devicehost/audio/AudioStreamSender.h"
#include "devicehost/audio/PcmLevel.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using testsupport::eventually;
using testsupport::TempDir;

std::string tone(size_t samples, int amplitude = 8000, int hz = 440) {
  std::vector<int16_t> pcm(samples);
  WaveIn::makeTone(pcm.data(), samples, 0, hz, amplitude);
  return std::string(reinterpret_cast<char*>(pcm.data()), samples * 2);
}

const uint8_t* rawBytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// ADTS frames of a tone, one string per frame, as a viewer's talk-back sends them.
std::vector<std::string> adtsFrames(int count) {
  AacEncoder encoder;
  EXPECT_TRUE(encoder.open(8000, 1, true));
  std::vector<std::string> frames;
  std::string pcm = tone(1024);
  for (int i = 0; frames.size() < static_cast<size_t>(count) && i < count + 8; ++i) {
    std::string out;
    EXPECT_TRUE(encoder.encode(reinterpret_cast<const int16_t*>(pcm.data()), 1024, &out));
    if (!out.empty()) frames.push_back(out);
  }
  return frames;
}

TEST(AudioEngine, MicrophoneIsMutedWhileSoundWaitsOrTalkBackPlays) {
  AudioController camera(1);
  int calls = 0;
  int lastLevel = -1;
  camera.setPcmCallback([&](const std::string&, int level) {
    ++calls;
    lastLevel = level;
  });
  std::string pcm = tone(1024);
  AudioController::deliverMicData(rawBytes(pcm), pcm.size());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastLevel, pcmLevel(rawBytes(pcm), pcm.size()));

  ASSERT_TRUE(camera.pushPacket("\x01\x02", false));
  AudioController::deliverMicData(rawBytes(pcm), pcm.size());
  EXPECT_EQ(calls, 1);
  camera.clearAudioPackets();
  camera.setTalkState(1);
  AudioController::deliverMicData(rawBytes(pcm), pcm.size());
  EXPECT_EQ(calls, 1);
  camera.setTalkState(2);
  AudioController::deliverMicData(rawBytes(pcm), pcm.size());
  EXPECT_EQ(calls, 2);
}

TEST(AudioEngine, ListenerLeavesTheMicrophoneWithTheCamera) {
  AudioController camera(1);
  int calls = 0;
  camera.setPcmCallback([&](const std::string&, int) { ++calls; });
  { AudioController listener(2); }
  std::string pcm = tone(64);
  AudioController::deliverMicData(rawBytes(pcm), pcm.size());
  EXPECT_EQ(calls, 1);
}

TEST(AudioEngine, PacketsFromViewersAreBounded) {
  AudioController camera(1);
  EXPECT_TRUE(camera.pushPacket(std::string(8192, 'a'), false));
  EXPECT_FALSE(camera.pushPacket(std::string(8193, 'a'), false));
  EXPECT_FALSE(camera.pushPacket("", true));
  EXPECT_EQ(camera.getPacketCount(), 1);
}

TEST(AudioEngine, SenderKeepsTheNewestTenChunks) {
  AudioStreamSender sender([](const uint8_t*, size_t) {});
  for (int i = 0; i < 11; ++i) sender.push(std::string(2048, static_cast<char>(i)));
  EXPECT_EQ(sender.queuedChunks(), 10u);
  EXPECT_EQ(sender.droppedChunks(), 1);
}

TEST(AudioEngine, AacRoundTripAndBrokenPackets) {
  std::vector<std::string> frames = adtsFrames(3);
  ASSERT_EQ(frames.size(), 3u);
  AacDecoder decoder;
  ASSERT_TRUE(decoder.open(true));
  std::vector<uint8_t> out(2048 + 64, 0xAB);
  // One frame: 1024 samples of PCM.
  EXPECT_EQ(decoder.decode(rawBytes(frames[0]), frames[0].size(), out.data(), 2048), 2048u);
  // Two frames in one packet never write past the buffer.
  std::string two = frames[1] + frames[2];
  EXPECT_EQ(decoder.decode(rawBytes(two), two.size(), out.data(), 2048), 2048u);
  EXPECT_EQ(out[2048], 0xAB);
  // Garbage and a header whose length runs past the packet.
  std::string garbage(200, '\x5A');
  EXPECT_EQ(decoder.decode(rawBytes(garbage), garbage.size(), out.data(), 2048), 0u);
  std::string cut = frames[0].substr(0, 9);
  EXPECT_EQ(decoder.decode(rawBytes(cut), cut.size(), out.data(), 2048), 0u);
  // The decoder recovers for the next good packet.
  EXPECT_EQ(decoder.decode(rawBytes(frames[0]), frames[0].size(), out.data(), 2048), 2048u);
}

TEST(AudioEngine, TalkModeProducesAdtsThatFfprobeReadsAsTheCameraFormat) {
  TempDir dir;
  AudioController talk(1);
  std::string adts;
  talk.setAacCallback([&](const std::string& aac) { adts += aac; });
  std::string pcm = tone(1024 * 12);
  AudioController::deliverMicData(rawBytes(pcm), pcm.size());
  ASSERT_FALSE(adts.empty());
  ASSERT_TRUE(testsupport::writeFile(dir.file("talk.aac"), adts));
  std::string info;
  ASSERT_EQ(testsupport::runCommand("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels "
                                    "-of csv=p=0 '" + dir.file("talk.aac") + "'", &info), 0);
  EXPECT_EQ(info, "aac,Main,8000,1\n");
}

class SpeakerTest : public ::testing::Test {
 protected:
  void SetUp() override { WaveOutPlayer::getInstance()->setOutputFile(dir.file("played.pcm")); }
  void TearDown() override {
    closeAudioOutput();
    WaveOutPlayer::getInstance()->setOutputFile("");
  }
  std::string played() { return testsupport::readFile(dir.file("played.pcm")); }
  TempDir dir;
};

TEST_F(SpeakerTest, QueuedPcmAndTalkBackArePlayedInOrder) {
  AudioController camera(1);
  ASSERT_TRUE(openAudioOutput(8000, 1));
  std::string pcm = tone(512, 3000);
  ASSERT_TRUE(camera.pushPacket(pcm, false));
  ASSERT_TRUE(eventually([&] { return played().size() >= pcm.size(); }));
  EXPECT_EQ(played(), pcm);
  // A PCM packet longer than one speaker buffer is not played.
  ASSERT_TRUE(camera.pushPacket(std::string(4096, '\x10'), false));
  std::vector<std::string> frames = adtsFrames(2);
  ASSERT_TRUE(camera.pushPacket(frames[1], true));
  ASSERT_TRUE(eventually([&] { return played().size() >= pcm.size() + 2048; }));
  std::string decoded = played().substr(pcm.size());
  EXPECT_EQ(decoded.size(), 2048u);  // the long packet left nothing behind
  EXPECT_GT(pcmLevel(rawBytes(decoded), decoded.size()), 60);  // a tone, not silence
  EXPECT_EQ(camera.getPacketCount(), 0);
}

TEST_F(SpeakerTest, SecondOpenKeepsTheFirstCallback) {
  testsupport::LogCapture log;
  ASSERT_EQ(WaveOutPlayer::getInstance()->open(8000, 1, [](uint8_t* out, size_t) {
    static bool once = true;
    if (!once) return size_t{0};
    once = false;
    out[0] = 'A';
    out[1] = 'A';
    return size_t{2};
  }), 0);
  EXPECT_EQ(WaveOutPlayer::getInstance()->open(8000, 1, [](uint8_t* out, size_t) {
    out[0] = 'B';
    return size_t{1};
  }), 0);
  EXPECT_EQ(log.matching({"error3847: reopen"}).size(), 1u);
  WaveOutPlayer::getInstance()->wake();
  ASSERT_TRUE(eventually([&] { return played() == "AA"; }));
}

TEST(PcmLevel, MapsLoudnessToDecibelsAboveMinusHundred) {
  struct Case {
    const char* name;
    std::string pcm;
    int low, high;
  } cases[] = {
      {"silence", std::string(2048, '\0'), 0, 0},
      {"full-scale tone", tone(1024, 32767), 96, 98},
      {"tone at -40 dB", tone(1024, 328), 55, 58},
      {"empty", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int level = pcmLevel(rawBytes(c.pcm), c.pcm.size());
    EXPECT_GE(level, c.low);
    EXPECT_LE(level, c.high);
  }
}

}  // namespace
