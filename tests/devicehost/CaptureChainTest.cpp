// The synthetic camera and a tone through the whole capture chain: frame
// handler, H.264 encoder, microphone staging, AAC sender and the process's
// live-stream buffers, read as the continuous recorder and the relay read
// them. ffprobe and ffmpeg must decode what the buffers hand out, and the
// frame numbers burnt into the pictures must come back in order.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MediaProbe.h"
#include "SyntheticVideoSource.h"
#include "WaveIn.h"
#include "core/session/AccountData.h"
#include "devicehost/stream/AdtsHeader.h"
#include "devicehost/capture/CameraControllerInternal.h"
#include "devicehost/stream/CameraServer.h"
#include "core/media/StreamHeader.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using testsupport::eventually;
using testsupport::runCommand;
using testsupport::TempDir;

// These must agree with the "160:120" given to setResolution in SetUp: the first test cuts the
// decoded file into pictures by them.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// One reader of a slot on its own thread, as a recorder or relay reads.
class SlotReader {
 public:
  SlotReader(int slot, int clientId) : slot_(slot), clientId_(clientId), thread_([this] { run(); }) {}
  ~SlotReader() { stop(); }
  // May be called twice, as the destructor repeats it: joinable() is false after the first join.
  // Packets still queued in the slot are left unread, and the collected lists no longer change
  // once this returns.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int videoCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return static_cast<int>(video_.size());
  }
  int audioCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return static_cast<int>(audio_.size());
  }
  // True once getData has answered with a negative value, which it does when the slot is absent or
  // the client id no longer holds it. An empty slot answers 0 and does not set this.
  bool gone() const { return gone_; }
  std::vector<std::string> video() {
    std::lock_guard<std::mutex> g(mutex_);
    return video_;
  }
  std::vector<std::string> audio() {
    std::lock_guard<std::mutex> g(mutex_);
    return audio_;
  }
  std::vector<int> types() {
    std::lock_guard<std::mutex> g(mutex_);
    return types_;
  }

 private:
  void run() {
    std::vector<uint8_t> payload(1 << 20);
    while (!stop_) {
      MediaPacketHeader header{};
      int r = CameraServer::getInstance()->getData(slot_, clientId_, &header, payload.data(), payload.size());
      if (r < 0) {
        gone_ = true;
        return;
      }
      if (r == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      // The copy is made before the lock is taken, so the getters wait only for the appends.
      std::string bytes(reinterpret_cast<char*>(payload.data()), header.size);
      std::lock_guard<std::mutex> g(mutex_);
      types_.push_back(header.type);
      (header.type == MediaPacketHeader::kAudio ? audio_ : video_).push_back(bytes);
    }
  }

  const int slot_;
  const int clientId_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> gone_{false};
  std::mutex mutex_;
  std::vector<std::string> video_, audio_;
  std::vector<int> types_;
  // Declared last because members are initialised in declaration order and run() starts at once:
  // the flags, mutex and lists it uses must already exist.
  std::thread thread_;
};

class CaptureChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WaveIn::Source tone;
    tone.kind = WaveIn::Source::kTone;
    tone.bufferBytes = 2048;
    WaveIn::getInstance()->setSource(tone);
    server = CameraServer::getInstance();
    // The buffers are one object for the whole process, so whatever an earlier test left in them
    // goes first. The slots must then exist before a test attaches, since attaching to a missing
    // slot answers -1.
    server->resetBuffers();
    server->createRecorderSlot();
    server->createRelaySlot();
    CameraControllerImpl::Options options;
    options.source = std::make_unique<SyntheticVideoSource>();
    controller = std::make_unique<CameraControllerInternal>(nullptr, std::move(options));
    AccountData::getInstance()->setLocalDeviceController(controller.get());
    ASSERT_TRUE(controller->setResolution("160:120", 3));
    controller->setFrameRate(25);
    controller->setBitrate(200'000);
  }
  void TearDown() override {
    // Capture ends before the controller is unregistered, and the raw pointer held by AccountData
    // is cleared while the fixture still owns the object it points to.
    controller->stop();
    AccountData::getInstance()->setLocalDeviceController(nullptr);
    server->resetBuffers();
  }

  CameraServer* server = nullptr;
  std::unique_ptr<CameraControllerInternal> controller;
};

// The 16-bit frame number of each w x h grey picture in a raw file.
std::vector<int> burntInCounters(const std::string& raw, int w, int h) {
  std::vector<int> counters;
  const int band = SyntheticVideoSource::counterBandHeight(h);
  const int cell = SyntheticVideoSource::counterCellWidth(w);
  // Pictures lie back to back at one byte per pixel, so 160 x 120 takes 19,200 bytes each. An
  // incomplete picture at the end is not read.
  for (size_t off = 0; off + static_cast<size_t>(w) * h <= raw.size(); off += static_cast<size_t>(w) * h) {
    int n = 0;
    for (int bit = 0; bit < SyntheticVideoSource::kCounterCells; ++bit) {
      // Samples the middle of the cell, half a band down and half a cell in, where blurring at the
      // edges by lossy coding matters least. Bits come highest first: cells ending bright, dark,
      // bright after dark ones give 5.
      auto luma = static_cast<uint8_t>(raw[off + (band / 2) * w + bit * cell + cell / 2]);
      n = (n << 1) | (luma > 128 ? 1 : 0);
    }
    counters.push_back(n);
  }
  return counters;
}

TEST_F(CaptureChainTest, BuffersHoldDecodableVideoAndAudioWithTheFrameNumbersInOrder) {
  // Attached before the capture starts, so that the reader's first packet is the stream's first
  // key frame; the key frame pattern checked below counts from there.
  int recorder = server->attachRecorder();
  SlotReader reader(CameraServer::kRecorderSlot, recorder);
  ASSERT_TRUE(controller->start());
  ASSERT_TRUE(eventually([&] { return reader.videoCount() >= 30 && reader.audioCount() >= 8; }, 20000));
  controller->stop();
  reader.stop();

  // The stream header of the buffers describes the capture.
  uint8_t header[1024];
  // Read after the capture has stopped: the parameter sets stay in the recorder slot until
  // resetBuffers, which TearDown calls only later.
  int n = server->getStreamHeader(CameraServer::kRecorderSlot, header, sizeof header);
  ASSERT_GT(n, 0);
  t_VideoHeader description;
  ASSERT_TRUE(StreamHeader::read(header, static_cast<size_t>(n), &description));
  EXPECT_EQ(description.width, kWidth);
  EXPECT_EQ(description.height, kHeight);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + n - 2, 2), std::string("\x0D\x88", 2));

  TempDir dir;
  std::string h264, adts;
  // Video units carry their own start codes and can simply be joined. AAC frames have no such
  // marks, so each gets an ADTS header holding its length.
  for (const std::string& unit : reader.video()) h264 += unit;
  for (const std::string& frame : reader.audio()) {
    uint8_t adtsHeader[AdtsHeader::kSize];
    // Object type 1, 8000 Hz (index 11), mono: the header's 0D 88.
    ASSERT_TRUE(AdtsHeader::write(1, 11, 1, frame.size(), adtsHeader));
    adts.append(reinterpret_cast<char*>(adtsHeader), sizeof adtsHeader);
    adts += frame;
  }
  ASSERT_TRUE(testsupport::writeFile(dir.file("v.h264"), h264));
  ASSERT_TRUE(testsupport::writeFile(dir.file("a.aac"), adts));

  // Later checks compare with what the reader took, not with what the encoder made, because the
  // last packets may have stayed in the slot.
  const size_t frames = reader.video().size();
  EXPECT_EQ(mediaprobe::probeSize(dir.file("v.h264")), "160x120");
  std::string keys = mediaprobe::probeKeyFrames(dir.file("v.h264"));
  ASSERT_EQ(keys.size(), frames);
  // One character per frame: a key frame at 0, 5, 10 and so on, with dependent frames between.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], i % 5 == 0 ? '1' : '0') << "frame " << i;

  ASSERT_EQ(runCommand("ffmpeg -nostdin -v error -f h264 -i '" + dir.file("v.h264") +
                       "' -f rawvideo -pix_fmt gray '" + dir.file("v.gray") + "'"), 0);
  std::vector<int> counters = burntInCounters(testsupport::readFile(dir.file("v.gray")), kWidth, kHeight);
  ASSERT_EQ(counters.size(), frames);
  // Only the step between neighbours is checked, so the count may begin at any number. A lost,
  // repeated or swapped picture breaks the step of one.
  for (size_t i = 1; i < counters.size(); ++i) EXPECT_EQ(counters[i], counters[i - 1] + 1) << "frame " << i;

  std::string audioInfo;
  ASSERT_EQ(runCommand("ffprobe -v error -count_frames -show_entries stream=sample_rate,channels,nb_read_frames "
                       "-of csv=p=0 '" + dir.file("a.aac") + "'", &audioInfo), 0);
  // With 8 AAC frames collected the line reads "8000,1,8": a frame that fails to decode would
  // lower the last number.
  EXPECT_EQ(audioInfo, "8000,1," + std::to_string(reader.audio().size()) + "\n");
  std::string errors;
  // ffmpeg can report decoding errors and still exit with 0, so its error output is captured too
  // and must be empty.
  EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -i '" + dir.file("a.aac") + "' -f null - 2>&1", &errors), 0);
  EXPECT_EQ(errors, "");
}

TEST_F(CaptureChainTest, EncoderRestartAtANewBitrateKeepsTheReadersAttached) {
  int relay = server->attachRelay();
  SlotReader reader(CameraServer::kRelaySlot, relay);
  ASSERT_TRUE(controller->start());
  ASSERT_TRUE(eventually([&] { return reader.videoCount() >= 6; }, 20000));
  // What a lagging reader asks through the buffers' hook.
  controller->restartEncoder(64'000);
  EXPECT_EQ(controller->impl()->encoder()->bitrate(), 64'000);
  // The configured rate stays apart from the encoder's running rate; that is what lets the later
  // restart with 0 return to 200,000.
  EXPECT_EQ(controller->impl()->bitrate(), 200'000);
  int before = reader.videoCount();
  ASSERT_TRUE(eventually([&] { return reader.videoCount() >= before + 6; }, 20000));
  // A reader whose client id had been dropped would have ended its thread, and the count above
  // would have stood still.
  EXPECT_FALSE(reader.gone());
  controller->restartEncoder(0);
  EXPECT_EQ(controller->impl()->encoder()->bitrate(), 200'000);
  before = reader.videoCount();
  ASSERT_TRUE(eventually([&] { return reader.videoCount() >= before + 6; }, 20000));
  EXPECT_FALSE(reader.gone());
}

// CPU time a thread has used, in seconds.
double threadCpuSeconds(pthread_t thread) {
  // This clock advances only while the given thread runs, so time asleep adds nothing. The thread
  // must not have been joined yet, as its handle is invalid afterwards.
  clockid_t clock;
  if (pthread_getcpuclockid(thread, &clock) != 0) return -1;
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TEST(CaptureWorkers, IdleEncoderAndSenderSleepInsteadOfSpinning) {
  H264StreamEncoder encoder([](const uint8_t*, size_t) {});
  AudioStreamSender sender([](const uint8_t*, size_t) {});
  ASSERT_TRUE(encoder.open("", 64, 48, 10, 5, 100'000));
  ASSERT_TRUE(sender.openEncoder(8000, 1));
  std::thread video([&] { encoder.run(); });
  std::thread audio([&] { sender.run(); });
  // Work goes through while the queues are fed...
  encoder.pushFrame(std::vector<uint8_t>(64 * 48 * 3 / 2, 128));
  // Waiting for the frame to be finished keeps the cost of encoding it out of the idle
  // measurement.
  ASSERT_TRUE(eventually([&] { return encoder.framesEncoded() == 1; }));
  // ...and an idle worker spends next to no CPU: a spinning loop would burn
  // a whole core during the wait below, far beyond this bound.
  double videoStart = threadCpuSeconds(video.native_handle());
  double audioStart = threadCpuSeconds(audio.native_handle());
  std::atomic<int> ticks{0};
  // Used as a plain wait: the condition turns true on its 40th call, with 10 ms between calls.
  eventually([&] { return ++ticks >= 40; }, 5000, 10);  // about 0.4 s of wall time
  // The bound is about an eighth of the wait, leaving room for ordinary wakeups, while a spinning
  // thread would use close to the full 0.4 s.
  EXPECT_LT(threadCpuSeconds(video.native_handle()) - videoStart, 0.05);
  EXPECT_LT(threadCpuSeconds(audio.native_handle()) - audioStart, 0.05);
  // Both workers are told to stop before either join, since a join returns only after run() has.
  encoder.stop();
  sender.stop();
  video.join();
  audio.join();
}

}  // namespace
