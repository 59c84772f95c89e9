// Cameras that do not wait for the 125: their FTP client sends STOR and
// writes the file on the already open data connection at once, and may close
// it before the server has got to the STOR. Uploads go through the real
// server into a real upload folder, and the file the folder hands on must be
// the file sent, whatever the order; a session that never sends STOR leaves
// nothing. The server's own log lines tell the test when it has seen the
// data or the close, so each order is played for certain, not by timing.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "support/Eventually.h"
#include "support/FtpControlClient.h"
#include "support/LogCapture.h"
#include "support/LoopbackConnect.h"
#include "support/TempDir.h"

using testsupport::eventually;

namespace {

constexpr const char* kEarlyPassword = "Early-Pass-5150";
constexpr const char* k125 = "125 Data connection already open; transfer starting.\r\n";
constexpr const char* k226 = "226 Closing data connection\r\n";
// Every wait on a reply or the server's side is bounded so.
constexpr int kReplyWaitMs = testsupport::kEventuallyMs;

// A clip-like file: a container header the camera writes first, then
// bytes that differ from place to place, so a lost or moved piece shows.
std::string clip(size_t size) {
  std::string out("\x00\x00\x00\x18" "ftypmp42", 12);
  out.resize(size);
  uint32_t x = 88172645u;
  for (size_t i = 12; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x);
  }
  return out;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

size_t folderSize(const std::string& folder) {
  size_t count = 0;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

// One camera: a control connection read line by line, and its data
// connections.
class EagerCamera : public testsupport::FtpControlClient {
 public:
  explicit EagerCamera(int port) : FtpControlClient(port) {}
  ~EagerCamera() {
    if (data_ >= 0) close(data_);
  }
  std::string reply() { return line(kReplyWaitMs); }
  std::string ask(const std::string& command) { return FtpControlClient::ask(command, kReplyWaitMs); }
  bool logIn() {
    return reply() == FtpServer::kBanner && ask("USER 7-3\r\n") == "331 Password required\r\n" &&
           ask(std::string("PASS ") + kEarlyPassword + "\r\n") == "230 User logged in\r\n";
  }
  // PASV and the data connection to the port it names.
  bool openData() {
    int port = pasvPort(ask("PASV\r\n"));
    if (port < 0) return false;
    data_ = testsupport::connectLoopback(port);
    // A server that stops reading cannot hold the test in send().
    timeval limit{kReplyWaitMs / 1000, 0};
    setsockopt(data_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    return data_ >= 0;
  }
  // How much of bytes the data connection took.
  size_t write(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(data_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    return sent;
  }
  void closeData() {
    close(data_);
    data_ = -1;
  }
  void closeControl() { closeNow(); }
  bool closedByServer() { return FtpControlClient::closedByServer(kReplyWaitMs); }

 private:
  int data_ = -1;
};

// The server and the upload folder a hub runs, with the folder's finished
// files and the transfers that failed counted.
class FtpEarlyDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    upFolder_ = root_.file("up");
    ASSERT_EQ(mkdir(upFolder_.c_str(), 0700), 0);
    folder_ = std::make_unique<FtpUploadFolder>(upFolder_, [this](int, const std::string& path) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back(path);
      return FtpStoreResult::kKept;
    });
    folder_->attach(server_);
    server_.setDataErrorCallback([this](int control) {
      folder_->abandon(control);
      ++failed_;
    });
    ASSERT_EQ(server_.start("127.0.0.1", 0), 0);
  }
  void TearDown() override { server_.stop(); }

  size_t finishedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_.size();
  }
  std::string finishedFile(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileText(finished_.at(i));
  }
  bool logged(const char* piece) {
    return eventually([&] { return !log_.matching({piece}).empty(); });
  }

  testsupport::LogCapture log_;
  testsupport::TempDir root_;
  std::string upFolder_;
  FtpServer server_{[] { return std::string(kEarlyPassword); }};
  std::unique_ptr<FtpUploadFolder> folder_;
  std::atomic<int> failed_{0};
  std::mutex mutex_;
  std::vector<std::string> finished_;
};

enum class Order {
  kDataAndCloseBeforeStor,  // the whole upload is over before the STOR is handled
  kDataBeforeStorCloseAfter125,
  kOrdinary,                 // waits for the 125, as ftplib and curl do
  kAllAtOnce,                // STOR, data and close without waiting: any interleaving
};

struct OrderCase {
  const char* name;
  Order order;
  size_t size;
  int uploads;  // one after another on the same control connection
  friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }
};

class FtpEarlyDataOrders : public FtpEarlyDataTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(FtpEarlyDataOrders, StoredFileIsTheFileSent) {
  const OrderCase& c = GetParam();
  EagerCamera camera(server_.port());
  ASSERT_TRUE(camera.ok());
  ASSERT_TRUE(camera.logIn());
  std::vector<std::string> sent;
  for (int i = 0; i < c.uploads; ++i) {
    SCOPED_TRACE(i);
    const std::string file = clip(c.size + static_cast<size_t>(i));
    sent.push_back(file);
    log_.clear();
    ASSERT_TRUE(camera.openData());
    const std::string stor = "STOR clip" + std::to_string(i) + ".mp4\r\n";
    switch (c.order) {
      case Order::kDataAndCloseBeforeStor:
        ASSERT_EQ(camera.write(file), file.size());
        camera.closeData();
        ASSERT_TRUE(logged("data client ended before STOR"));
        ASSERT_EQ(camera.ask(stor), k125);
        break;
      case Order::kDataBeforeStorCloseAfter125: {
        const size_t head = file.size() / 3;
        ASSERT_EQ(camera.write(file.substr(0, head)), head);
        ASSERT_TRUE(logged("data before STOR held"));
        ASSERT_EQ(camera.ask(stor), k125);
        ASSERT_EQ(camera.write(file.substr(head)), file.size() - head);
        camera.closeData();
        break;
      }
      case Order::kOrdinary:
        ASSERT_EQ(camera.ask(stor), k125);
        ASSERT_EQ(camera.write(file), file.size());
        camera.closeData();
        break;
      case Order::kAllAtOnce:
        camera.send(stor);
        ASSERT_EQ(camera.write(file), file.size());
        camera.closeData();
        ASSERT_EQ(camera.reply(), k125);
        break;
    }
    // The 226 follows the 125, once, and nothing else comes between.
    ASSERT_EQ(camera.reply(), k226);
    ASSERT_TRUE(eventually([&] { return finishedCount() == static_cast<size_t>(i) + 1; }));
  }
  EXPECT_EQ(camera.ask("QUIT\r\n"), "221 Goodbye\r\n");
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(finishedFile(i) == sent[i]) << "upload " << i;
  EXPECT_EQ(failed_.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FtpEarlyDataOrders,
    ::testing::Values(OrderCase{"DataAndCloseBeforeStor", Order::kDataAndCloseBeforeStor, 300 * 1000, 2},
                      OrderCase{"DataBeforeStorCloseAfter125", Order::kDataBeforeStorCloseAfter125, 300 * 1000, 2},
                      OrderCase{"OrdinaryClient", Order::kOrdinary, 300 * 1000, 2},
                      OrderCase{"AllAtOnce", Order::kAllAtOnce, 64 * 1000, 12},
                      // A file of no bytes closed before its STOR is still a file.
                      OrderCase{"EmptyFileClosedBeforeStor", Order::kDataAndCloseBeforeStor, 0, 1}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// What a session sent with no STOR is dropped when it ends, however it ends;
// the server's closing of the control connection, after the store callback
// would have run, shows nothing came of it.
TEST_F(FtpEarlyDataTest, DataWithoutStorIsDroppedWhenTheSessionEnds) {
  for (bool quit : {true, false}) {
    SCOPED_TRACE(quit ? "QUIT" : "control closed");
    log_.clear();
    EagerCamera camera(server_.port());
    ASSERT_TRUE(camera.ok());
    ASSERT_TRUE(camera.logIn());
    ASSERT_TRUE(camera.openData());
    const std::string file = clip(100 * 1000);
    ASSERT_EQ(camera.write(file), file.size());
    ASSERT_TRUE(logged("data before STOR held"));
    if (quit) {
      EXPECT_EQ(camera.ask("QUIT\r\n"), "221 Goodbye\r\n");
      EXPECT_TRUE(camera.closedByServer());
    } else {
      camera.closeControl();
    }
    ASSERT_TRUE(logged("control client close"));
  }
  EXPECT_EQ(finishedCount(), 0u);
  EXPECT_EQ(folderSize(upFolder_), 0u);
  EXPECT_EQ(failed_.load(), 0);
}

// A client that sends past the bound before its STOR loses that data
// connection; its STOR is then answered 426 at once (no file, no 125 and
// no 226), and the next upload on the same session arrives whole.
TEST_F(FtpEarlyDataTest, TooMuchBeforeStorFailsThatTransferOnly) {
  EagerCamera camera(server_.port());
  ASSERT_TRUE(camera.ok());
  ASSERT_TRUE(camera.logIn());
  ASSERT_TRUE(camera.openData());
  const std::string flood(FtpServer::kMaxEarlyBytes + 1024 * 1024, 'f');
  // How much of it the kernel took before the server closed is not ours to
  // say: the loopback buffers may hold the rest.
  camera.write(flood);
  camera.closeData();
  ASSERT_TRUE(logged("before STOR, closed"));
  ASSERT_EQ(camera.ask("STOR flood.mp4\r\n"), FtpServer::kTransferAborted);
  EXPECT_EQ(folderSize(upFolder_), 0u);

  ASSERT_TRUE(camera.openData());
  const std::string file = clip(200 * 1000);
  ASSERT_EQ(camera.ask("STOR next.mp4\r\n"), k125);
  ASSERT_EQ(camera.write(file), file.size());
  camera.closeData();
  ASSERT_EQ(camera.reply(), k226);
  ASSERT_TRUE(eventually([&] { return finishedCount() == 1; }));
  EXPECT_TRUE(finishedFile(0) == file);
  EXPECT_EQ(failed_.load(), 0);
}

}  // namespace
