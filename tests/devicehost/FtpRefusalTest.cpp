// A 226 tells a camera it may delete its clip, so it is said only for an
// upload that is written and closed. On a full disk (a small tmpfs, or a
// writer that refuses past its room where mounting is not allowed) and out
// of descriptors the camera gets the standard refusal and keeps its file,
// each cause is logged once for a flood of them, nothing answered 226 is
// lost, and the next upload with room goes through. An upload refused
// part-way is told at once: its data connection is closed under the
// camera's sends, not read to the end.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "support/Eventually.h"
#include "support/FtpControlClient.h"
#include "support/FtplibCamera.h"
#include "support/LogCapture.h"
#include "support/LoopbackConnect.h"
#include "support/NoFreeDescriptors.h"
#include "support/TempDir.h"

using testsupport::eventually;
using testsupport::FtpControlClient;

namespace {

constexpr const char* kRefusalPassword = "Refusal-Pass-3318";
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
    // An upload the disk cannot take is cut off under the sends.
    data->send(bytes);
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
  size_t filesInFolder() { return testsupport::filesIn(upFolder_); }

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
  EXPECT_EQ(store(small), testsupport::kFtpKept);
  ASSERT_TRUE(eventually([&] { return kept().size() == 2; }));
  EXPECT_TRUE(kept()[0] == small && kept()[1] == small);
  EXPECT_EQ(log.matching({"ftp uploads kept again after 3 refused"}).size(), 1u);
}

// A STOR whose file cannot be made (no descriptor left, or no inode on the
// disk) is refused at the STOR, before any 125: the camera is never told to
// send into a file that is not there. The data connection is let go, no
// file is left, and the same session's next try, once the cause has
// passed, is kept.
TEST_F(FtpRefusalTest, AStorWhoseFileCannotBeMadeIsRefusedBefore125AndTriedAgain) {
  enum class Cause { kNoDescriptor, kNoInode };
  const struct {
    const char* name;
    Cause cause;
    const char* reply;
  } cases[] = {
      {"no descriptor left", Cause::kNoDescriptor, kLocalError},
      {"no inode left on the disk", Cause::kNoInode, kNoSpace},
  };
  const std::string clip = testsupport::patternedBytes(64 * 1024, 5u);
  size_t stored = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a file system of our own can be run out of inodes.
    if (c.cause == Cause::kNoInode && !mounted_) continue;
    FtpControlClient control(server_.port());
    std::unique_ptr<FtpControlClient> data;
    openTransfer(control, data);
    ASSERT_TRUE(data);
    // The data connection is the server's before the shortage: a STOR is
    // asked about only once it is.
    ASSERT_TRUE(eventually([&] { return server_.connections() == 2; }));
    const size_t filesBefore = filesInFolder();
    std::string answer;
    if (c.cause == Cause::kNoDescriptor) {
      testsupport::NoFreeDescriptors none;
      ASSERT_TRUE(none.ok());
      answer = control.ask("STOR alarm.mp4\r\n", testsupport::kEventuallyMs);
    } else {
      // As many inodes as the disk uses now (the uploads kept before lie
      // there still), and 0 (no bound) again after.
      struct statvfs disk {};
      ASSERT_EQ(statvfs(upFolder_.c_str(), &disk), 0);
      const std::string full = "nr_inodes=" + std::to_string(disk.f_files - disk.f_ffree);
      ASSERT_EQ(mount(nullptr, upFolder_.c_str(), nullptr, MS_REMOUNT, full.c_str()), 0) << errno;
      answer = control.ask("STOR alarm.mp4\r\n", testsupport::kEventuallyMs);
      ASSERT_EQ(mount(nullptr, upFolder_.c_str(), nullptr, MS_REMOUNT, "nr_inodes=0"), 0) << errno;
    }
    // The refusal is the STOR's first and only reply.
    EXPECT_EQ(answer, c.reply);
    EXPECT_TRUE(data->closedByServer(testsupport::kEventuallyMs));
    EXPECT_EQ(filesInFolder(), filesBefore);

    const int dataPort = FtpControlClient::pasvPort(control.ask("PASV\r\n"));
    ASSERT_GT(dataPort, 0);
    FtpControlClient again(dataPort);
    ASSERT_EQ(control.ask("STOR alarm.mp4\r\n"), FtpServer::kTransferStarting);
    ASSERT_TRUE(again.send(clip));
    again.closeNow();
    EXPECT_EQ(control.line(testsupport::kEventuallyMs), testsupport::kFtpKept);
    ++stored;
    ASSERT_TRUE(eventually([&] { return kept().size() == stored; }));
    EXPECT_TRUE(kept().back() == clip);
  }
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
  EXPECT_EQ(control.line(testsupport::kEventuallyMs), testsupport::kFtpKept);
  EXPECT_EQ(kept(), std::vector<std::string>{"the clip"});
}

constexpr const char* kTooLarge = "552 Requested file action aborted. Exceeded storage allocation.\r\n";
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();

// The most a socket buffer of this kind may grow to here (the last field
// of /proc/sys/net/ipv4/tcp_rmem or tcp_wmem).
uint64_t socketBufferMax(const char* which) {
  std::ifstream in(std::string("/proc/sys/net/ipv4/") + which);
  uint64_t least = 0, initial = 0, most = 0;
  in >> least >> initial >> most;
  return in ? most : 8 * kMiB;
}

// How an upload is refused part-way; each refuses past 1 MiB of the file,
// or (held) at its first bytes.
struct CutCase {
  const char* name;
  uint64_t cap;         // the folder's size cap
  uint64_t room;        // the owner's growth check lets an upload grow to this
  uint64_t writable;    // the disk takes this much of a file, then fails with error
  int error;
  bool heldBeforeStor;  // the clip's head is written before the STOR and held
  const char* reply;
  friend void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }
};

// A server and an upload folder built for one case.
class FtpCutOffTest : public ::testing::TestWithParam<CutCase> {
 protected:
  void SetUp() override {
    const CutCase& c = GetParam();
    upFolder_ = root_.file("up");
    ASSERT_EQ(mkdir(upFolder_.c_str(), 0700), 0);
    folder_ = std::make_unique<FtpUploadFolder>(
        upFolder_,
        [this](int, const std::string& path) {
          std::string bytes = testsupport::readFile(path);
          std::lock_guard<std::mutex> lock(mutex_);
          kept_.push_back(std::move(bytes));
          return FtpStoreResult::kKept;
        },
        c.cap);
    room_ = c.room;
    folder_->setGrowthCheck([this](int, uint64_t, uint64_t sizeAfter) { return sizeAfter <= room_.load(); });
    const uint64_t writable = c.writable;
    const int error = c.error;
    folder_->setWriter([writable, error](int fd, const void* bytes, size_t length) -> ssize_t {
      const off_t at = lseek(fd, 0, SEEK_CUR);
      if (at < 0 || static_cast<uint64_t>(at) + length > writable) {
        errno = error;
        return -1;
      }
      return write(fd, bytes, length);
    });
    folder_->attach(server_);
    ASSERT_EQ(server_.start("127.0.0.1", 0), 0);
  }
  void TearDown() override { server_.stop(); }

  // Writes bytes from sent up to end on the data connection, until it is
  // refused: how far it got.
  static size_t sendUntilRefused(int data, const std::string& bytes, size_t sent, size_t end) {
    while (sent < end) {
      const ssize_t n = ::send(data, bytes.data() + sent, std::min<size_t>(64 * 1024, end - sent), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    return sent;
  }
  size_t filesInFolder() { return testsupport::filesIn(upFolder_); }
  std::vector<std::string> kept() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
  }

  testsupport::TempDir root_;
  std::string upFolder_;
  FtpServer server_{[] { return std::string(kRefusalPassword); }};
  std::unique_ptr<FtpUploadFolder> folder_;
  std::atomic<uint64_t> room_{kUnlimited};
  std::mutex mutex_;
  std::vector<std::string> kept_;
};

// The camera's sends fail soon after the cut-off: what it got out after it
// is bounded by the socket buffers between it and the server, far below the
// clip; the refusal is answered while its data connection is still open on
// its side, nothing is left in the folder, and the same session uploads
// again.
TEST_P(FtpCutOffTest, ACameraIsToldAtTheCutOffAndUploadsAgain) {
  const CutCase& c = GetParam();
  const uint64_t cutAt = c.heldBeforeStor ? 0 : kMiB;
  // In flight when the server closes: what the server's receive buffer
  // holds unread, what our send buffer holds (made small), one read.
  const uint64_t bound = socketBufferMax("tcp_rmem") + 2 * kMiB;
  const std::string clip(static_cast<size_t>(2 * (cutAt + bound)), 'c');
  testsupport::LogCapture log;
  FtpControlClient control(server_.port());
  ASSERT_EQ(control.line(), FtpServer::kBanner);
  ASSERT_EQ(control.ask("USER cam\r\n"), "331 Password required\r\n");
  ASSERT_EQ(control.ask(std::string("PASS ") + kRefusalPassword + "\r\n"), "230 User logged in\r\n");
  const int dataPort = FtpControlClient::pasvPort(control.ask("PASV\r\n"));
  ASSERT_GT(dataPort, 0);
  const int data = testsupport::connectLoopback(dataPort);
  ASSERT_GE(data, 0);
  const int sendBuffer = 64 * 1024;
  setsockopt(data, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  // A server that neither reads nor closes cannot hold the test in send().
  const timeval limit{testsupport::kEventuallyMs / 1000, 0};
  setsockopt(data, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

  size_t sent = 0;
  if (c.heldBeforeStor) {
    sent = sendUntilRefused(data, clip, 0, 256 * 1024);
    ASSERT_TRUE(eventually([&] { return !log.matching({"data before STOR held"}).empty(); }));
    // Refused while the held bytes are handed on: no 125 comes first.
    EXPECT_EQ(control.ask("STOR alarm.mp4\r\n", testsupport::kEventuallyMs), c.reply);
  } else {
    ASSERT_EQ(control.ask("STOR alarm.mp4\r\n"), FtpServer::kTransferStarting);
  }
  sent = sendUntilRefused(data, clip, sent, clip.size());
  std::printf("%s: cut off at %llu bytes, %zu sent of a clip of %zu\n", c.name,
              static_cast<unsigned long long>(cutAt), sent, clip.size());
  EXPECT_LE(sent, cutAt + bound);
  if (!c.heldBeforeStor) EXPECT_EQ(control.line(testsupport::kEventuallyMs), c.reply);
  close(data);
  EXPECT_EQ(filesInFolder(), 0u);
  EXPECT_TRUE(kept().empty());

  room_ = kUnlimited;
  const int againPort = FtpControlClient::pasvPort(control.ask("PASV\r\n"));
  ASSERT_GT(againPort, 0);
  FtpControlClient again(againPort);
  ASSERT_EQ(control.ask("STOR alarm.mp4\r\n"), FtpServer::kTransferStarting);
  const std::string small = testsupport::patternedBytes(100 * 1000);
  ASSERT_TRUE(again.send(small));
  again.closeNow();
  EXPECT_EQ(control.line(testsupport::kEventuallyMs), testsupport::kFtpKept);
  ASSERT_TRUE(eventually([&] { return kept().size() == 1; }));
  EXPECT_TRUE(kept()[0] == small);
}

INSTANTIATE_TEST_SUITE_P(
    FtpRefusal, FtpCutOffTest,
    ::testing::Values(
        CutCase{"GrowthRefusedByTheOwner", kUnlimited, kMiB, kUnlimited, 0, false, kNoSpace},
        CutCase{"OverTheSizeCap", kMiB, kUnlimited, kUnlimited, 0, false, kTooLarge},
        CutCase{"DiskFull", kUnlimited, kUnlimited, kMiB, ENOSPC, false, kNoSpace},
        CutCase{"WriteError", kUnlimited, kUnlimited, kMiB, EIO, false, kLocalError},
        CutCase{"GrowthRefusedForBytesHeldBeforeTheStor", kUnlimited, 0, kUnlimited, 0, true, kNoSpace}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace
