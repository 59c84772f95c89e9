// The hub's FTP service as the gateway link's worker drives it, one step at a
// time on the test thread: the first free port from the first one up, the
// address told to the service once, a server that follows the link's
// address and stops outside hub mode, and curl uploads converted for the
// camera the login's user names (or deleted when it names none).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/base/FileAccess.h"
#include "devicehost/HubFtpService.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using testsupport::eventually;

constexpr int kAccount = 42;
const std::string kPassword = "ftp-fixture";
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
    h.password = [] { return kPassword; };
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
    h.converter.upload = [this](const std::string& path, int camera, int64_t start, int64_t end) {
      std::lock_guard<std::mutex> lock(mutex);
      offered.push_back({readLocalFile(path), camera, start, end});
      if (refusals > 0) {
        --refusals;
        return false;
      }
      uploadedCameras.push_back(camera);
      return true;
    };
    h.converter.reportEvent = [this](int camera, int) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(camera);
    };
    return h;
  }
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
                                   "/ --user '" + user + ":" + kPassword + "'");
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
  };
  std::vector<Offer> offered;
  int refusals = 0;
  std::unique_ptr<HubFtpService> service;
};

TEST(HubFtpServiceUser, TheUserNamesACameraOfThisAccount) {
  struct Case {
    const char* user;
    int camera;
  } cases[] = {
      {"42-11", 11},   {"42-12", 12},  {"42-13", 0},   {"41-11", 0},  {"42-", 0},      {"-11", 0},
      {"42-11-1", 0},  {"42 -11", 0},  {"42-+11", 0},  {"camera", 0}, {"", 0},         {"0042-11", 11},
      {"42-0011", 11}, {"42-11x", 0},  {"4294967338-11", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HubFtpService::cameraIdFromUser(c.user, kAccount, {11, 12}), c.camera) << c.user;
  }
}

TEST_F(HubFtpServiceTest, ServesOnTheFirstFreePortAndTellsTheServiceOnce) {
  make();
  int port = serve();
  // The first port is held by someone else: the next free one above it.
  ASSERT_GT(port, taken.port);
  EXPECT_TRUE(accepts("127.0.0.1", port));
  for (int pass = 0; pass < 3; ++pass) service->step();
  std::vector<Json::Value> sent = sentUpdates();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["hubId"].asInt(), 3);
  EXPECT_EQ(sent[0]["name"].asString(), "Hall");
  Json::Value parameters = stringToJson(sent[0]["parameters"].asString());
  EXPECT_EQ(parameters["ftpUrl"].asString(), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(parameters["siren"].asInt(), 0);
  // The record kept for this PC carries the address from now on.
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(stringToJson(stringToJson(record)["parameters"].asString())["ftpUrl"].asString(),
            "127.0.0.1:" + std::to_string(port));
}

TEST_F(HubFtpServiceTest, NothingIsToldBeforeTheHubRecordArrives) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    record.clear();
  }
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  service->step();
  EXPECT_TRUE(sentUpdates().empty());
  {
    std::lock_guard<std::mutex> lock(mutex);
    record = kHubRecord;
  }
  service->step();
  EXPECT_EQ(sentUpdates().size(), 1u);
}

TEST_F(HubFtpServiceTest, FollowsTheLinksAddressAndStopsOutsideHubMode) {
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  {
    std::lock_guard<std::mutex> lock(mutex);
    address = "127.0.0.2";
  }
  // One pass lets go of the old address and serves on the new one.
  service->step();
  int moved = serve();
  ASSERT_GT(moved, 0);
  EXPECT_TRUE(accepts("127.0.0.2", moved));
  EXPECT_FALSE(accepts("127.0.0.1", port));
  std::vector<Json::Value> sent = sentUpdates();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(stringToJson(sent[1]["parameters"].asString())["ftpUrl"].asString(),
            "127.0.0.2:" + std::to_string(moved));

  hub = false;
  service->step();
  EXPECT_EQ(service->servingPort(), -1);
  EXPECT_FALSE(accepts("127.0.0.2", moved));
  // Without a connected link there is no address to serve on either.
  hub = true;
  {
    std::lock_guard<std::mutex> lock(mutex);
    address.clear();
  }
  service->step();
  EXPECT_EQ(service->servingPort(), -1);
}

TEST_F(HubFtpServiceTest, UploadsBecomeRecordingsOfTheCameraTheUserNames) {
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  std::string file = clip();
  struct Case {
    const char* user;
    std::vector<int> uploaded;
  } cases[] = {
      {"42-11", {11}},
      {"42-12", {12}},
      {"42-99", {}},
      {"camera", {}},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      uploadedCameras.clear();
    }
    ASSERT_EQ(curlUpload(port, c.user, file), 0) << c.user;
    // Whole, the upload is either converted and uploaded or deleted; the
    // folder is empty again either way.
    bool settled = eventually([&] {
      service->step();
      std::lock_guard<std::mutex> lock(mutex);
      return uploadedCameras.size() == c.uploaded.size() && service->conversions() == 0 && filesInFolder() == 0;
    }, 30000);
    EXPECT_TRUE(settled) << c.user;
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(uploadedCameras, c.uploaded) << c.user;
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(events.empty());
}

// A recording the gateway link does not take is kept and offered again,
// the same bytes and times, until it is taken; also after a restart.
TEST_F(HubFtpServiceTest, ARecordingTheLinkRefusesIsKeptAndSentAgain) {
  refusals = 3;
  make();
  int port = serve();
  ASSERT_GT(port, 0);
  ASSERT_EQ(curlUpload(port, "42-11", clip()), 0);
  ASSERT_TRUE(eventually([&] {
    service->step();
    std::lock_guard<std::mutex> lock(mutex);
    return offered.size() == 2 && service->conversions() == 0;
  }, 30000));
  // A restart in between: what is kept is on disk.
  service.reset();
  make();
  for (int i = 0; i < 200; ++i) {
    service->step();
    std::lock_guard<std::mutex> lock(mutex);
    if (!uploadedCameras.empty()) break;
  }
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(uploadedCameras, std::vector<int>{11});
  ASSERT_EQ(offered.size(), 4u);
  EXPECT_GT(offered[0].bytes.size(), 708u);
  for (const Offer& o : offered) {
    EXPECT_EQ(o.bytes, offered[0].bytes);
    EXPECT_EQ(o.camera, 11);
    EXPECT_EQ(o.start, offered[0].start);
    EXPECT_EQ(o.end, offered[0].end);
  }
  EXPECT_EQ(filesInFolder(), 0u);
  EXPECT_TRUE(events.empty());
}

}  // namespace
