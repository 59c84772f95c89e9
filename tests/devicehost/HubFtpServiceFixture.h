// The hub's FTP service as the gateway link's worker drives it, one step at a
// time on the test thread, with the link's answers, the clock and the disk
// told by the test: the fixture its suites share.
#pragma once
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/base/FileAccess.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "devicehost/ftp/HubFtpService.h"
#include "devicehost/ftp/UnsentDrain.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/NoFreeDescriptors.h"
#include "support/TempDir.h"

namespace {

using testsupport::eventually;

constexpr int kAccount = 42;
const std::string kServicePassword = "ftp-fixture";
const std::string kHubRecord =
    R"({"id":3,"account_id":42,"type":1,"name":"Hall","parameters":"{\"siren\":0}","addr_id":0})";

// A listening socket on a kernel-chosen loopback port, held to make that
// port taken.
struct TakenPort {
  int fd = -1;
  int port = 0;
  explicit TakenPort(const char* address = "127.0.0.1") {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    socklen_t length = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 1) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
      port = ntohs(a.sin_port);
    }
  }
  ~TakenPort() { close(fd); }
};

bool accepts(const char* address, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &a.sin_addr);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return connected;
}

class HubFtpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = dir.file("uploads");
    ASSERT_GT(taken.port, 0);
  }
  void TearDown() override { service.reset(); }

  HubFtpService::Hooks hooks() {
    HubFtpService::Hooks h;
    h.isHub = [this] { return hub.load(); };
    h.localAddress = [this] {
      std::lock_guard<std::mutex> lock(mutex);
      return address;
    };
    h.password = [] { return kServicePassword; };
    h.hubRecord = [this] {
      std::lock_guard<std::mutex> lock(mutex);
      return record;
    };
    h.keepHubRecord = [this](const std::string& r) {
      std::lock_guard<std::mutex> lock(mutex);
      record = r;
    };
    h.sendHubUpdate = [this](const std::string& body) {
      std::lock_guard<std::mutex> lock(mutex);
      updates.push_back(stringToJson(body));
      return true;
    };
    h.cameraOfUser = [](const std::string& user) { return HubFtpService::cameraIdFromUser(user, kAccount, {11, 12}); };
    h.converter.headerKey = [] { return std::string("server-key-16byt"); };
    h.converter.bodyKey = [] { return std::string("camera-key-16byt"); };
    h.accountId = [this] { return account.load(); };
    h.nowMs = [this] { return nowMs(); };
    if (spoolShare.load() > 0) h.room.spoolShareBytes = [this] { return spoolShare.load(); };
    if (freeSpace.load() >= 0) h.room.freeBytes = [this] { return freeSpace.load(); };
    if (diskSize.load() >= 0) h.room.diskBytes = [this] { return diskSize.load(); };
    h.converter.upload = [this](const std::string& path, int camera, int64_t start, int64_t end) {
      std::lock_guard<std::mutex> lock(mutex);
      // A kept recording is offered from the account's spool; a new one
      // from its conversion, beside the uploads.
      const bool old = path.find("-unsent/") != std::string::npos;
      offered.push_back({readLocalFile(path), camera, start, end, nowMs(), old});
      if (linkDown || tryLater > 0) {
        tryLater = std::max(0, tryLater - 1);
        return FileUploadReply::kTryLater;
      }
      if (camera == refusedCamera || (old && camera == refusedOldOf)) return FileUploadReply::kRefused;
      uploadedCameras.push_back(camera);
      return FileUploadReply::kTaken;
    };
    h.converter.reportEvent = [this](int camera, int) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(camera);
    };
    return h;
  }
  int64_t nowMs() const { return static_cast<int64_t>(time(nullptr)) * 1000 + clockAheadMs.load(); }
  void make() { service = std::make_unique<HubFtpService>(folder, hooks(), taken.port); }
  // Steps until the service serves, at most a few passes.
  int serve() {
    for (int pass = 0; pass < 20 && service->servingPort() < 0; ++pass) service->step();
    return service->servingPort();
  }
  std::vector<Json::Value> sentUpdates() {
    std::lock_guard<std::mutex> lock(mutex);
    return updates;
  }
  std::string clip() {
    std::string path = dir.file("alarm.mp4");
    EXPECT_EQ(testsupport::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 2 "
                                      "-c:v libx264 -preset ultrafast -g 10 '" + path + "'"),
              0);
    return path;
  }
  int curlUpload(int port, const std::string& user, const std::string& file) {
    return testsupport::runCommand("timeout 60 curl -s -S -T '" + file + "' ftp://127.0.0.1:" + std::to_string(port) +
                                   "/ --user '" + user + ":" + kServicePassword + "'");
  }
  // The server's last reply code to a curl upload (226 when it kept it).
  int curlReply(int port, const std::string& user, const std::string& file) {
    const std::string codeFile = dir.file("reply-code");
    testsupport::runCommand("timeout 60 curl -s -w '%{response_code}' -T '" + file + "' ftp://127.0.0.1:" +
                            std::to_string(port) + "/ --user '" + user + ":" + kServicePassword + "' > '" + codeFile + "'");
    return std::atoi(readLocalFile(codeFile).c_str());
  }
  // Steps the service until done() holds (under the mutex), at most limitMs.
  bool stepUntil(const std::function<bool()>& done, int limitMs = 30000) {
    return eventually([&] {
      service->step();
      std::lock_guard<std::mutex> lock(mutex);
      return done();
    }, limitMs);
  }
  // The names in a folder that start with prefix.
  static std::vector<std::string> named(const std::string& in, const std::string& prefix) {
    std::vector<std::string> names;
    for (const FolderEntry& e : scanFolder(in, 0, true).entries) {
      if (e.fileName.rfind(prefix, 0) == 0) names.push_back(e.fileName);
    }
    return names;
  }
  // A file of that many bytes (holes: no disk is taken) at path, its
  // folders made.
  static bool placeFile(const std::string& path, int64_t bytes) {
    if (!makeFolders(path.substr(0, path.rfind('/')))) return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool sized = ftruncate(fd, bytes) == 0;
    close(fd);
    return sized;
  }
  // count recordings of camera of that many bytes each, set aside now
  // (on the service's clock) after the service refused them one by one,
  // in the spool of the next service made.
  bool setAsideOf(int camera, int64_t bytes, int count = 1) {
    UploadSpool spool(folder + "-unsent/" + std::to_string(kAccount), UploadSpool::kDefaultLimitBytes,
                      UploadSpool::Overflow::kKeepAll);
    for (int n = 0; n < count; ++n) {
      CloudSegment s;
      s.cameraId = camera;
      s.objectName = "refused-" + std::to_string(n) + ".fm";
      s.startTime = s.createdTime = 1'700'000'000 + 60 * n;
      s.bytes.assign(static_cast<size_t>(bytes), 'r');
      std::string key;
      if (!spool.push(s) || !spool.front(&s, &key, UploadSpool::Bytes::kLeave)) return false;
      spool.setAside(key, nowMs());
    }
    return true;
  }
  // The recordings kept in a spool, waiting and set aside, and their bytes.
  static size_t keptRecordings(const std::string& unsent) {
    size_t n = 0;
    for (const std::string& in : {unsent, unsent + "/aside"}) {
      for (const FolderEntry& e : scanFolder(in, 0, true).entries) n += e.fileName.find(".fm") != std::string::npos;
    }
    return n;
  }
  static int64_t keptBytes(const std::string& unsent) {
    return scanFolder(unsent, 0, true).totalSize + scanFolder(unsent + "/aside", 0, true).totalSize;
  }
  size_t filesInFolder() {
    size_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  }

  testsupport::TempDir dir;
  std::string folder;
  TakenPort taken;
  std::atomic<bool> hub{true};
  std::mutex mutex;
  std::string address = "127.0.0.1";
  std::string record = kHubRecord;
  std::vector<Json::Value> updates;
  std::vector<int> uploadedCameras;
  std::vector<int> events;
  // What the link was offered, and how many offers it refuses first.
  struct Offer {
    std::string bytes;
    int camera;
    int64_t start, end;
    int64_t atMs;  // on the service's clock
    bool old;      // kept, waiting or set aside; not a conversion's new one
  };
  std::vector<Offer> offered;
  // How the link answers: not at all while down, "try later" to the first
  // tryLater offers, "no" to any offer of refusedCamera, and "no" to the
  // kept recordings of refusedOldOf, one by one, while it takes that
  // camera's new ones (as a service refuses what is past an account's plan).
  bool linkDown = false;
  int tryLater = 0;
  int refusedCamera = 0;
  int refusedOldOf = 0;
  std::atomic<int> account{kAccount};
  // Above 0: the most bytes waiting recordings may hold (set before make()).
  // The service's clock runs this far ahead of the wall clock.
  std::atomic<int64_t> clockAheadMs{0};
  std::atomic<int64_t> spoolShare{0};
  // 0 or more: the bytes free on the disk and its size, as the service is
  // told (set before make(); read at each STOR).
  std::atomic<int64_t> freeSpace{-1};
  std::atomic<int64_t> diskSize{-1};
  std::unique_ptr<HubFtpService> service;
};

}  // namespace
