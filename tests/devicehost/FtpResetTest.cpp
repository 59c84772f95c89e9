// A camera deletes its clip on a 226, so a data connection that breaks
// before the camera's own clean close is never answered so: the STOR gets
// 426, the upload folder lets go of the part, and nothing is handed on as
// a whole file. The break is a read that hands out part of the clip and
// then fails with a reset, made to land inside the server's read every
// time through the SocketDelegate's reads (BrokenSocketIo); or a real
// reset behind part of the clip, made to wait with it for one poll. A
// camera that closes abortively after its last byte (FIN, then a reset at
// once, both waiting for one poll) sent it all: 226, and the clip is kept.
// The same session's next upload, closed cleanly, is answered 226 and kept
// whole.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "devicehost/BrokenSocketIo.h"
#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "support/Eventually.h"
#include "support/FtpControlClient.h"
#include "support/FtplibCamera.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using testsupport::eventually;
using testsupport::FtpControlClient;

namespace {

constexpr const char* kResetPassword = "Reset-Pass-7741";
constexpr size_t kClipBytes = 300 * 1000;
// Where the read breaks: inside a read pass, well before the clip's end.
constexpr long kBeforeTheBreak = 100 * 1000 + 7;
// A real reset's clip: the server reads kHeldAt (less than one pass reads)
// and is held; what follows, more than one pass reads, must fit the
// receive window the held server leaves open (about 95 KB on loopback).
constexpr size_t kHeldAt = 50 * 1000;
constexpr size_t kResetClipBytes = kHeldAt + 70 * 1000;

// How the camera's data connection ends.
enum class Ending {
  kReadFails,     // a read hands out part of the clip, then fails with a reset
  kFinThenReset,  // the whole clip, FIN, then a reset at once
  kResetHalfWay,  // half the clip, then a reset with no FIN
};

// When the end comes: after the 125, or before the server has got to the
// STOR (the camera writes without waiting for the 125).
enum class When { kAfterThe125, kBeforeTheStor };

struct EndCase {
  const char* name;
  Ending ending;
  When when;
  // Times the owner hears that a transfer it began failed: none when the
  // STOR came after the break, for nothing was begun.
  int failedTransfers;
  friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class FtpResetTest : public ::testing::TestWithParam<EndCase> {
 protected:
  void SetUp() override {
    upFolder_ = root_.file("up");
    ASSERT_EQ(mkdir(upFolder_.c_str(), 0700), 0);
    folder_ = std::make_unique<FtpUploadFolder>(upFolder_, [this](int, const std::string& path) {
      std::string bytes = testsupport::readFile(path);
      unlink(path.c_str());  // taken over, as the hub does
      std::lock_guard<std::mutex> lock(mutex_);
      kept_.push_back(std::move(bytes));
      return FtpStoreResult::kKept;
    });
    folder_->attach(server_);
    server_.setDataErrorCallback([this](int control) {
      folder_->abandon(control);
      ++failed_;
    });
    server_.setSocketIo(testsupport::brokenSocketIo(faults_));
    ASSERT_EQ(server_.start("127.0.0.1", 0), 0);
  }
  void TearDown() override { server_.stop(); }

  // PASV and a data connection to the port it names.
  std::unique_ptr<FtpControlClient> openData(FtpControlClient& control) {
    const int port = FtpControlClient::pasvPort(control.ask("PASV\r\n"));
    if (port <= 0) return nullptr;
    return std::make_unique<FtpControlClient>(port);
  }
  std::vector<std::string> kept() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
  }

  testsupport::LogCapture log_;
  testsupport::TempDir root_;
  std::string upFolder_;
  std::shared_ptr<testsupport::SocketFaults> faults_ = std::make_shared<testsupport::SocketFaults>();
  FtpServer server_{[] { return std::string(kResetPassword); }};
  std::unique_ptr<FtpUploadFolder> folder_;
  std::atomic<int> failed_{0};
  std::mutex mutex_;
  std::vector<std::string> kept_;
};

TEST_P(FtpResetTest, OnlyTheCamerasCleanCloseIsAnswered226) {
  const EndCase& c = GetParam();
  const bool whole = c.ending == Ending::kFinThenReset;
  const std::string clip = testsupport::patternedBytes(c.ending == Ending::kReadFails ? kClipBytes : kResetClipBytes);
  FtpControlClient control(server_.port());
  ASSERT_TRUE(control.ok());
  ASSERT_EQ(control.line(), FtpServer::kBanner);
  ASSERT_EQ(control.ask("USER cam\r\n"), "331 Password required\r\n");
  ASSERT_EQ(control.ask(std::string("PASS ") + kResetPassword + "\r\n"), "230 User logged in\r\n");

  std::unique_ptr<FtpControlClient> data = openData(control);
  ASSERT_TRUE(data && data->ok());
  faults_->peerPort = SocketDelegate::boundPort(data->fd());
  if (c.when == When::kAfterThe125) ASSERT_EQ(control.ask("STOR alarm.mp4\r\n"), testsupport::kFtpStarting);
  if (c.ending == Ending::kReadFails) {
    faults_->readFailsAfter = kBeforeTheBreak;
    // The camera goes on writing: nothing ends the connection from its side.
    data->send(clip);
  } else {
    faults_->holdWhenDrainedAt = static_cast<long>(kHeldAt);
    ASSERT_TRUE(data->send(clip.substr(0, kHeldAt)));
    const size_t last = (whole ? clip.size() : clip.size() / 2) - kHeldAt;
    ASSERT_TRUE(faults_->sendLastBytes(data->fd(), clip.substr(kHeldAt, last), whole));
    data->closeNow();  // the reset
    ASSERT_TRUE(faults_->releaseOnceReset());
  }
  if (c.when == When::kBeforeTheStor) {
    ASSERT_TRUE(eventually([&] { return !log_.matching({"data client ended before STOR"}).empty(); }));
    ASSERT_TRUE(control.send("STOR alarm.mp4\r\n"));
    // The whole clip's transfer begins and ends at once; one that broke
    // gets no 125 either, for its connection is gone.
    if (whole) EXPECT_EQ(control.line(), testsupport::kFtpStarting);
  }
  EXPECT_EQ(control.line(), whole ? testsupport::kFtpKept : FtpServer::kTransferAborted);
  data.reset();
  EXPECT_EQ(failed_.load(), c.failedTransfers);
  EXPECT_EQ(testsupport::filesIn(upFolder_), 0u) << "the broken part was left in the folder";
  ASSERT_EQ(kept().size(), whole ? 1u : 0u);
  if (whole) EXPECT_TRUE(kept()[0] == clip);

  // The next upload of the session, closed cleanly: 125, then 226 and the
  // file whole; had the broken one been answered later, its reply would
  // stand in this one's place.
  const size_t keptBefore = kept().size();
  // The kernel may give the next connection the same port of ours.
  faults_->peerPort = -1;
  data = openData(control);
  ASSERT_TRUE(data && data->ok());
  ASSERT_EQ(control.ask("STOR next.mp4\r\n"), testsupport::kFtpStarting);
  ASSERT_TRUE(data->send(clip));
  data->closeNow();
  EXPECT_EQ(control.line(), testsupport::kFtpKept);
  ASSERT_TRUE(eventually([&] { return kept().size() == keptBefore + 1; }));
  EXPECT_TRUE(kept().back() == clip);
  EXPECT_EQ(failed_.load(), c.failedTransfers);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FtpResetTest,
    ::testing::Values(EndCase{"ReadFailsAfterThe125", Ending::kReadFails, When::kAfterThe125, 1},
                      EndCase{"ReadFailsBeforeTheStor", Ending::kReadFails, When::kBeforeTheStor, 0},
                      EndCase{"FinThenResetAfterThe125", Ending::kFinThenReset, When::kAfterThe125, 0},
                      EndCase{"FinThenResetBeforeTheStor", Ending::kFinThenReset, When::kBeforeTheStor, 0},
                      EndCase{"ResetHalfWayAfterThe125", Ending::kResetHalfWay, When::kAfterThe125, 1},
                      EndCase{"ResetHalfWayBeforeTheStor", Ending::kResetHalfWay, When::kBeforeTheStor, 0}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
