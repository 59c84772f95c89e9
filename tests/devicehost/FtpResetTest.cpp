// A camera deletes its clip on a 226, so a data connection that breaks
// before the camera's own clean close is never answered so: the STOR gets
// 426, the upload folder lets go of the part, and nothing is handed on as
// a whole file. The break is a read that hands out part of the clip and
// then fails with a reset, made to land inside the server's read every
// time through the SocketDelegate's reads (BrokenSocketIo); a real reset
// could fall before the poll, where the poll itself reports it. The same
// session's next upload, closed cleanly, is answered 226 and kept whole.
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

// When the break comes: after the 125, or before the server has got to the
// STOR (the camera writes without waiting for the 125).
enum class When { kAfterThe125, kBeforeTheStor };

struct BreakCase {
  const char* name;
  When when;
  // Times the owner hears that a transfer it began failed: none when the
  // STOR came after the break, for nothing was begun.
  int failedTransfers;
  friend void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }
};

class FtpResetTest : public ::testing::TestWithParam<BreakCase> {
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

TEST_P(FtpResetTest, AReadThatFailsPartWayIsAnswered426NeverA226) {
  const BreakCase& c = GetParam();
  const std::string clip = testsupport::patternedBytes(kClipBytes);
  FtpControlClient control(server_.port());
  ASSERT_TRUE(control.ok());
  ASSERT_EQ(control.line(), FtpServer::kBanner);
  ASSERT_EQ(control.ask("USER cam\r\n"), "331 Password required\r\n");
  ASSERT_EQ(control.ask(std::string("PASS ") + kResetPassword + "\r\n"), "230 User logged in\r\n");

  std::unique_ptr<FtpControlClient> data = openData(control);
  ASSERT_TRUE(data && data->ok());
  faults_->peerPort = SocketDelegate::boundPort(data->fd());
  faults_->readFailsAfter = kBeforeTheBreak;
  if (c.when == When::kAfterThe125) {
    ASSERT_EQ(control.ask("STOR alarm.mp4\r\n"), testsupport::kFtpStarting);
    // The camera goes on writing: nothing ends the connection from its side.
    data->send(clip);
    EXPECT_EQ(control.line(), FtpServer::kTransferAborted);
  } else {
    data->send(clip);
    ASSERT_TRUE(eventually([&] { return !log_.matching({"data client ended before STOR"}).empty(); }));
    // No 125 either: the data connection is gone.
    EXPECT_EQ(control.ask("STOR alarm.mp4\r\n"), FtpServer::kTransferAborted);
  }
  data.reset();
  EXPECT_EQ(failed_.load(), c.failedTransfers);
  EXPECT_EQ(testsupport::filesIn(upFolder_), 0u) << "the broken part was left in the folder";

  // The next upload of the session, closed cleanly: 125, then 226 and the
  // file whole; had the broken one been answered later, its reply would
  // stand in this one's place.
  data = openData(control);
  ASSERT_TRUE(data && data->ok());
  ASSERT_EQ(control.ask("STOR next.mp4\r\n"), testsupport::kFtpStarting);
  ASSERT_TRUE(data->send(clip));
  data->closeNow();
  EXPECT_EQ(control.line(), testsupport::kFtpKept);
  ASSERT_TRUE(eventually([&] { return kept().size() == 1; }));
  EXPECT_TRUE(kept()[0] == clip);
  EXPECT_EQ(failed_.load(), c.failedTransfers);
}

INSTANTIATE_TEST_SUITE_P(Table, FtpResetTest,
                         ::testing::Values(BreakCase{"AfterThe125", When::kAfterThe125, 1},
                                           BreakCase{"BeforeTheStor", When::kBeforeTheStor, 0}),
                         [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

}  // namespace
