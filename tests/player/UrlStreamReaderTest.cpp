#include "player/live/UrlStreamReader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/media/MediaLog.h"
#include "player/PlayerFixture.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RtspCameraProcess.h"

namespace {

using testsupport::eventually;

const std::string kUser = "viewer";
const std::string kPassword = "s3cret-Pa55";

std::string cameraUrl(int port, const std::string& user, const std::string& password) {
  std::string credentials = user.empty() ? "" : user + ":" + password + "@";
  return "rtsp://" + credentials + "127.0.0.1:" + std::to_string(port) + "/test";
}
std::string redacted(int port) { return "rtsp://127.0.0.1:" + std::to_string(port) + "/test"; }

// Frames the reader pushed, by kind, taken off the queue.
struct Drained {
  size_t video = 0, keys = 0, audio = 0;
  void from(FrameQueue& frames) {
    for (MediaFrame f = frames.pop(); !f.empty(); f = frames.pop()) {
      if (f.isAudio()) {
        ++audio;
      } else {
        ++video;
        if (f.isVideoKey()) ++keys;
      }
    }
  }
};

TEST(UrlStreamReader, OnlyStreamSchemesGetProtocols) {
  struct Case {
    const char* url;
    const char* protocols;
  };
  const Case cases[] = {
      {"rtsp://10.0.0.5:554/live", "rtsp,rtp,udp,tcp"},
      {"RTSP://10.0.0.5:554/live", "rtsp,rtp,udp,tcp"},
      {"http://10.0.0.5/video.cgi", "http,tcp"},
      {"https://10.0.0.5/video.cgi", "https,tls,tcp"},
      {"file:///etc/passwd", ""},
      {"concat:/a|/b", ""},
      {"/tmp/clip.ts", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlStreamReader::protocolsFor(c.url), c.protocols) << c.url;
  UrlStreamReader reader;
  EXPECT_FALSE(reader.start("file:///etc/passwd", "file", std::make_shared<FrameQueue>()));
  EXPECT_EQ(reader.state(), UrlStreamReader::State::kIdle);
}

TEST(MediaLog, CredentialsOfAddressesAreBlanked) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"rtsp://u:p@10.0.0.5:554/live: 401 Unauthorized", "rtsp://***@10.0.0.5:554/live: 401 Unauthorized"},
      {"opening 'rtsp://ad%40min:p%3Ass@host/a' failed", "opening 'rtsp://***@host/a' failed"},
      {"rtsp://10.0.0.5:554/a@b stays", "rtsp://10.0.0.5:554/a@b stays"},
      {"two http://a:b@h1/x and rtsp://c:d@h2/y", "two http://***@h1/x and rtsp://***@h2/y"},
      {"no address here", "no address here"},
      {"rtsp://user@host", "rtsp://***@host"},
  };
  for (const Case& c : cases) EXPECT_EQ(redactUrlCredentials(c.in), c.out) << c.in;
}

struct RtspReaderTest : ::testing::Test {
  void SetUp() override { frames->setModes(true, false); }
  std::shared_ptr<FrameQueue> frames = std::make_shared<FrameQueue>();
  testsupport::RtspCameraProcess camera;
  UrlStreamReader reader;
};

TEST_F(RtspReaderTest, ACameraBehindAPasswordStreamsPicturesAndSound) {
  if (!camera.start(kUser, kPassword, "aac")) GTEST_SKIP() << "no RTSP server";
  testsupport::LogCapture log;
  ASSERT_TRUE(reader.start(cameraUrl(camera.port(), kUser, kPassword), redacted(camera.port()), frames));
  ASSERT_TRUE(eventually([&] { return reader.state() != UrlStreamReader::State::kOpening; }, kWaitMs));
  ASSERT_EQ(reader.state(), UrlStreamReader::State::kPlaying);
  UrlStreamInfo info;
  ASSERT_TRUE(reader.takeOpened(&info));
  EXPECT_FALSE(reader.takeOpened(&info)) << "the description is handed over once";
  EXPECT_EQ(info.video.videoCodec, AV_CODEC_ID_H264);
  EXPECT_EQ(info.video.width, 320);
  EXPECT_EQ(info.video.height, 240);
  EXPECT_EQ(info.audio.codec, AV_CODEC_ID_AAC);
  EXPECT_EQ(info.audio.sampleRate, 16000);
  EXPECT_FALSE(info.audio.extradata.empty());
  Drained got;
  ASSERT_TRUE(eventually([&] {
    got.from(*frames);
    return got.keys >= 2 && got.video >= 30 && got.audio >= 10;
  }, kWaitMs));
  reader.stop();
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST_F(RtspReaderTest, AWrongPasswordFailsWithoutShowingIt) {
  if (!camera.start(kUser, kPassword, "none")) GTEST_SKIP() << "no RTSP server";
  testsupport::LogCapture log;
  const std::string wrong = "wr0ng-Guess";
  ASSERT_TRUE(reader.start(cameraUrl(camera.port(), kUser, wrong), redacted(camera.port()), frames));
  ASSERT_TRUE(eventually([&] { return reader.state() == UrlStreamReader::State::kFailed; }, kWaitMs));
  UrlStreamInfo info;
  EXPECT_FALSE(reader.takeOpened(&info));
  EXPECT_FALSE(log.matching({"did not open"}).empty());
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find(wrong), std::string::npos) << line;
}

TEST_F(RtspReaderTest, ACameraThatGoesAwayEndsTheStream) {
  if (!camera.start("", "", "none")) GTEST_SKIP() << "no RTSP server";
  ASSERT_TRUE(reader.start(cameraUrl(camera.port(), "", ""), redacted(camera.port()), frames));
  ASSERT_TRUE(eventually([&] { return reader.packetsRead() > 5; }, kWaitMs));
  camera.stop();
  ASSERT_TRUE(eventually([&] { return reader.state() == UrlStreamReader::State::kEnded; }, kWaitMs));
}

// A server that accepts and never answers: a stop during the open returns
// (the interrupt ends the blocking DESCRIBE) and nothing is pushed after.
TEST_F(RtspReaderTest, StopEndsAnOpenThatHangs) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(reader.start(cameraUrl(port, "", ""), redacted(port), frames));
    reader.stop();
    EXPECT_NE(reader.state(), UrlStreamReader::State::kPlaying);
    EXPECT_EQ(frames->size(), 0u);
  }
  close(fd);
}

}  // namespace
