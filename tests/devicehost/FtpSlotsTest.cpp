// Who holds the FTP server's sixteen slots, on a real loopback port with
// raw clients from several loopback addresses and Python's ftplib as the
// honest camera: strangers that never log in, cameras that vanish mid-upload
// (no FIN on either connection), cameras that keep their connection with
// NOOP, one address that logs in again and again, strangers that try to
// push out an upload that is moving, and a PASV or STOR that finds no place
// for its data connection. Uploads land in a real upload folder, so a
// transfer cut short shows as a file that is not there.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "devicehost/net/SocketDelegate.h"
#include "support/Eventually.h"
#include "support/FtpControlClient.h"
#include "support/FtplibCamera.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using testsupport::eventually;
using testsupport::FtpControlClient;

namespace {

constexpr const char* kSlotPassword = "Slot-Pass-4410";
constexpr const char* kStarting = testsupport::kFtpStarting;
constexpr const char* kClosing = testsupport::kFtpKept;
constexpr const char* kNotImplemented = "502 Command not implemented\r\n";
// Every wait on the server's side is bounded so.
constexpr int kSlotWaitMs = testsupport::kEventuallyMs;

bool logsIn(FtpControlClient& client) {
  return client.line() == FtpServer::kBanner && client.ask("USER cam\r\n") == "331 Password required\r\n" &&
         client.ask(std::string("PASS ") + kSlotPassword + "\r\n") == "230 User logged in\r\n";
}

// A logged-in camera from one address with its data connection open; with
// a STOR, part of a clip is written and the rest never comes. Then it says
// nothing more, as a camera that lost its power or link.
struct SilentCamera {
  std::string source;
  bool stor = false;
  std::unique_ptr<FtpControlClient> control;
  std::unique_ptr<FtpControlClient> data;
  std::string sent;

  ::testing::AssertionResult open(int port) {
    control = std::make_unique<FtpControlClient>(port, source.c_str());
    if (!logsIn(*control)) return ::testing::AssertionFailure() << "no login from " << source;
    const int dataPort = FtpControlClient::pasvPort(control->ask("PASV\r\n"));
    if (dataPort <= 0) return ::testing::AssertionFailure() << "no PASV from " << source;
    data = std::make_unique<FtpControlClient>(dataPort, source.c_str());
    if (!data->ok()) return ::testing::AssertionFailure() << "no data connection from " << source;
    if (!stor) return ::testing::AssertionSuccess();
    if (control->ask("STOR cut.mp4\r\n") != kStarting) return ::testing::AssertionFailure() << "no 125";
    return write(64 * 1024);
  }
  ::testing::AssertionResult write(size_t size) {
    const std::string piece = testsupport::patternedBytes(size, static_cast<unsigned>(sent.size()) + 7u);
    if (!data->send(piece)) return ::testing::AssertionFailure() << "data not taken from " << source;
    sent += piece;
    return ::testing::AssertionSuccess();
  }
};

// Both connections of every camera closed by the server, within one wait.
bool allClosedByServer(std::vector<SilentCamera>& cameras) {
  std::vector<bool> closed(2 * cameras.size(), false);
  return eventually([&] {
    bool all = true;
    for (size_t i = 0; i < cameras.size(); ++i) {
      closed[2 * i] = closed[2 * i] || cameras[i].control->closedByServer(0);
      closed[2 * i + 1] = closed[2 * i + 1] || cameras[i].data->closedByServer(0);
      all = all && closed[2 * i] && closed[2 * i + 1];
    }
    return all;
  });
}

// count of them from four addresses, every other one with a STOR; with a
// control and a data connection each, as many as hold every slot unless
// told fewer.
std::vector<SilentCamera> silentCameras(size_t count = FtpServer::kMaxConnections / 2) {
  std::vector<SilentCamera> cameras(count);
  for (size_t i = 0; i < cameras.size(); ++i) {
    cameras[i].source = "127.0.0." + std::to_string(2 + i * 4 / count);
    cameras[i].stor = i % 2 == 0;
  }
  return cameras;
}

// The server with a real upload folder as its owner; each test sets the
// times it needs before start.
class FtpSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    upFolder_ = root_.file("up");
    ASSERT_EQ(mkdir(upFolder_.c_str(), 0700), 0);
    folder_ = std::make_unique<FtpUploadFolder>(upFolder_, [this](int, const std::string& path) {
      std::string bytes = testsupport::readFile(path);
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.push_back(std::move(bytes));
      return FtpStoreResult::kKept;
    });
  }
  void TearDown() override { server_.stop(); }

  void start() {
    folder_->attach(server_);
    server_.setDataErrorCallback([this](int control) {
      folder_->abandon(control);
      ++failed_;
    });
    ASSERT_EQ(server_.start("127.0.0.1", 0), 0);
  }
  std::vector<std::string> finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }
  bool honestCameraUploads(const std::string& clip, int retryMs = 0) {
    const std::string path = root_.file("clip.mp4");
    if (!testsupport::writeFile(path, clip)) return false;
    testsupport::FtplibUpload upload;
    upload.port = server_.port();
    upload.password = kSlotPassword;
    upload.file = path;
    upload.source = "127.0.0.1";
    upload.retryMs = retryMs;
    return testsupport::uploadWithFtplib(upload);
  }
  bool finishedHas(const std::string& bytes) {
    return eventually([&] {
      std::vector<std::string> files = finished();
      return std::find(files.begin(), files.end(), bytes) != files.end();
    });
  }
  // Files in the upload folder: a transfer cut short leaves none.
  size_t filesInFolder() {
    size_t count = 0;
    if (DIR* dir = opendir(upFolder_.c_str())) {
      while (dirent* e = readdir(dir)) count += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
      closedir(dir);
    }
    return count;
  }

  // Runs the server on the test's clock. The clock lives in the fixture, not
  // in a test's body: the server's thread reads it until TearDown stops it,
  // after the body has returned.
  void holdClock() {
    server_.setClock([this] { return now_.load(); });
  }

  testsupport::TempDir root_;
  std::string upFolder_;
  std::atomic<int64_t> now_{1'000'000};
  FtpServer server_{[] { return std::string(kSlotPassword); }};
  std::unique_ptr<FtpUploadFolder> folder_;
  std::atomic<int> failed_{0};
  std::mutex mutex_;
  std::vector<std::string> finished_;
};

// Cameras that vanished after PASV, half of them mid-STOR, hold every slot:
// after the idle time each goes, both connections, each cut transfer ends
// as a failed one with nothing kept, and a camera uploads with ftplib.
TEST_F(FtpSlots, SilentSessionsWithOpenDataConnectionsAreClosedAfterTheIdleTime) {
  server_.setIdleTimeout(2000);
  start();
  std::vector<SilentCamera> cameras = silentCameras();
  for (SilentCamera& camera : cameras) ASSERT_TRUE(camera.open(server_.port()));
  ASSERT_TRUE(eventually([&] { return server_.connections() == FtpServer::kMaxConnections; }));
  ASSERT_TRUE(allClosedByServer(cameras));
  EXPECT_TRUE(eventually([&] { return failed_.load() == static_cast<int>(cameras.size() / 2); }));
  EXPECT_TRUE(finished().empty());
  EXPECT_EQ(filesInFolder(), 0u);

  const std::string clip = testsupport::patternedBytes(256 * 1024);
  EXPECT_TRUE(honestCameraUploads(clip));
  EXPECT_TRUE(finishedHas(clip));
  EXPECT_EQ(failed_.load(), static_cast<int>(cameras.size() / 2));
}

// Every slot taken by logged-in cameras gone silent, long before the idle
// time, all but two of them with a transfer under way (PASV and a data
// connection, half with a STOR). A camera that comes gets the slots of the
// two without a transfer once they have been silent for the yield time, and
// of no other.
TEST_F(FtpSlots, WhenEverySlotIsTakenANewcomerTakesOnlySlotsOfSessionsWithNoTransfer) {
  holdClock();
  start();
  std::vector<SilentCamera> cameras = silentCameras(FtpServer::kMaxConnections / 2 - 1);
  for (SilentCamera& camera : cameras) ASSERT_TRUE(camera.open(server_.port()));
  std::vector<std::unique_ptr<FtpControlClient>> idle;
  for (const char* source : {"127.0.0.7", "127.0.0.8"}) {
    idle.push_back(std::make_unique<FtpControlClient>(server_.port(), source));
    ASSERT_TRUE(logsIn(*idle.back()));
  }
  ASSERT_TRUE(eventually([&] { return server_.connections() == FtpServer::kMaxConnections; }));
  now_ += FtpServer::kDefaultYieldMs + 1;

  const std::string clip = testsupport::patternedBytes(256 * 1024);
  EXPECT_TRUE(honestCameraUploads(clip, kSlotWaitMs));
  EXPECT_TRUE(finishedHas(clip));
  for (auto& client : idle) EXPECT_TRUE(client->closedByServer(kSlotWaitMs));
  for (SilentCamera& camera : cameras) {
    ASSERT_TRUE(camera.write(1024)) << camera.source;
    camera.data->closeNow();
    if (camera.stor) EXPECT_EQ(camera.control->line(kSlotWaitMs), kClosing) << camera.source;
    EXPECT_EQ(camera.control->ask("NOOP\r\n"), kNotImplemented) << camera.source;
  }
  EXPECT_TRUE(eventually([&] { return finished().size() == 1 + cameras.size() / 2 + cameras.size() % 2; }));
  EXPECT_EQ(failed_.load(), 0);
}

// Every place taken: cameras with transfers under way (PASV and a data
// connection, half with a STOR) and two logged in without one. A PASV of
// one of those two finds no place it may take while the other is within
// the yield time: 425, and its STOR after that is refused at once, never
// answered 125; its control connection stays. Past the yield time its PASV
// takes the other's place, which stays held for its data connection: a
// stranger that comes meanwhile is turned away, and the upload is kept.
TEST_F(FtpSlots, WithEveryPlaceTakenAPasvIsRefusedUntilASessionMayYieldItsPlace) {
  holdClock();
  start();
  std::vector<SilentCamera> cameras = silentCameras(FtpServer::kMaxConnections / 2 - 1);
  for (SilentCamera& camera : cameras) ASSERT_TRUE(camera.open(server_.port()));
  FtpControlClient asking(server_.port(), "127.0.0.7");
  ASSERT_TRUE(logsIn(asking));
  FtpControlClient other(server_.port(), "127.0.0.8");
  ASSERT_TRUE(logsIn(other));
  ASSERT_TRUE(eventually([&] { return server_.connections() == FtpServer::kMaxConnections; }));

  EXPECT_EQ(asking.ask("PASV\r\n"), FtpServer::kCantOpenData);
  EXPECT_EQ(asking.ask("STOR clip.mp4\r\n"), FtpServer::kCantOpenData);
  EXPECT_EQ(asking.ask("TYPE I\r\n"), "200 Type set to I\r\n");

  now_ += FtpServer::kDefaultYieldMs + 1;
  const int dataPort = FtpControlClient::pasvPort(asking.ask("PASV\r\n"));
  ASSERT_GT(dataPort, 0);
  EXPECT_TRUE(other.closedByServer(kSlotWaitMs));
  FtpControlClient stranger(server_.port(), "127.0.0.9");
  EXPECT_EQ(stranger.line(kSlotWaitMs), "");
  EXPECT_TRUE(stranger.closedByServer(0));
  FtpControlClient data(dataPort, "127.0.0.7");
  ASSERT_EQ(asking.ask("STOR clip.mp4\r\n"), kStarting);
  ASSERT_TRUE(data.send("the clip"));
  data.closeNow();
  EXPECT_EQ(asking.line(kSlotWaitMs), kClosing);
  EXPECT_TRUE(finishedHas("the clip"));
  EXPECT_EQ(failed_.load(), 0);
}

// A STOR is answered 125 only once its data connection is the server's,
// and gets its final reply within the data wait when that never comes:
// at once without a PASV, and 425 once the wait has passed on the server's
// clock when nobody connects or only another host does. The command sent
// right behind the STOR is answered after the STOR's first reply. A data
// connection that comes after the STOR starts the transfer, on the same
// session as the refusals.
TEST_F(FtpSlots, AStorGetsItsFinalReplyWithinTheDataWait) {
  struct Case {
    const char* name;
    bool pasv;
    const char* connectFrom;  // the data connection, after the STOR; none when null
    bool starts;              // 125, else 425
  } cases[] = {
      {"no PASV", false, nullptr, false},
      {"nobody connects", true, nullptr, false},
      {"only another host connects", true, "127.0.0.2", false},
      {"the camera connects after its STOR", true, "127.0.0.1", true},
  };
  testsupport::LogCapture log;
  holdClock();
  start();
  FtpControlClient camera(server_.port(), "127.0.0.1");
  ASSERT_TRUE(logsIn(camera));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int dataPort = c.pasv ? FtpControlClient::pasvPort(camera.ask("PASV\r\n")) : 0;
    if (c.pasv) ASSERT_GT(dataPort, 0);
    log.clear();
    ASSERT_TRUE(camera.send("STOR clip.mp4\r\nSYST\r\n"));
    // Its wait has begun on the server's clock before the clock moves.
    if (c.pasv) ASSERT_TRUE(eventually([&] { return !log.matching({"stor waits for its data connection"}).empty(); }));
    std::unique_ptr<FtpControlClient> data;
    if (c.connectFrom) data = std::make_unique<FtpControlClient>(dataPort, c.connectFrom);
    if (c.starts) {
      ASSERT_EQ(camera.line(kSlotWaitMs), kStarting);
      // Answered during the transfer, as a command after a 125 always was.
      EXPECT_EQ(camera.line(kSlotWaitMs), "215 UNIX \r\n");
      ASSERT_TRUE(data->send(c.name));
      data->closeNow();
      EXPECT_EQ(camera.line(kSlotWaitMs), kClosing);
    } else {
      if (data) EXPECT_TRUE(data->closedByServer(kSlotWaitMs));
      now_ += FtpServer::kDataWaitMs;
      EXPECT_EQ(camera.line(kSlotWaitMs), FtpServer::kCantOpenData);
      EXPECT_EQ(camera.line(kSlotWaitMs), "215 UNIX \r\n");
    }
  }
  EXPECT_TRUE(finishedHas("the camera connects after its STOR"));
  EXPECT_EQ(finished().size(), 1u);
  // The two that waited had begun a file; it is gone.
  EXPECT_EQ(failed_.load(), 2);
  EXPECT_EQ(filesInFolder(), 1u);
}

// Every slot taken by uploads that are moving: a stranger gets none of
// them, however often it comes, and every upload arrives whole.
TEST_F(FtpSlots, AStrangerCannotTakeTheSlotOfAMovingUpload) {
  start();
  std::vector<SilentCamera> cameras = silentCameras();
  for (SilentCamera& camera : cameras) {
    camera.stor = true;
    ASSERT_TRUE(camera.open(server_.port()));
  }
  ASSERT_TRUE(eventually([&] { return server_.connections() == FtpServer::kMaxConnections; }));
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    for (SilentCamera& camera : cameras) ASSERT_TRUE(camera.write(8 * 1024));
    FtpControlClient stranger(server_.port(), "127.0.0.9");
    EXPECT_EQ(stranger.line(kSlotWaitMs), "");
    EXPECT_TRUE(stranger.closedByServer(0));
  }
  for (SilentCamera& camera : cameras) {
    camera.data->closeNow();
    EXPECT_EQ(camera.control->line(kSlotWaitMs), kClosing) << camera.source;
  }
  ASSERT_TRUE(eventually([&] { return finished().size() == cameras.size(); }));
  std::vector<std::string> sent;
  for (SilentCamera& camera : cameras) sent.push_back(camera.sent);
  std::vector<std::string> got = finished();
  std::sort(sent.begin(), sent.end());
  std::sort(got.begin(), got.end());
  EXPECT_TRUE(got == sent);
  EXPECT_EQ(failed_.load(), 0);
}

// A camera that restarts comes back from the same address while its old
// session lingers: beyond the address's share of logged-in sessions, its
// own silent longest goes at the new login; other addresses are not
// touched.
TEST_F(FtpSlots, OneAddressKeepsOnlyItsShareOfLoggedInSessions) {
  start();
  std::vector<std::unique_ptr<FtpControlClient>> same;
  for (size_t i = 0; i < FtpServer::kMaxSessionsPerAddress; ++i) {
    same.push_back(std::make_unique<FtpControlClient>(server_.port(), "127.0.0.6"));
    ASSERT_TRUE(logsIn(*same.back())) << i;
  }
  FtpControlClient other(server_.port(), "127.0.0.7");
  ASSERT_TRUE(logsIn(other));
  // The first speaks again: the second is now the silent longest.
  ASSERT_EQ(same[0]->ask("NOOP\r\n"), kNotImplemented);
  same.push_back(std::make_unique<FtpControlClient>(server_.port(), "127.0.0.6"));
  ASSERT_TRUE(logsIn(*same.back()));
  EXPECT_TRUE(same[1]->closedByServer(kSlotWaitMs));
  for (size_t i = 0; i < same.size(); ++i) {
    if (i != 1) EXPECT_EQ(same[i]->ask("SYST\r\n"), "215 UNIX \r\n") << i;
  }
  EXPECT_EQ(other.ask("SYST\r\n"), "215 UNIX \r\n");
}

// A recorder uploads each of its sixteen channels on a session of its own
// from one address, all at once: every upload arrives whole, and a
// seventeenth login from there is turned away without cutting any of them.
TEST_F(FtpSlots, ARecordersSixteenChannelsUploadAtOnceAndASeventeenthLoginIsRefused) {
  start();
  std::vector<SilentCamera> channels(FtpServer::kMaxSessionsPerAddress);
  for (SilentCamera& channel : channels) {
    channel.source = "127.0.0.6";
    channel.stor = true;
    ASSERT_TRUE(channel.open(server_.port()));
  }
  FtpControlClient extra(server_.port(), "127.0.0.6");
  ASSERT_EQ(extra.line(), FtpServer::kBanner);
  ASSERT_EQ(extra.ask("USER cam\r\n"), "331 Password required\r\n");
  EXPECT_EQ(extra.ask(std::string("PASS ") + kSlotPassword + "\r\n"), FtpServer::kTooManySessions);
  EXPECT_TRUE(extra.closedByServer(kSlotWaitMs));
  for (SilentCamera& channel : channels) {
    ASSERT_TRUE(channel.write(64 * 1024));
    channel.data->closeNow();
    EXPECT_EQ(channel.control->line(kSlotWaitMs), kClosing);
  }
  ASSERT_TRUE(eventually([&] { return finished().size() == channels.size(); }));
  std::vector<std::string> sent;
  for (SilentCamera& channel : channels) sent.push_back(channel.sent);
  std::vector<std::string> got = finished();
  std::sort(sent.begin(), sent.end());
  std::sort(got.begin(), got.end());
  EXPECT_TRUE(got == sent);
  EXPECT_EQ(failed_.load(), 0);
}

// The same recorder opening all sixteen connections at once, before any of
// them has logged in: none is turned away before its banner, and each logs
// in and uploads on its first try.
TEST_F(FtpSlots, ARecordersSixteenConnectionsOpenedAtOnceAreAllServed) {
  start();
  std::vector<std::unique_ptr<FtpControlClient>> channels;
  for (size_t i = 0; i < FtpServer::kMaxSessionsPerAddress; ++i) {
    channels.push_back(std::make_unique<FtpControlClient>(server_.port(), "127.0.0.7"));
    ASSERT_TRUE(channels.back()->ok());
  }
  for (size_t i = 0; i < channels.size(); ++i) ASSERT_TRUE(logsIn(*channels[i])) << "channel " << i;
  std::vector<std::string> sent;
  for (size_t i = 0; i < channels.size(); ++i) {
    FtpControlClient& control = *channels[i];
    const int dataPort = FtpControlClient::pasvPort(control.ask("PASV\r\n"));
    ASSERT_GT(dataPort, 0) << "channel " << i;
    FtpControlClient data(dataPort, "127.0.0.7");
    ASSERT_EQ(control.ask("STOR ch.mp4\r\n"), kStarting) << "channel " << i;
    sent.push_back("channel " + std::to_string(i));
    ASSERT_TRUE(data.send(sent.back()));
    data.closeNow();
    EXPECT_EQ(control.line(kSlotWaitMs), kClosing) << "channel " << i;
  }
  ASSERT_TRUE(eventually([&] { return finished().size() == sent.size(); }));
  std::vector<std::string> got = finished();
  std::sort(sent.begin(), sent.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, sent);
}

// A camera that logs in once and uploads minutes apart on the same control
// connection, without a NOOP: 90 s and 240 s of silence keep its session
// (on a clock moved by hand; a stranger that connected before each move and
// is closed past its login time shows that a sweep saw the new time), and
// only past the idle time does it go.
TEST_F(FtpSlots, ACameraKeepsOneControlConnectionThroughMinutesOfSilence) {
  holdClock();
  start();
  FtpControlClient camera(server_.port(), "127.0.0.1");
  ASSERT_TRUE(logsIn(camera));
  auto upload = [&](const std::string& bytes) -> std::string {
    const int dataPort = FtpControlClient::pasvPort(camera.ask("PASV\r\n"));
    if (dataPort <= 0) return "no PASV";
    FtpControlClient data(dataPort, "127.0.0.1");
    if (camera.ask("STOR alarm.mp4\r\n") != kStarting || !data.send(bytes)) return "no transfer";
    data.closeNow();
    return camera.line(kSlotWaitMs);
  };
  ASSERT_EQ(upload("first clip"), kClosing);
  for (int64_t gap : {int64_t{90'000}, int64_t{240'000}}) {
    SCOPED_TRACE(gap);
    FtpControlClient stranger(server_.port(), "127.0.0.9");
    ASSERT_EQ(stranger.line(), FtpServer::kBanner);
    now_ += gap;
    ASSERT_TRUE(stranger.closedByServer(kSlotWaitMs));
    EXPECT_EQ(upload("clip after " + std::to_string(gap)), kClosing);
  }
  EXPECT_TRUE(finishedHas("clip after 240000"));

  FtpControlClient stranger(server_.port(), "127.0.0.9");
  ASSERT_EQ(stranger.line(), FtpServer::kBanner);
  now_ += FtpServer::kDefaultIdleMs + 1;
  EXPECT_TRUE(stranger.closedByServer(kSlotWaitMs));
  EXPECT_TRUE(camera.closedByServer(kSlotWaitMs));
}

// A churn of silent strangers from many addresses, with the slots of
// logged-in cameras taken as well: a camera that has sent USER is never the
// one to go while a stranger that said nothing is there, by the guests'
// share or for a slot, and finishes its login and upload.
TEST_F(FtpSlots, ACameraHalfWayThroughItsLoginOutlastsAChurnOfSilentStrangers) {
  holdClock();
  server_.setLoginTimeout(600'000);
  start();
  std::vector<std::unique_ptr<FtpControlClient>> loggedIn;
  for (int i = 0; i < 8; ++i) {
    loggedIn.push_back(std::make_unique<FtpControlClient>(server_.port(), ("127.0.0." + std::to_string(2 + i / 2)).c_str()));
    ASSERT_TRUE(logsIn(*loggedIn.back())) << i;
  }
  FtpControlClient camera(server_.port(), "127.0.0.1");
  ASSERT_EQ(camera.line(), FtpServer::kBanner);
  ASSERT_EQ(camera.ask("USER cam\r\n"), "331 Password required\r\n");
  std::vector<std::unique_ptr<FtpControlClient>> strangers;
  for (int i = 0; i < 3 * static_cast<int>(FtpServer::kMaxGuests); ++i) {
    // Everyone before it has had its grace time to log in.
    now_ += FtpServer::kGuestGraceMs;
    strangers.push_back(std::make_unique<FtpControlClient>(server_.port(), ("127.0.0." + std::to_string(10 + i)).c_str()));
    // Each one is in (and an older one out) before the next comes.
    ASSERT_EQ(strangers.back()->line(), FtpServer::kBanner) << "stranger " << i;
  }
  ASSERT_EQ(camera.ask(std::string("PASS ") + kSlotPassword + "\r\n"), "230 User logged in\r\n");
  const int dataPort = FtpControlClient::pasvPort(camera.ask("PASV\r\n"));
  ASSERT_GT(dataPort, 0);
  FtpControlClient data(dataPort, "127.0.0.1");
  ASSERT_EQ(camera.ask("STOR alarm.jpg\r\n"), kStarting);
  ASSERT_TRUE(data.send("picture"));
  data.closeNow();
  EXPECT_EQ(camera.line(kSlotWaitMs), kClosing);
  EXPECT_TRUE(finishedHas("picture"));
}

// A camera that has connected and not yet said a word is within its grace:
// a burst of newcomers that finds every strangers' place so is refused, and
// the camera logs in; once the places are past their grace newcomers come
// in again.
TEST_F(FtpSlots, ANewcomerCannotPushOutACameraWithinItsGrace) {
  holdClock();
  start();
  FtpControlClient camera(server_.port(), "127.0.0.1");
  ASSERT_EQ(camera.line(), FtpServer::kBanner);
  std::vector<std::unique_ptr<FtpControlClient>> strangers;
  for (int i = 0; i < 4 * static_cast<int>(FtpServer::kMaxGuests); ++i) {
    strangers.push_back(std::make_unique<FtpControlClient>(server_.port(), ("127.0.0." + std::to_string(10 + i)).c_str()));
    // One turned away is closed at once: the wait is only a bound.
    const bool in = strangers.back()->line(kSlotWaitMs) == FtpServer::kBanner;
    EXPECT_EQ(in, i + 1 < static_cast<int>(FtpServer::kMaxGuests)) << "stranger " << i;
  }
  EXPECT_EQ(camera.ask("USER cam\r\n"), "331 Password required\r\n");
  EXPECT_EQ(camera.ask(std::string("PASS ") + kSlotPassword + "\r\n"), "230 User logged in\r\n");
  now_ += FtpServer::kGuestGraceMs;
  FtpControlClient later(server_.port(), "127.0.0.99");
  EXPECT_EQ(later.line(), FtpServer::kBanner);
}

// Silent LAN hosts cannot hold every slot: connections that say nothing
// are closed after the login or idle time, and a camera uploads with ftplib
// after.
TEST_F(FtpSlots, SilentConnectionsAreClosedAndFreeTheirSlots) {
  server_.setIdleTimeout(3000);
  server_.setLoginTimeout(3000);
  start();
  // One logged in first, then silent as well, and then every slot taken.
  std::vector<std::unique_ptr<FtpControlClient>> silent;
  silent.push_back(std::make_unique<FtpControlClient>(server_.port()));
  ASSERT_TRUE(logsIn(*silent[0]));
  while (silent.size() < FtpServer::kMaxConnections) {
    silent.push_back(std::make_unique<FtpControlClient>(server_.port()));
    ASSERT_TRUE(silent.back()->ok());
  }
  for (auto& client : silent) EXPECT_TRUE(client->closedByServer(kSlotWaitMs));
  const std::string clip = testsupport::patternedBytes(256 * 1024);
  EXPECT_TRUE(honestCameraUploads(clip));
  EXPECT_TRUE(finishedHas(clip));
}

// Strangers on the LAN, from eight addresses, take every free slot and say
// SYST now and then; eight cameras are logged in. A camera still gets its
// data connection, a ninth one uploads with ftplib, and the strangers are
// gone after the login time, however much they send.
TEST_F(FtpSlots, StrangersNeitherHoldTheSlotsNorKeepCamerasOut) {
  server_.setLoginTimeout(2000);
  start();
  std::vector<std::unique_ptr<FtpControlClient>> cameras;
  for (int i = 0; i < 8; ++i) {
    const std::string source = "127.0.0." + std::to_string(20 + i / 2);
    cameras.push_back(std::make_unique<FtpControlClient>(server_.port(), source.c_str()));
    ASSERT_TRUE(logsIn(*cameras.back())) << "camera " << i;
  }
  std::vector<std::unique_ptr<FtpControlClient>> strangers;
  for (int i = 0; i < 24; ++i) {
    const std::string source = "127.0.0." + std::to_string(2 + i % 8);
    strangers.push_back(std::make_unique<FtpControlClient>(server_.port(), source.c_str()));
  }
  auto trickle = [&] {
    for (auto& stranger : strangers) ::send(stranger->fd(), "SYST\r\n", 6, MSG_NOSIGNAL);
  };
  trickle();

  // A logged-in camera's data connection finds a slot.
  FtpControlClient& first = *cameras.front();
  const int dataPort = FtpControlClient::pasvPort(first.ask("PASV\r\n"));
  ASSERT_GT(dataPort, 0);
  trickle();
  FtpControlClient data(dataPort, "127.0.0.20");
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(first.ask("STOR a.jpg\r\n"), kStarting);
  EXPECT_TRUE(data.send("picture"));
  data.closeNow();
  EXPECT_EQ(first.line(), kClosing);
  EXPECT_TRUE(finishedHas("picture"));

  // A camera that was not yet connected uploads with ftplib, trying again
  // as cameras do while it is turned away before the banner: the strangers
  // are within their grace until the login time ends them.
  trickle();
  const std::string clip = testsupport::patternedBytes(256 * 1024);
  EXPECT_TRUE(honestCameraUploads(clip, kSlotWaitMs));
  EXPECT_TRUE(finishedHas(clip));

  // Sending keeps no stranger past the login time.
  int round = 0;
  EXPECT_TRUE(eventually([&] {
    if (++round % 20 == 0) trickle();
    bool allGone = true;
    for (auto& stranger : strangers) allGone = stranger->closedByServer(0) && allGone;
    return allGone;
  }));
  // The cameras that logged in are still there.
  for (auto& camera : cameras) EXPECT_EQ(camera->ask("TYPE I\r\n"), "200 Type set to I\r\n");
}

// Any command of a logged-in camera keeps its connection, whatever the
// reply: a NOOP keep-alive as much as a TYPE. A connection that logged in
// after them and says nothing is closed; had the commands not counted, each
// of them would have gone no later than it (the same sweep closes all).
TEST_F(FtpSlots, EveryCommandOfALoggedInCameraKeepsItsConnection) {
  server_.setIdleTimeout(1000);
  start();
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {
      {"NOOP\r\n", kNotImplemented},
      {"SYST\r\n", "215 UNIX \r\n"},
      {"PWD\r\n", "257 \"/\" is the current directory\r\n"},
      {"LIST\r\n", kNotImplemented},
      {"TYPE I\r\n", "200 Type set to I\r\n"},
      {"CWD alarms\r\n", "250 CWD command sucessful\r\n"},
  };
  // One address each, as cameras are: no address goes over its share.
  std::vector<std::unique_ptr<FtpControlClient>> kept;
  for (const Case& c : cases) {
    const std::string source = "127.0.0." + std::to_string(40 + kept.size());
    kept.push_back(std::make_unique<FtpControlClient>(server_.port(), source.c_str()));
    ASSERT_TRUE(logsIn(*kept.back())) << c.command;
  }
  FtpControlClient silent(server_.port(), "127.0.0.39");
  ASSERT_TRUE(logsIn(silent));
  int round = 0;
  ASSERT_TRUE(eventually([&] {
    // About four times per idle time.
    if (++round % 50 == 0) {
      for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->ask(cases[i].command), cases[i].reply);
    }
    return silent.closedByServer(0);
  }));
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->ask(cases[i].command), cases[i].reply);
}

// The same with ftplib: a camera that keeps its connection with NOOP
// (which this server answers with 502) outlives a silent one that logged in
// after it, and then uploads on that connection.
TEST_F(FtpSlots, AnFtplibNoopKeepAliveKeepsTheConnectionForAnUpload) {
  server_.setIdleTimeout(1000);
  start();
  const std::string clip = testsupport::patternedBytes(128 * 1024);
  const std::string clipPath = root_.file("clip.mp4");
  const std::string script = root_.file("keepalive.py");
  ASSERT_TRUE(testsupport::writeFile(clipPath, clip));
  ASSERT_TRUE(testsupport::writeFile(script,
                                     "import ftplib, select, sys, time\n"
                                     "port, password, path, idle_ms = int(sys.argv[1]), sys.argv[2], sys.argv[3], "
                                     "int(sys.argv[4])\n"
                                     "keep = ftplib.FTP()\n"
                                     "keep.connect('127.0.0.1', port, timeout=30)\n"
                                     "keep.login('cam', password)\n"
                                     "silent = ftplib.FTP(source_address=('127.0.0.2', 0))\n"
                                     "silent.connect('127.0.0.1', port, timeout=30)\n"
                                     "silent.login('cam', password)\n"
                                     "deadline = time.monotonic() + 60\n"
                                     "while True:\n"
                                     "    try:\n"
                                     "        keep.sendcmd('NOOP')\n"
                                     "    except ftplib.error_perm as e:\n"
                                     "        if not str(e).startswith('502'):\n"
                                     "            sys.exit(2)\n"
                                     "    ready = select.select([silent.sock], [], [], idle_ms / 4000)[0]\n"
                                     "    if ready:\n"
                                     "        try:\n"
                                     "            if silent.sock.recv(1) == b'':\n"
                                     "                break\n"
                                     "        except ConnectionError:\n"
                                     "            break\n"
                                     "    if time.monotonic() > deadline:\n"
                                     "        sys.exit(3)\n"
                                     "with open(path, 'rb') as clip:\n"
                                     "    keep.storbinary('STOR alarm.mp4', clip)\n"
                                     "keep.quit()\n"));
  EXPECT_EQ(testsupport::runCommand("timeout 90 " + testsupport::python3() + " " + script + " " +
                                    std::to_string(server_.port()) + " " + kSlotPassword + " " + clipPath + " 1000"),
            0);
  EXPECT_TRUE(finishedHas(clip));
}

}  // namespace
