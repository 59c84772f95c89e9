// A 226 tells a camera it may delete its clip, so it is said only for an
// upload that is written and closed. On a full disk (a small tmpfs, or a
// writer that refuses past its room where mounting is not allowed) and out
// of descriptors the camera gets the standard refusal and keeps its file,
// each cause is logged once for a flood of them, nothing answered 226 is
// lost, and the next upload with room goes through.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "support/Eventually.h"
#include "support/FtpControlClient.h"
#include "support/FtplibCamera.h"
#include "support/LogCapture.h"
#include "support/NoFreeDescriptors.h"
#include "support/TempDir.h"

using testsupport::eventually;
using testsupport::FtpControlClient;

namespace {

constexpr const char* kRefusalPassword = "Refusal-Pass-3318";
constexpr const char* kKept = "226 Closing data connection\r\n";
constexpr const char* kNoSpace = "452 Requested action not taken. Insufficient storage space in system.\r\n";
constexpr const char* kLocalError = "451 Requested action aborted: local error in processing.\r\n";
// The disk's room: a clip of twice that cannot fit, one of a quarter can.
constexpr size_t kRoom = 256 * 1024;

class FtpRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    upFolder_ = root_.file("up");
    ASSERT_EQ(mkdir(upFolder_.c_str(), 0700), 0);
    const std::string options = "size=" + std::to_string(kRoom) + ",mode=0700";
    mounted_ = mount("tmpfs", upFolder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    folder_ = std::make_unique<FtpUploadFolder>(upFolder_, [this](int, const std::string& path) {
      std::string bytes = testsupport::readFile(path);
      std::lock_guard<std::mutex> lock(mutex_);
      kept_.push_back(std::move(bytes));
      return FtpStoreResult::kKept;
    });
    if (!mounted_) {
      // Not allowed to mount here: a disk of the same room behind the
      // folder's writer, per file.
      folder_->setWriter([](int fd, const void* bytes, size_t length) -> ssize_t {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at < 0 || static_cast<size_t>(at) + length > kRoom) {
          errno = ENOSPC;
          return -1;
        }
        return write(fd, bytes, length);
      });
    }
    folder_->setRoomCheck([this](int) { return room_.load(); });
    folder_->attach(server_);
    ASSERT_EQ(server_.start("127.0.0.1", 0), 0);
  }
  void TearDown() override {
    server_.stop();
    folder_.reset();
    if (mounted_) umount2(upFolder_.c_str(), MNT_DETACH);
  }

  // Logs in and opens the data connection; the STOR is the caller's.
  void openTransfer(FtpControlClient& control, std::unique_ptr<FtpControlClient>& data) {
    ASSERT_EQ(control.line(), FtpServer::kBanner);
    ASSERT_EQ(control.ask("USER cam\r\n"), "331 Password required\r\n");
    ASSERT_EQ(control.ask(std::string("PASS ") + kRefusalPassword + "\r\n"), "230 User logged in\r\n");
    const int dataPort = FtpControlClient::pasvPort(control.ask("PASV\r\n"));
    ASSERT_GT(dataPort, 0);
    data = std::make_unique<FtpControlClient>(dataPort);
    ASSERT_TRUE(data->ok());
  }
  // The reply to one whole upload of bytes.
  std::string store(const std::string& bytes) {
    FtpControlClient control(server_.port());
    std::unique_ptr<FtpControlClient> data;
    openTransfer(control, data);
    if (!data) return "no transfer";
    if (control.ask("STOR alarm.mp4\r\n").substr(0, 3) != "125") return "no 125";
    if (!data->send(bytes)) return "not sent";
    data->closeNow();
    return control.line(testsupport::kEventuallyMs);
  }
  bool ftplibUploads(const std::string& bytes) {
    const std::string path = root_.file("clip.mp4");
    if (!testsupport::writeFile(path, bytes)) return false;
    testsupport::FtplibUpload upload;
    upload.port = server_.port();
    upload.password = kRefusalPassword;
    upload.file = path;
    return testsupport::uploadWithFtplib(upload);
  }
  std::vector<std::string> kept() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
  }
  size_t filesInFolder() {
    size_t count = 0;
    if (DIR* dir = opendir(upFolder_.c_str())) {
      while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
      closedir(dir);
    }
    return count;
  }

  testsupport::TempDir root_;
  std::string upFolder_;
  bool mounted_ = false;
  FtpServer server_{[] { return std::string(kRefusalPassword); }};
  std::unique_ptr<FtpUploadFolder> folder_;
  std::mutex mutex_;
  std::vector<std::string> kept_;
  // What the owner says of its room at each STOR.
  std::atomic<bool> room_{true};
};

TEST_F(FtpRefusalTest, AFullDiskIsRefusedWith452LoggedOnceAndTheNextUploadWithRoomGoesThrough) {
  SCOPED_TRACE(mounted_ ? "on a small tmpfs" : "behind a writer with little room");
  testsupport::LogCapture log;
  const std::string big = testsupport::patternedBytes(2 * kRoom);
  EXPECT_EQ(store(big), kNoSpace);
  // ftplib takes a 452 as an error: the camera keeps its clip.
  EXPECT_FALSE(ftplibUploads(big));
  EXPECT_FALSE(ftplibUploads(big));
  EXPECT_TRUE(kept().empty());
  EXPECT_EQ(filesInFolder(), 0u);
  EXPECT_EQ(log.matching({"ftp upload", "No space left on device"}).size(), 1u);

  const std::string small = testsupport::patternedBytes(kRoom / 4, 99u);
  EXPECT_TRUE(ftplibUploads(small));
  EXPECT_EQ(store(small), kKept);
  ASSERT_TRUE(eventually([&] { return kept().size() == 2; }));
  EXPECT_TRUE(kept()[0] == small && kept()[1] == small);
  EXPECT_EQ(log.matching({"ftp uploads kept again after 3 refused"}).size(), 1u);
}

// The file of an upload cannot be made for want of a descriptor: 451, and
// once descriptors are back the same camera's next upload is kept.
TEST_F(FtpRefusalTest, OutOfDescriptorsAnUploadIsRefusedWith451) {
  const std::string clip = testsupport::patternedBytes(64 * 1024, 5u);
  {
    FtpControlClient control(server_.port());
    std::unique_ptr<FtpControlClient> data;
    openTransfer(control, data);
    ASSERT_TRUE(data);
    std::string started;
    {
      testsupport::NoFreeDescriptors none;
      ASSERT_TRUE(none.ok());
      started = control.ask("STOR alarm.mp4\r\n");
    }
    ASSERT_EQ(started.substr(0, 3), "125");
    ASSERT_TRUE(data->send(clip));
    data->closeNow();
    EXPECT_EQ(control.line(testsupport::kEventuallyMs), kLocalError);
  }
  EXPECT_TRUE(kept().empty());
  EXPECT_EQ(filesInFolder(), 0u);
  EXPECT_EQ(store(clip), kKept);
  ASSERT_TRUE(eventually([&] { return kept().size() == 1; }));
  EXPECT_TRUE(kept()[0] == clip);
}

// An owner without room refuses the STOR itself (452), before any byte:
// what an eager camera wrote before its STOR is dropped with the data
// connection, no file is begun, and the same session uploads once there is
// room again.
TEST_F(FtpRefusalTest, WithoutRoomTheStorIsRefusedBeforeItsBytes) {
  room_ = false;
  FtpControlClient control(server_.port());
  std::unique_ptr<FtpControlClient> data;
  openTransfer(control, data);
  ASSERT_TRUE(data);
  ASSERT_TRUE(data->send("written before the STOR"));
  EXPECT_EQ(control.ask("STOR alarm.mp4\r\n", testsupport::kEventuallyMs), kNoSpace);
  EXPECT_TRUE(data->closedByServer(testsupport::kEventuallyMs));
  EXPECT_EQ(filesInFolder(), 0u);

  room_ = true;
  const int dataPort = FtpControlClient::pasvPort(control.ask("PASV\r\n"));
  ASSERT_GT(dataPort, 0);
  FtpControlClient again(dataPort);
  ASSERT_EQ(control.ask("STOR alarm.mp4\r\n").substr(0, 3), "125");
  ASSERT_TRUE(again.send("the clip"));
  again.closeNow();
  EXPECT_EQ(control.line(testsupport::kEventuallyMs), kKept);
  EXPECT_EQ(kept(), std::vector<std::string>{"the clip"});
}

}  // namespace
