// Uploads through the real FTP server into an upload folder: hostile names
// stay inside it, an upload over the cap or cut off leaves no file, and a
// whole one is handed on byte for byte.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devicehost/DeviceHostFixture.h"
#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "support/LoopbackConnect.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

using testsupport::eventually;

namespace {

constexpr const char* kFolderPassword = "Folder-Pass-42";

std::string readLine(int s) {
  std::string out;
  char c;
  while (out.size() < 512) {
    pollfd fd{s, POLLIN, 0};
    if (poll(&fd, 1, 5000) <= 0 || recv(s, &c, 1, 0) != 1) return out;
    out += c;
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) return out;
  }
  return out;
}

std::string ask(int s, const std::string& command) {
  send(s, command.data(), command.size(), MSG_NOSIGNAL);
  return readLine(s);
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

using testsupport::readFile;

class FtpUploadFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    upFolder_ = root_.file("up");
    ASSERT_EQ(mkdir(upFolder_.c_str(), 0700), 0);
    folder_ = std::make_unique<FtpUploadFolder>(
        upFolder_,
        [this](int, const std::string& path) {
          std::lock_guard<std::mutex> lock(mutex_);
          finished_.push_back(path);
          return FtpStoreResult::kKept;
        },
        1024 * 1024);
    folder_->attach(server_);
    ASSERT_EQ(server_.start("127.0.0.1", 0), 0);
  }
  void TearDown() override { server_.stop(); }

  // One STOR of bytes under name on a fresh, logged-in connection; the
  // data side is closed once everything was sent.
  void store(const std::string& name, const std::string& bytes, bool quitEarly = false,
             const std::string& reply = "226 Closing data connection\r\n") {
    int control = connectTo(server_.port());
    ASSERT_EQ(readLine(control), FtpServer::kBanner);
    ask(control, "USER cam\r\n");
    ASSERT_EQ(ask(control, std::string("PASS ") + kFolderPassword + "\r\n"), "230 User logged in\r\n");
    std::string pasv = ask(control, "PASV\r\n");
    int h1, h2, h3, h4, p1, p2;
    ASSERT_EQ(std::sscanf(pasv.c_str() + pasv.find('('), "(%d,%d,%d,%d,%d,%d)", &h1, &h2, &h3, &h4, &p1, &p2), 6);
    int data = connectTo(p1 * 256 + p2);
    ASSERT_GE(data, 0);
    ASSERT_EQ(ask(control, "STOR " + name + "\r\n").substr(0, 3), "125");
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(data, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    if (quitEarly) {
      // The camera goes before its data was finished: the server cuts the
      // data side too, which the camera sees before closing its end.
      close(control);
      pollfd fd{data, POLLIN, 0};
      char byte;
      EXPECT_GT(poll(&fd, 1, 5000), 0);
      EXPECT_LE(recv(data, &byte, 1, 0), 0);
      close(data);
      return;
    }
    close(data);
    EXPECT_EQ(readLine(control), reply);
    close(control);
  }
  size_t finishedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_.size();
  }

  testsupport::TempDir root_;
  std::string upFolder_;
  FtpServer server_{[] { return std::string(kFolderPassword); }};
  std::unique_ptr<FtpUploadFolder> folder_;
  std::mutex mutex_;
  std::vector<std::string> finished_;
};

TEST_F(FtpUploadFolderTest, HostileNamesNeverLeaveTheFolder) {
  const std::vector<std::string> names = {
      "../../escape.mp4", "/tmp/absolute.mp4", "a/b/c.mp4", "..\\..\\win.mp4", "..",
      std::string("nul\0/../x.mp4", 13), "....//dots.mp4", "", "%2e%2e%2fenc.mp4",
  };
  for (const std::string& name : names) store(name, "clip:" + name);
  ASSERT_TRUE(eventually([&] { return finishedCount() == names.size(); }));
  // Only the upload folder in its parent, and only plain files in it.
  EXPECT_EQ(entries(root_.path()), std::vector<std::string>{"up"});
  std::vector<std::string> inside = entries(upFolder_);
  EXPECT_EQ(inside.size(), names.size());
  std::set<std::string> contents;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& path : finished_) {
    EXPECT_EQ(path.rfind(upFolder_ + "/", 0), 0u) << path;
    EXPECT_EQ(path.find('/', upFolder_.size() + 1), std::string::npos) << path;
    EXPECT_EQ(path.find("/.."), std::string::npos) << path;
    contents.insert(readFile(path));
  }
  for (const std::string& name : names) EXPECT_EQ(contents.count("clip:" + name), 1u) << name;
}

TEST_F(FtpUploadFolderTest, OversizedAndCutOffUploadsLeaveNothingBehind) {
  // Over the cap the camera is told so, and keeps its file.
  store("big.mp4", std::string(1024 * 1024 + 1, 'x'), false,
        "552 Requested file action aborted. Exceeded storage allocation.\r\n");
  store("gone.mp4", std::string(1000, 'y'), true);
  // A whole upload after them proves both were dealt with first.
  std::string whole(1024 * 1024, 'z');
  store("whole.mp4", whole);
  ASSERT_TRUE(eventually([&] { return finishedCount() == 1; }));
  ASSERT_TRUE(eventually([&] { return entries(upFolder_).size() == 1; }));
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_TRUE(readFile(finished_.at(0)) == whole);
}

TEST(FtpUploadFolderNames, TailsKeptOfClientNames) {
  struct Case {
    std::string given;
    std::string kept;
  } cases[] = {
      {"clip.mp4", "clip.mp4"},
      {"../../etc/passwd", "passwd"},
      {"C:\\cam\\a.avi", "a.avi"},
      {"..", "file"},
      {"", "file"},
      {".hidden", "hidden"},
      {std::string("a\0b.jpg", 7), "a_b.jpg"},
      {"we ird*name?.jpg", "we_ird_name_.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(FtpUploadFolder::safeTail(c.given), c.kept) << c.given;
  EXPECT_EQ(FtpUploadFolder::safeTail(std::string(500, 'n') + ".mp4").size(), FtpUploadFolder::kMaxNameTail);
}

}  // namespace
