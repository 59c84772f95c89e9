// What the receive path refuses reaches the log with the numbers that explain
// it, and a flood of refusals is held to a few lines per period. The clock is
// turned by hand.
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/link/FrameSplitter.h"
#include "core/link/GatewayFrame.h"
#include "core/link/ReceiveDropLog.h"
#include "support/LogCapture.h"

namespace {

using testsupport::LogCapture;

std::string frameOf(uint8_t mode, const std::string& body) {
  std::string frame;
  EXPECT_TRUE(GatewayFrame::wrap(mode, body, &frame));
  if (mode == GatewayFrame::kModeRsa) {
    // wrap sends anything but FE/FF plain; an RSA frame is written by hand.
    frame[1] = static_cast<char>(GatewayFrame::kModeRsa);
    frame.back() = static_cast<char>(GatewayFrame::checkByte(GatewayFrame::kModeRsa, body));
  }
  return frame;
}

std::string withCheck(std::string frame, uint8_t check) {
  frame.back() = static_cast<char>(check);
  return frame;
}

// A splitter wired to a drop log as a connection wires them, on a clock the
// test turns.
class DropLogFixture : public ::testing::Test {
 protected:
  DropLogFixture() : log("gateway", [this] { return std::chrono::steady_clock::time_point(now); }) {
    splitter.setRefusalSink([this](const FrameSplitter::Refused& r) { log.frameRefused(r); });
  }
  void feed(const std::string& bytes) {
    splitter.feed(bytes.data(), bytes.size(), [](uint8_t, const std::string&) {});
  }
  void advance(std::chrono::milliseconds by) { now += by; }

  LogCapture capture;
  std::chrono::milliseconds now{1000};
  ReceiveDropLog log;
  FrameSplitter splitter;
};

}  // namespace

TEST_F(DropLogFixture, EachRefusalIsLoggedWithItsNumbers) {
  const std::string good = frameOf(GatewayFrame::kModePlain, "hello");
  const uint8_t check = GatewayFrame::checkByte(GatewayFrame::kModePlain, "hello");
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"bad check byte", withCheck(good, 0x12),
       "gateway: frame refused: bad check byte 0x12 != 0x" + [&] {
         char hex[3];
         snprintf(hex, sizeof hex, "%02x", check);
         return std::string(hex);
       }()},
      {"oversize", std::string("\xFF\xFD\x00\x41\x00\x00", 6) + "abc",
       "gateway: frame refused: oversize body 4259840 > 4194304"},
      {"bad mode", std::string("\xFF\x01\x00\x00\x00\x01xy", 8), "gateway: frame refused: bad mode 0x01 < 0xfd"},
      {"stray chunk", "\x12" "abc", "gateway: frame refused: bytes without a frame start 0x12, not 0xff (4 bytes"},
      {"bad start behind a frame", good + "\x34zz", "gateway: frame refused: bad start byte 0x34, not 0xff (3 bytes"},
      {"RSA frame", frameOf(GatewayFrame::kModeRsa, "12345"), "gateway: frame refused: RSA-mode frame 5 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture.clear();
    splitter.clear();
    feed(c.bytes);
    std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(c.expected, 0), 0u) << lines[0];
  }
}

TEST_F(DropLogFixture, BodiesThatDoNotOpenAreLoggedWithoutTheirContent) {
  log.bodyUndecryptable(GatewayFrame::kModeAes, 48, true);
  log.bodyUndecryptable(GatewayFrame::kModeAes, 32, false);
  log.bodyTooShort(GatewayFrame::kModePlain, 7);
  std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "gateway: body failed to decrypt (mode 0xfe, 48 bytes)");
  EXPECT_EQ(lines[1], "gateway: body failed to decrypt (mode 0xfe, 32 bytes, no session key)");
  EXPECT_EQ(lines[2], "gateway: body too short (mode 0xfd, 7 bytes)");
}

TEST_F(DropLogFixture, AFloodIsHeldToAFewLinesAndACountPerPeriod) {
  const std::string bad = withCheck(frameOf(GatewayFrame::kModePlain, "hello"), 0x12);
  for (int i = 0; i < 100; ++i) feed(bad);
  EXPECT_EQ(capture.matching({"bad check byte"}).size(), static_cast<size_t>(ReceiveDropLog::kLoggedInFull));
  // Another kind in the middle of the flood is not swallowed by it.
  feed("\x12");
  EXPECT_EQ(capture.matching({"without a frame start"}).size(), 1u);

  // Just short of the period: still held.
  advance(ReceiveDropLog::kSummaryPeriod - std::chrono::milliseconds(1));
  feed(bad);
  EXPECT_TRUE(capture.matching({"more refused"}).empty());

  // The next one after the period tells the count, then starts over in full.
  advance(std::chrono::milliseconds(1));
  capture.clear();
  feed(bad);
  std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "gateway: 98 more refused (bad check byte) in 10 s");
  EXPECT_NE(lines[1].find("bad check byte 0x12"), std::string::npos);

  // On close, what was held since is counted rather than lost.
  for (int i = 0; i < 5; ++i) feed(bad);
  capture.clear();
  log.flush();
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "gateway: 3 more refused (bad check byte) in 0 s");
  log.flush();
  EXPECT_EQ(capture.lines().size(), 1u);  // nothing held twice
}
