// The hub's room for uploads against a real disk: a file system of a fixed
// size (a tmpfs in a mount namespace of its own, made for one child run of
// this program and gone with it), the real free-disk rule, no room hook,
// and a network video recorder (Python's ftplib) whose channels upload
// together. Each case counts what the hub turned away as well as what it
// let in: every upload answered 226 is kept and becomes a recording, only
// what the disk cannot take is answered 452, and nothing turned away is
// left on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "devicehost/ftp/HubFtpService.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "gateway/GatewayPeer.h"
#include "support/LogCapture.h"
#include "support/QuickLink.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace {

using testsupport::eventually;

constexpr int kAccount = 42;
// The camera of the recordings an earlier outage left waiting, none of the
// channels'.
constexpr int kEarlierCamera = 64;
// The camera of the two oldest of those, when the service refuses them
// for good (taken off the account).
constexpr int kRefusedCamera = 63;
const std::string kPassword = "disk-fixture";
constexpr const char* kCaseVar = "ORVENDALE_HUB_DISK_CASE";
constexpr const char* kDirVar = "ORVENDALE_HUB_DISK_DIR";
constexpr const char* kClipsVar = "ORVENDALE_HUB_DISK_CLIPS";
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kGiB = 1024 * kMiB;
// A child's whole run, 16 clips of 60 MB through the sanitizers included.
constexpr int kChildLimitMs = 9 * 60 * 1000;
// Settling after the uploads: conversions of 16 clips of 60 MB.
constexpr int kSettleMs = 5 * 60 * 1000;

// How the channels upload.
enum class Road {
  // All at once (channels 0: one after another, the service unreachable,
  // until a 452).
  kTogether,
  // One clip answered 226, then another program fills the disk to short of
  // the desktop's share before the hub converts it, and frees it again.
  kFilledAfter,
  // The service unreachable with recordings already waiting: all at once.
  kServiceAway,
  // One clip larger than the disk can take: cut off part-way.
  kCutOff,
  // The service back after an outage, taking every recording, with many
  // still waiting: the channels at once, each at the pace given.
  kServiceTaking,
  // The service unreachable with recordings waiting, some of which are
  // then deleted by hand: clips one after another, until a 452.
  kDeletedByHand,
  // The service unreachable with recordings waiting just short of their
  // share: one camera's clip is cut off, then tried again; then the
  // service is back and takes it.
  kCutOffThenAgain,
  // The service silent from the start, recordings waiting: no answer to
  // any offer until the channels are done; then it takes every one.
  kServiceSilent,
  // Through the program's own link to the stand-in gateway, which says
  // "yes" to the first offer of what waits at once and then reads none of
  // it for a while: the channels upload at once meanwhile.
  kFirstOfferSlow,
  // Recordings waiting past their share, the two oldest of which the
  // service refuses for good: it takes the others, then the channels.
  kTwoRefusedForGood,
  // The same with the forty oldest refused, a camera uploading meanwhile.
  kFortyRefusedForGood,
  // The service refuses every recording of channel 1 for good and takes
  // channel 2's; both upload, one clip after another, side by side.
  kOneCameraRefused,
  // The same over three starts of the hub on one disk.
  kRefusedAcrossStarts,
};

struct DiskCase {
  const char* name;
  // Of the recordings waiting at the start, the oldest ones the service
  // refuses for good (kTwoRefusedForGood, kFortyRefusedForGood); of the
  // channels' uploads, how many each sends one after another
  // (kFortyRefusedForGood, kOneCameraRefused).
  int64_t disk;      // a file system of this size; 0: the test's own, its free space told by a hook
  int64_t toldFree;  // with disk 0
  int firstClipMB;   // a clip of about this size kept and sent first; 0: a fresh start
  int channels;      // uploading together; 0: one after another, the service unreachable, until a 452
  int clipMB;        // each one's clip, about
  int minKept;       // of the channels, answered 226
  int maxKept;
  bool askAgain;     // one more STOR of a kept camera while their uploads wait to be converted
  Road road = Road::kTogether;
  int waiting = 0;  // recordings waiting for the service at the start
  // 0: one recorder from 127.0.0.1. Otherwise that many recorders at once,
  // from 127.0.0.1 up, the channels dealt out among them, and every channel
  // is answered (226 or a refusal it can retry) soon after its last byte.
  int addresses = 0;
  int64_t waitingBytes = kMiB;  // each
  int64_t pace = 0;             // bytes a second each channel sends; 0: as fast as it can
  int deletedByHand = 0;        // of the recordings waiting, the newest deleted by hand once the hub runs
  int refusedWaiting = 0;       // of the recordings waiting, the oldest refused for good
  int clips = 0;                // of each channel, one after another
};

// 64 MiB: 6 clips of 6 MB and their recordings need 72 MB, the disk keeps
// 3.4 MB of its 67 MB free, so one is turned away and five fit. 32 MiB: two
// whole uploads of 6 MB wait for 12 MB of recordings; 7.9 MB are left
// beside that, short of a third camera's clip and its recording.
const DiskCase kCases[] = {
    {"400 MiB free, fresh start, 16 clips of 2 MB at once", 400 * kMiB, 0, 0, 16, 2, 16, 16, false},
    {"1 GiB free, after a 60 MB clip, 16 clips of 2 MB at once", kGiB, 0, 60, 16, 2, 16, 16, false},
    {"64 MiB disk, 6 clips of 6 MB at once", 64 * kMiB, 0, 0, 6, 6, 4, 5, false},
    {"32 MiB disk, 2 clips of 6 MB, then a third while they wait", 32 * kMiB, 0, 0, 2, 6, 2, 2, true},
    {"10 GiB free (told), after a 60 MB clip, 16 clips of 60 MB at once", 0, 10 * kGiB, 60, 16, 60, 16, 16, false},
    {"the service unreachable, 64 MiB disk, clips of 2 MB one after another", 64 * kMiB, 0, 0, 0, 2, 1, 64, false},
    {"64 MiB disk, a 6 MB clip answered 226, then another program leaves 1.3 MB free", 64 * kMiB, 0, 0, 1, 6, 1, 1,
     false, Road::kFilledAfter},
    {"the service away, 256 MiB disk with 40 MB waiting, 16 clips of 6 MB at once", 256 * kMiB, 0, 0, 16, 6, 1, 16,
     false, Road::kServiceAway, 40},
    {"32 MiB disk, a 60 MB clip cut off part-way", 32 * kMiB, 0, 0, 1, 60, 0, 0, false, Road::kCutOff},
    // Twice the server's connection limit in control and data connections
    // and more: those past it are refused at once, and at least a
    // recorder's worth of the first uploads is kept.
    {"many cameras from several addresses, past the connection limit", 2 * kGiB, 0, 0, 50, 6, 16, 50, false,
     Road::kTogether, 0, 4},
    // What waits drains while the service takes it: the channels are let
    // in by the disk's room alone (16 clips and their recordings need 1 GB,
    // the share of what waits would be 0.27 GB).
    {.name = "the service back and taking, 1 GiB disk with 1,000 recordings (2.1 MB) waiting, 16 clips of 30 MB at "
             "1 MB/s each",
     .disk = kGiB, .channels = 16, .clipMB = 30, .minKept = 16, .maxKept = 16, .road = Road::kServiceTaking,
     .waiting = 1000, .waitingBytes = 2100, .pace = 1000 * 1000},
    // 18 MiB counted but 8 MiB on the disk: a clip of 2 MB after another
    // fits until the 8 MiB and what was added reach the quarter of the
    // disk.
    {.name = "the service unreachable, 64 MiB disk with 18 MiB waiting, 10 MiB of it deleted by hand, clips of 2 MB "
             "one after another",
     .disk = 64 * kMiB, .channels = 0, .clipMB = 2, .minKept = 1, .maxKept = 64, .road = Road::kDeletedByHand,
     .waiting = 18, .deletedByHand = 10},
    // 62 MiB waiting leave 2 MB of their share of 67 MB: a 6 MB clip is cut
    // off at about 2 MB.
    {.name = "the service unreachable, 256 MiB disk with 62 MiB waiting, a 6 MB clip cut off, then tried again",
     .disk = 256 * kMiB, .channels = 1, .clipMB = 6, .minKept = 0, .maxKept = 0, .road = Road::kCutOffThenAgain,
     .waiting = 62},
    // No answer yet is no "yes": the share of what waits holds as if the
    // service refused (40 MB waiting leave room for about 4 of the clips).
    {.name = "the service silent since the start, 256 MiB disk with 40 MB waiting, 16 clips of 6 MB at once",
     .disk = 256 * kMiB, .channels = 16, .clipMB = 6, .minKept = 1, .maxKept = 16, .road = Road::kServiceSilent,
     .waiting = 40},
    // The service's "yes" to the announcement is its word that it takes
    // recordings: the share of what waits (0.27 GB) does not hold the
    // channels back while the first file is still on its way.
    {.name = "the service taking, its first offer lasting 20 s, 1 GiB disk with 2 MB waiting, 16 clips of 30 MB at "
             "once",
     .disk = kGiB, .channels = 16, .clipMB = 30, .minKept = 16, .maxKept = 16, .road = Road::kFirstOfferSlow,
     .waiting = 1, .waitingBytes = 2 * 1000 * 1000},
    // 300 MiB waiting are past their share of the 1 GiB disk (about 270
    // MB): the two refused must not keep the service's answer at "not
    // now", or the share would refuse every camera for good.
    {.name = "1 GiB disk, 300 of 1 MiB waiting past their share, the 2 oldest refused for good, 16 clips of 2 MB "
             "at once",
     .disk = kGiB, .channels = 16, .clipMB = 2, .minKept = 16, .maxKept = 16, .road = Road::kTwoRefusedForGood,
     .waiting = 300, .refusedWaiting = 2},
    // The drain passes over the forty, one refusal after another, while a
    // camera uploads: the service takes that camera's recordings, so it is
    // never refused, whatever the drain meets.
    {.name = "1 GiB disk, 300 of 1 MiB waiting past their share, the 40 oldest refused for good, a camera sending "
             "20 clips of 2 MB meanwhile",
     .disk = kGiB, .channels = 1, .clipMB = 2, .minKept = 20, .maxKept = 20, .road = Road::kFortyRefusedForGood,
     .waiting = 300, .refusedWaiting = 40, .clips = 20},
    // Channel 1 refused for good, 15 clips of 30 MB (450 MB, past the
    // share of the disk's 512 MiB); channel 2, 30 clips of 2 MB: channel 1
    // is held to the share on its own, channel 2 is never refused, and
    // every clip answered 226 is taken or still kept. The clips follow
    // each other as fast as they go, not at a camera's pace: the room
    // judges what lies on the disk, not the time between.
    {.name = "512 MiB disk, channel 1 refused for good sending 15 clips of 30 MB, channel 2 sending 30 of 2 MB",
     .disk = 512 * kMiB, .channels = 2, .clipMB = 30, .minKept = 30, .maxKept = 30, .road = Road::kOneCameraRefused,
     .clips = 15},
    // What holds channel 1 back lies with its refused recordings on the
    // disk: a start lets in no more past the share than the last did.
    {.name = "512 MiB disk, channel 1 refused for good over three starts of the hub, 6 clips of 30 MB a start; "
             "channel 2 sending 2 MB clips",
     .disk = 512 * kMiB, .channels = 2, .clipMB = 30, .minKept = 6, .maxKept = 6,
     .road = Road::kRefusedAcrossStarts, .clips = 6},
};

// A channel's final reply comes this soon after its last byte however
// slow the machine: a liveness bound, far past the server's own waits (5 s
// for a data connection) and far short of the minutes a reply that never
// comes would take.
constexpr double kFinalReplyWithinS = 30;

std::string clipPath(const std::string& clips, int mb) { return clips + "/clip-" + std::to_string(mb) + ".mp4"; }

// A clip of about mb MB: ten seconds of a test picture (twenty for large
// ones) at a constant bit rate, which the encoder keeps with filler.
bool makeClip(const std::string& clips, int mb) {
  const int seconds = mb > 20 ? 20 : 10;
  const std::string rate = std::to_string(mb * 8000 / seconds) + "k";
  return testsupport::runCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t " +
                                 std::to_string(seconds) + " -c:v libx264 -preset ultrafast -g 25 -b:v " + rate +
                                 " -minrate " + rate + " -maxrate " + rate + " -bufsize " + rate +
                                 " -x264-params nal-hrd=cbr '" + clipPath(clips, mb) + "'") == 0;
}

std::vector<std::string> named(const std::string& in, const std::string& prefix) {
  std::vector<std::string> names;
  for (const FolderEntry& e : scanFolder(in, 0, true).entries) {
    if (e.fileName.rfind(prefix, 0) == 0) names.push_back(e.fileName);
  }
  return names;
}

int64_t fileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t freeOn(const std::string& folder) {
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return -1;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

// What the service did, filled on its threads.
struct Service {
  std::mutex mutex;
  std::vector<int> uploaded;  // under mutex
  std::vector<int> events;    // under mutex
  std::atomic<bool> linkDown{false};
  std::atomic<int> toldTryLater{0};
  std::atomic<int> offers{0};  // begun, whatever their answer
  // Through the link: announcements the service said "yes" to, and offers
  // that have returned.
  std::atomic<int> accepted{0};
  std::atomic<int> returned{0};
  // The service takes the first waiting recording, then holds the next one
  // until released: those behind it stay waiting, the service's last answer
  // being "taken", however fast the hub would send them.
  bool holdWaiting = false;  // under mutex
  // No offer is answered until released.
  bool silent = false;  // under mutex
  int unanswered = 0;   // under mutex: offers held silent
  std::condition_variable released;

  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      holdWaiting = false;
      silent = false;
    }
    released.notify_all();
  }
};

// How long the stand-in gateway reads none of the hub's first offer.
constexpr int kFirstOfferStallMs = 20'000;

// A held recording is let go after this long at the latest, so that a
// failed case ends rather than waits for its child's limit.
constexpr auto kHoldAtMost = std::chrono::minutes(5);

// The child: one case, against the folder named in the environment.
class HubFtpDiskRun {
 public:
  HubFtpDiskRun(const DiskCase& c, const std::string& root, const std::string& clips)
      : c_(c), folder_(root + "/uploads"), clips_(clips), state_(std::make_shared<Service>()) {}
  // The service's sender may be held in the upload hook: let go before the
  // service joins it.
  ~HubFtpDiskRun() {
    state_->release();
    service_.reset();
    if (link_) link_->Stop();
    if (peer_) peer_->stop();
  }

  void run() {
    if (c_.waiting > 0) {
      ASSERT_TRUE(fillSpool());
    }
    state_->linkDown =
        c_.road == Road::kServiceAway || c_.road == Road::kDeletedByHand || c_.road == Road::kCutOffThenAgain;
    {
      // From the first step: the hub starts sending what waits at once.
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->holdWaiting = c_.road == Road::kServiceTaking;
      state_->silent = c_.road == Road::kServiceSilent;
    }
    start();
    ASSERT_GT(port_, 0);
    if (state_->linkDown && c_.waiting > 0) {
      // The hub offered what waits and heard "try later": it knows the
      // service refuses before the first camera comes.
      ASSERT_TRUE(eventually([&] {
        if (state_->toldTryLater > 0) return true;
        service_->step();
        return false;
      }, kSettleMs)) << "the service was not offered a waiting recording";
    }
    if (c_.firstClipMB > 0) {
      ASSERT_EQ(record({1}, c_.firstClipMB), std::vector<std::string>{"1 end 226"});
      ASSERT_TRUE(settle(1)) << "the first clip was not converted and sent";
    }
    if (c_.road == Road::kFilledAfter) {
      filledAfter();
    } else if (c_.road == Road::kServiceAway) {
      awayWithRecordingsWaiting();
    } else if (c_.road == Road::kCutOff) {
      cutOff();
    } else if (c_.road == Road::kServiceTaking) {
      serviceTaking();
    } else if (c_.road == Road::kDeletedByHand) {
      deletedByHand();
    } else if (c_.road == Road::kCutOffThenAgain) {
      cutOffThenAgain();
    } else if (c_.road == Road::kServiceSilent) {
      silentSinceTheStart();
    } else if (c_.road == Road::kFirstOfferSlow) {
      firstOfferSlow();
    } else if (c_.road == Road::kTwoRefusedForGood) {
      twoRefusedForGood();
    } else if (c_.road == Road::kFortyRefusedForGood) {
      fortyRefusedForGood();
    } else if (c_.road == Road::kOneCameraRefused) {
      oneCameraRefused();
    } else if (c_.road == Road::kRefusedAcrossStarts) {
      refusedAcrossStarts();
    } else if (c_.addresses > 0) {
      pastTheLimit();
    } else if (c_.channels > 0) {
      together();
    } else {
      untilTheShare();
    }
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      EXPECT_TRUE(state_->events.empty()) << "an upload answered 226 became no recording";
    }
    if (::testing::Test::HasFailure()) {
      for (const std::string& line : log_.lines()) std::printf("log: %s\n", line.c_str());
    }
  }

 private:
  void start() {
    HubFtpService::Hooks h;
    h.isHub = [] { return true; };
    h.localAddress = [] { return std::string("127.0.0.1"); };
    h.password = [] { return kPassword; };
    h.cameraOfUser = [](const std::string& user) {
      // A recorder's 16 channels, or the crowd of cameras of one case.
      std::vector<int> cameras;
      for (int id = 1; id <= 64; ++id) cameras.push_back(id);
      return HubFtpService::cameraIdFromUser(user, kAccount, cameras);
    };
    h.accountId = [] { return kAccount; };
    h.converter.headerKey = [] { return std::string("server-key-16byt"); };
    h.converter.bodyKey = [] { return std::string("camera-key-16byt"); };
    std::shared_ptr<Service> state = state_;
    const DiskCase& c = c_;
    h.converter.upload = [state, &c](const std::string&, int camera, int64_t, int64_t) {
      ++state->offers;
      if (state->linkDown) {
        ++state->toldTryLater;
        return FileUploadReply::kTryLater;
      }
      const bool channelRefused = c.road == Road::kOneCameraRefused || c.road == Road::kRefusedAcrossStarts;
      if (camera == kRefusedCamera || (channelRefused && camera == 1)) {
        return FileUploadReply::kRefused;
      }
      std::unique_lock<std::mutex> lock(state->mutex);
      if (state->silent) {
        ++state->unanswered;
        state->released.wait_for(lock, kHoldAtMost, [&] { return !state->silent; });
      }
      if (camera == kEarlierCamera && state->holdWaiting && !state->uploaded.empty()) {
        state->released.wait_for(lock, kHoldAtMost, [&] { return !state->holdWaiting; });
      }
      state->uploaded.push_back(camera);
      return FileUploadReply::kTaken;
    };
    h.converter.reportEvent = [state](int camera, int) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->events.push_back(camera);
    };
    if (c_.road == Road::kFirstOfferSlow) throughTheLink(h);
    if (c_.disk == 0) {
      const int64_t told = c_.toldFree;
      h.room.freeBytes = [told] { return told; };
    }
    service_ = std::make_unique<HubFtpService>(folder_, std::move(h), 21101 + 37 * static_cast<int>(getpid() % 997));
    for (int pass = 0; pass < 200 && service_->servingPort() < 0; ++pass) service_->step();
    port_ = service_->servingPort();
  }

  // The service's side through the program's own link to the stand-in
  // gateway, wired as the program wires it.
  void throughTheLink(HubFtpService::Hooks& h) {
    gatewaypeer::PeerOptions po;
    po.stateDir = folder_ + "-gateway";
    po.keepUploadBlocks = false;
    po.firstUploadStallMs = kFirstOfferStallMs;
    peer_ = std::make_unique<gatewaypeer::GatewayPeer>(po);
    ASSERT_TRUE(peer_->start());
    SessionState::getInstance()->reset();
    testsupport::QuickSession session;
    session.port = peer_->port();
    session.serverPublicKey = peer_->publicKeyPem();
    session.ownAddrId = peer_->assignAddrId();
    testsupport::pointSessionAt(session);
    link_ = std::make_unique<LinuxNetMgr>(testsupport::quickLinkOptions());
    link_->Start();
    ASSERT_TRUE(eventually([&] { return link_->GetConnectState() == CONNECT_OK && peer_->connections().size() == 1; }));
    LinuxNetMgr* link = link_.get();
    std::shared_ptr<Service> state = state_;
    h.converter.upload = [state, link](const std::string& path, int camera, int64_t start, int64_t end) {
      const FileUploadReply reply = link->offerFile(path, camera, start, end);
      ++state->returned;
      if (reply == FileUploadReply::kTaken) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->uploaded.push_back(camera);
      }
      return reply;
    };
    h.watchAcceptedUploads = [state, link](std::function<void()> note) {
      if (!note) {
        link->setUploadAcceptedHook(nullptr);
        return;
      }
      link->setUploadAcceptedHook([state, note] {
        note();
        ++state->accepted;
      });
    };
  }

  // Of the channels' final replies, those answered 226; every other one is
  // a refusal the camera can retry (452 at its STOR or as it grew).
  static size_t answered226(const std::vector<int>& cameras, const std::vector<std::string>& replies) {
    size_t kept = 0;
    for (size_t i = 0; i < replies.size() && i < cameras.size(); ++i) {
      const std::string camera = std::to_string(cameras[i]) + " ";
      if (replies[i] == camera + "end 226") {
        ++kept;
      } else {
        EXPECT_TRUE(replies[i] == camera + "end 452" || replies[i] == camera + "stor 452") << replies[i];
      }
    }
    return kept;
  }

  // The recorder's channels (cameras of the account), each with a clip of
  // about mb MB: one line per channel (see ftp_recorder.py).
  std::vector<std::string> record(const std::vector<int>& cameras, int mb) {
    std::string command = "timeout 600 " + testsupport::python3() + " '" + std::string(ORVENDALE_SOURCE_DIR) +
                          "/tests/peers/recorder/ftp_recorder.py' " + std::to_string(port_) + " '" + kPassword +
                          "' " + std::to_string(kAccount) + " '" + clipPath(clips_, mb) + "'";
    if (c_.pace > 0) command += " --pace " + std::to_string(c_.pace);
    for (int camera : cameras) command += " " + std::to_string(camera);
    std::string out;
    EXPECT_EQ(testsupport::runCommand(command, &out), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The recorder's channels, cameras 1 up.
  std::vector<int> channels() const {
    std::vector<int> cameras;
    for (int id = 1; id <= c_.channels; ++id) cameras.push_back(id);
    return cameras;
  }

  // The cameras whose recordings reached the service, sorted, but for the
  // one whose recordings waited before the channels came.
  std::vector<int> sentOfChannels() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<int> sent;
    for (int camera : state_->uploaded) {
      if (camera != kEarlierCamera) sent.push_back(camera);
    }
    std::sort(sent.begin(), sent.end());
    return sent;
  }

  size_t uploadedCount() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->uploaded.size();
  }

  // Steps the service until that many recordings were sent, no conversion
  // runs and nothing is left in the upload folder.
  bool settle(size_t sent) {
    return eventually([&] {
      service_->step();
      return uploadedCount() == sent && service_->conversions() == 0 && named(folder_, "").empty();
    }, kSettleMs);
  }

  // The channels upload at once, the service not stepped meanwhile: every
  // upload let in is whole in the folder, and none is converted yet.
  void together() {
    const std::vector<int> cameras = channels();
    const std::vector<std::string> replies = record(cameras, c_.clipMB);
    ASSERT_EQ(replies.size(), cameras.size());
    std::vector<int> kept;
    for (size_t i = 0; i < replies.size(); ++i) {
      const std::string camera = std::to_string(cameras[i]) + " ";
      if (replies[i] == camera + "end 226") {
        kept.push_back(cameras[i]);
      } else {
        EXPECT_TRUE(replies[i] == camera + "end 452" || replies[i] == camera + "stor 452") << replies[i];
      }
    }
    std::printf("disk case \"%s\": %zu of %d answered 226, %zu turned away (452)\n", c_.name, kept.size(),
                c_.channels, cameras.size() - kept.size());
    EXPECT_GE(static_cast<int>(kept.size()), c_.minKept) << "honest uploads turned away with room to spare";
    EXPECT_LE(static_cast<int>(kept.size()), c_.maxKept) << "more let in than the disk can take";
    // What was turned away left nothing; what was let in is whole.
    EXPECT_TRUE(named(folder_, FtpUploadFolder::kNamePrefix).empty());
    EXPECT_EQ(named(folder_, "whole-").size(), kept.size());
    const size_t first = c_.firstClipMB > 0 ? 1 : 0;
    if (c_.askAgain) {
      ASSERT_FALSE(kept.empty());
      // Its clip and its recording would take the room the conversions
      // waiting to run will write into: refused before its bytes, and the
      // log says so rather than that the disk is full.
      EXPECT_EQ(record({kept[0]}, c_.clipMB), std::vector<std::string>{std::to_string(kept[0]) + " stor 452"});
      EXPECT_EQ(log_.matching({"ftp:", "still to be written by", "until those end"}).size(), 1u);
    }
    ASSERT_TRUE(settle(first + kept.size())) << "not every upload answered 226 became a recording";
    if (c_.askAgain) {
      EXPECT_EQ(log_.matching({"ftp:", "uploads are taken again"}).size(), 1u);
      EXPECT_EQ(record({kept[0]}, c_.clipMB), std::vector<std::string>{std::to_string(kept[0]) + " end 226"});
      EXPECT_TRUE(settle(first + kept.size() + 1));
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<int> sent(state_->uploaded.begin() + static_cast<long>(first), state_->uploaded.end());
    if (c_.askAgain && !sent.empty()) sent.pop_back();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, kept);
    if (static_cast<int>(kept.size()) == c_.channels) {
      EXPECT_TRUE(log_.matching({"ftp:", "nearly full"}).empty()) << "said with room to spare";
    }
  }

  // Recorders from several addresses at once, more channels than the
  // server holds: each channel's final reply comes within the bound of its
  // last byte, is 226 or a refusal it can retry (a connection closed before
  // its banner, which a camera retries, or 421, 425 or 452), and every
  // upload answered 226 is kept and becomes a recording.
  void pastTheLimit() {
    std::string command = "timeout 600 " + testsupport::python3() + " '" + std::string(ORVENDALE_SOURCE_DIR) +
                          "/tests/peers/recorder/ftp_recorder.py' " + std::to_string(port_) + " '" + kPassword +
                          "' " + std::to_string(kAccount) + " '" + clipPath(clips_, c_.clipMB) + "' --waits";
    for (int address = 0; address < c_.addresses; ++address) {
      command += " --from 127.0.0." + std::to_string(1 + address);
      for (int id = 1 + address; id <= c_.channels; id += c_.addresses) command += " " + std::to_string(id);
    }
    std::string out;
    ASSERT_EQ(testsupport::runCommand(command, &out), 0) << out;
    std::istringstream lines(out);
    std::vector<int> kept;
    std::map<std::string, int> answers;
    double longest = 0;
    int answered = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      int camera = 0;
      std::string stage, code, waitedWord;
      double waited = -1;
      fields >> camera >> stage >> code >> waitedWord >> waited;
      ASSERT_TRUE(fields && waitedWord == "waited") << line;
      ++answered;
      ++answers[stage + " " + code];
      longest = std::max(longest, waited);
      EXPECT_LE(waited, kFinalReplyWithinS) << line;
      if (stage == "end" && code == "226") {
        kept.push_back(camera);
        continue;
      }
      // Closed before its banner, or after it, its login slower than the
      // grace a full room gives (a recorder of 50 channels on a loaded
      // machine): either way the camera meets a closed connection at once
      // and tries again.
      const bool closed = (stage == "connect" || stage == "login") && (code == "closed" || code == "reset");
      const bool retryable = code == "421" || code == "425" || code == "452";
      EXPECT_TRUE(closed || retryable) << line;
    }
    ASSERT_EQ(answered, c_.channels) << out;
    std::string summary;
    for (const auto& [answer, count] : answers) summary += " " + std::to_string(count) + " \"" + answer + "\"";
    std::printf("disk case \"%s\": %zu of %d answered 226;%s; longest wait for a final reply %.2f s\n", c_.name,
                kept.size(), c_.channels, summary.c_str(), longest);
    EXPECT_GE(static_cast<int>(kept.size()), c_.minKept);
    EXPECT_TRUE(named(folder_, FtpUploadFolder::kNamePrefix).empty());
    EXPECT_EQ(named(folder_, "whole-").size(), kept.size());
    ASSERT_TRUE(settle(kept.size())) << "not every upload answered 226 became a recording";
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<int> sent = state_->uploaded;
    std::sort(sent.begin(), sent.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(sent, kept);
  }

  // The service unreachable: each upload answered 226 is kept for it, until
  // one more clip would take what waits past its share of the disk; the
  // next is refused at its STOR, exactly there.
  void untilTheShare() {
    state_->linkDown = true;
    const std::string spool = service_->unsentFolder(kAccount);
    const size_t before = named(spool, "").size();
    int answered = 0;
    std::string refusal;
    for (int i = 0; i < 64 && refusal.empty(); ++i) {
      const std::vector<std::string> replies = record({1}, c_.clipMB);
      ASSERT_EQ(replies.size(), 1u);
      if (replies[0] != "1 end 226") {
        refusal = replies[0];
        break;
      }
      ++answered;
      ASSERT_TRUE(eventually([&] {
        service_->step();
        return service_->conversions() == 0 && named(spool, "").size() == before + 2u * static_cast<size_t>(answered);
      }, kSettleMs)) << "an upload answered 226 was not kept";
    }
    std::printf("disk case \"%s\": %d answered 226 and kept, then %s\n", c_.name, answered, refusal.c_str());
    EXPECT_EQ(refusal, "1 stor 452");
    EXPECT_GE(answered, c_.minKept);
    EXPECT_TRUE(named(folder_, "").empty());
    // Refused at the share: what waits is within a quarter of the space
    // free to it, and one more clip would have passed it.
    const int64_t waiting = scanFolder(spool, 0, true).totalSize;
    const int64_t free = freeOn(folder_);
    const int64_t clip = fileBytes(clipPath(clips_, c_.clipMB));
    EXPECT_LE(4 * waiting, free + waiting);
    EXPECT_GT(4 * (waiting + clip), free + waiting);
    EXPECT_EQ(log_.matching({"ftp:", "refused (452) until some are sent"}).size(), 1u);
    EXPECT_TRUE(log_.matching({"ftp:", "nearly full"}).empty());
  }

  std::string spoolFolder() const { return folder_ + "-unsent/" + std::to_string(kAccount); }

  // What an earlier outage left waiting for the service.
  bool fillSpool() {
    UploadSpool spool(spoolFolder(), UploadSpool::kDefaultLimitBytes, UploadSpool::Overflow::kKeepAll);
    for (int i = 0; i < c_.waiting; ++i) {
      CloudSegment s;
      s.cameraId = i < c_.refusedWaiting ? kRefusedCamera : kEarlierCamera;
      s.objectName = "earlier-" + std::to_string(i) + ".fm";
      s.createdTime = 1000 + i;
      s.bytes.assign(static_cast<size_t>(c_.waitingBytes), static_cast<char>('a' + i % 26));
      if (!spool.push(s)) return false;
    }
    return true;
  }

  // The upload answered 226 waits, kept, while the disk has no room for its
  // recording beside the desktop's share: the hub writes nothing into the
  // room the other program left, and converts and sends it once there is.
  void filledAfter() {
    ASSERT_EQ(record({1}, c_.clipMB), std::vector<std::string>{"1 end 226"});
    const std::string other = folder_ + "-other-program";
    const int64_t desktop = c_.disk / 20;
    const int64_t left = desktop * 4 / 10;
    ASSERT_GT(freeOn(folder_), left);
    ASSERT_EQ(testsupport::runCommand("fallocate -l " + std::to_string(freeOn(folder_) - left) + " '" + other + "'"),
              0);
    const int64_t leftNow = freeOn(folder_);
    int64_t lowest = leftNow;
    // A conversion let start writes within milliseconds: three seconds of
    // the service's steps, the free space read after each.
    for (int i = 0; i < 30; ++i) {
      service_->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      lowest = std::min(lowest, freeOn(folder_));
    }
    std::printf("disk case \"%s\": %.2f MB left by the other program, lowest seen %.2f MB\n", c_.name,
                static_cast<double>(leftNow) / 1e6, static_cast<double>(lowest) / 1e6);
    EXPECT_GE(lowest, leftNow) << "the hub wrote into what the other program left";
    EXPECT_EQ(uploadedCount(), 0u);
    EXPECT_EQ(named(folder_, "whole-").size(), 1u) << "the upload answered 226 is not kept while it waits";
    EXPECT_EQ(log_.matching({"ftp:", "uploads wait to be converted"}).size(), 1u);
    ASSERT_EQ(unlink(other.c_str()), 0);
    EXPECT_TRUE(settle(1)) << "the upload was not converted and sent once the disk had room";
  }

  // The service away with recordings waiting: the channels let in at their
  // STOR grow together, and those that would take what waits past its share
  // are cut off (452) as they grow; what waits once every kept upload is a
  // recording stays within the share, give or take one growth step each.
  void awayWithRecordingsWaiting() {
    const std::vector<int> cameras = channels();
    const std::vector<std::string> replies = record(cameras, c_.clipMB);
    ASSERT_EQ(replies.size(), cameras.size());
    const size_t kept = answered226(cameras, replies);
    const std::string spool = spoolFolder();
    const size_t recordings = static_cast<size_t>(c_.waiting) + kept;
    ASSERT_TRUE(eventually([&] {
      service_->step();
      return service_->conversions() == 0 && named(folder_, "").empty() && named(spool, "").size() == 2 * recordings;
    }, kSettleMs)) << "an upload answered 226 was not kept";
    const int64_t waiting = scanFolder(spool, 0, true).totalSize;
    const int64_t free = freeOn(folder_);
    std::printf("disk case \"%s\": %zu of %d answered 226, %.1f MB wait, their share %.1f MB\n", c_.name, kept,
                c_.channels, static_cast<double>(waiting) / 1e6, static_cast<double>(free + waiting) / 4e6);
    EXPECT_GE(static_cast<int>(kept), c_.minKept) << "honest uploads turned away with room to spare";
    EXPECT_LE(waiting, (free + waiting) / 4 + c_.channels * HubUploadRoom::kStepBytes);
    EXPECT_TRUE(log_.matching({"ftp:", "nearly full"}).empty());
    // The link down: its answer is "try later", and the log says so.
    const size_t saidTryLater = log_.matching({"ftp:", "its last answer was \"try later\""}).size();
    EXPECT_EQ(saidTryLater, log_.matching({"ftp:", "the service is not taking recordings now"}).size() +
                                log_.matching({"ftp:", "it is not taking them now"}).size());
  }

  // The service back after an outage, the recordings it left still
  // waiting, and every channel answered 226. The service takes the first
  // waiting recording and holds the next one while the cameras upload: what
  // waits stays waiting however fast the hub would send it, so the answers
  // are the room's alone. Then every recording, those that waited and the
  // channels', reaches the service.
  void serviceTaking() {
    // The service's last answer: it took one (stepped no further once it has).
    ASSERT_TRUE(eventually([&] {
      if (uploadedCount() > 0) return true;
      service_->step();
      return false;
    }, kSettleMs)) << "the service was not offered a waiting recording";
    const std::vector<int> cameras = channels();
    const std::vector<std::string> replies = record(cameras, c_.clipMB);
    ASSERT_EQ(replies.size(), cameras.size());
    size_t kept = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
      const bool whole = replies[i] == std::to_string(cameras[i]) + " end 226";
      EXPECT_TRUE(whole) << replies[i];
      kept += whole;
    }
    const size_t stillWaiting = named(spoolFolder(), "").size() / 2;
    std::printf("disk case \"%s\": %zu of %d answered 226 with %zu recordings waiting\n", c_.name, kept,
                c_.channels, stillWaiting);
    EXPECT_GE(stillWaiting, static_cast<size_t>(c_.waiting) - 2) << "the backlog was sent before the cameras came";
    EXPECT_TRUE(log_.matching({"ftp:", "refused (452)"}).empty());
    EXPECT_TRUE(named(folder_, FtpUploadFolder::kNamePrefix).empty());
    state_->release();
    ASSERT_TRUE(settle(static_cast<size_t>(c_.waiting) + kept)) << "not every recording reached the service";
    EXPECT_EQ(sentOfChannels(), cameras);
  }

  // Recordings deleted by hand from the spool the hub counts: the share is
  // judged on what the disk holds, clips are let in until that reaches it,
  // and the refusal's figures are the disk's, not the count from before.
  void deletedByHand() {
    std::vector<std::string> names = named(spoolFolder(), "");
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u * static_cast<size_t>(c_.waiting));
    // The newest: the oldest is the one the hub offers the service first.
    for (size_t i = names.size() - 2u * static_cast<size_t>(c_.deletedByHand); i < names.size(); ++i) {
      ASSERT_EQ(unlink((spoolFolder() + "/" + names[i]).c_str()), 0) << names[i];
    }
    untilTheShare();
    const int64_t waiting = scanFolder(spoolFolder(), 0, true).totalSize;
    char figure[48];
    std::snprintf(figure, sizeof figure, "hold %.1f MB", static_cast<double>(waiting) / 1e6);
    const std::vector<std::string> refusals = log_.matching({"ftp:", "refused (452) until some are sent"});
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find(figure), std::string::npos) << refusals[0] << "; the disk holds " << waiting;
    EXPECT_EQ(log_.matching({"upload spool:", "no longer there are forgotten"}).size(), 1u);
  }

  // The service has not answered the hub's first offer when the channels
  // upload together: what waits and what they bring stay within the share
  // of what waits, as if it refused. Once it answers, it takes every one.
  void silentSinceTheStart() {
    ASSERT_TRUE(eventually([&] {
      service_->step();
      std::lock_guard<std::mutex> lock(state_->mutex);
      return state_->unanswered > 0;
    }, kSettleMs)) << "the service was not offered a waiting recording";
    const int64_t waiting = scanFolder(spoolFolder(), 0, true).totalSize;
    const int64_t share = (freeOn(folder_) + waiting) / 4;
    const int64_t clip = fileBytes(clipPath(clips_, c_.clipMB));
    const std::vector<int> cameras = channels();
    const std::vector<std::string> replies = record(cameras, c_.clipMB);
    ASSERT_EQ(replies.size(), cameras.size());
    const size_t kept = answered226(cameras, replies);
    std::printf("disk case \"%s\": %zu of %d answered 226, %.1f MB waited, their share %.1f MB\n", c_.name, kept,
                c_.channels, static_cast<double>(waiting) / 1e6, static_cast<double>(share) / 1e6);
    EXPECT_GE(static_cast<int>(kept), c_.minKept) << "honest uploads turned away with room to spare";
    EXPECT_LE(waiting + static_cast<int64_t>(kept) * clip, share + c_.channels * HubUploadRoom::kStepBytes)
        << "uploads let in past the share while the service had not answered";
    // Nothing was said yet, and the log blames no "try later".
    EXPECT_FALSE(log_.matching({"ftp:", "has not answered yet"}).empty());
    EXPECT_TRUE(log_.matching({"ftp:", "try later"}).empty());
    state_->release();
    ASSERT_TRUE(settle(static_cast<size_t>(c_.waiting) + kept)) << "not every recording reached the service";
  }

  // The service said "yes" to the first waiting recording, which is still
  // on its way (the stand-in reads none of it): the channels uploading
  // together meanwhile are let in by the disk's room alone, and every
  // recording then reaches the service through the link.
  void firstOfferSlow() {
    ASSERT_TRUE(eventually([&] {
      service_->step();
      return state_->accepted > 0;
    }, kSettleMs)) << "the service was not offered a waiting recording";
    const std::vector<int> cameras = channels();
    const std::vector<std::string> replies = record(cameras, c_.clipMB);
    ASSERT_EQ(replies.size(), cameras.size());
    const bool stillOnItsWay = state_->returned == 0;
    size_t kept = 0;
    for (size_t i = 0; i < replies.size(); ++i) {
      const bool whole = replies[i] == std::to_string(cameras[i]) + " end 226";
      EXPECT_TRUE(whole) << replies[i];
      kept += whole;
    }
    std::printf("disk case \"%s\": %zu of %d answered 226, the first offer %s\n", c_.name, kept, c_.channels,
                stillOnItsWay ? "still on its way when they were done" : "returned before they were done");
    EXPECT_TRUE(log_.matching({"ftp:", "refused (452)"}).empty());
    EXPECT_TRUE(log_.matching({"ftp:", "cut off"}).empty());
    ASSERT_TRUE(settle(static_cast<size_t>(c_.waiting) + kept)) << "not every recording reached the service";
    EXPECT_EQ(sentOfChannels(), cameras);
  }

  // The two refused are passed over and set aside, kept, the others are
  // taken, and the channels are answered 226 beside what is set aside.
  void twoRefusedForGood() {
    const size_t others = static_cast<size_t>(c_.waiting) - 2;
    ASSERT_TRUE(eventually([&] {
      service_->step();
      return uploadedCount() == others && !service_->sendingKept();
    }, kSettleMs)) << uploadedCount() << " of the others taken";
    EXPECT_EQ(named(spoolFolder() + "/aside", "").size(), 4u);
    const std::vector<int> cameras = channels();
    const std::vector<std::string> replies = record(cameras, c_.clipMB);
    ASSERT_EQ(replies.size(), cameras.size());
    const size_t kept = answered226(cameras, replies);
    std::printf("disk case \"%s\": %zu of the others taken, then %zu of %d answered 226\n", c_.name, others, kept,
                c_.channels);
    EXPECT_EQ(static_cast<int>(kept), c_.channels) << "the hub stayed closed to cameras";
    ASSERT_TRUE(settle(others + kept)) << "not every recording reached the service";
    EXPECT_EQ(named(spoolFolder() + "/aside", "").size(), 4u) << "a recording set aside was lost";
    EXPECT_TRUE(log_.matching({"deleted"}).empty());
  }

  // Channel camera's clips of mb MB, one after another: their final
  // replies.
  std::vector<std::string> oneAfterAnother(int camera, int mb, int clips) {
    std::vector<std::string> replies;
    for (int i = 0; i < clips; ++i) {
      const std::vector<std::string> r = record({camera}, mb);
      replies.insert(replies.end(), r.begin(), r.end());
    }
    return replies;
  }

  // Each sender on a thread of its own, the service stepped meanwhile as
  // the link's worker steps it (ten times as often), until all are done.
  void whileStepping(const std::vector<std::function<void()>>& senders) {
    std::atomic<size_t> running{senders.size()};
    std::vector<std::thread> threads;
    for (const auto& send : senders) {
      threads.emplace_back([&running, &send] {
        send();
        --running;
      });
    }
    while (running > 0) {
      service_->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (std::thread& t : threads) t.join();
  }

  size_t uploadedOf(int camera) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return static_cast<size_t>(std::count(state_->uploaded.begin(), state_->uploaded.end(), camera));
  }

  // The forty refused at the head meet the drain while a camera uploads:
  // the service takes that camera's recordings, and none of them is
  // refused; then every recording but the forty reaches the service, and
  // the forty are kept.
  void fortyRefusedForGood() {
    // The service has answered the first offer (the drain offers the next
    // only once it has): no answer yet would be no "yes".
    ASSERT_TRUE(eventually([&] {
      service_->step();
      return state_->offers >= 2;
    }, kSettleMs)) << "the service was not offered the waiting recordings";
    std::vector<std::string> replies;
    whileStepping({[&] { replies = oneAfterAnother(1, c_.clipMB, c_.clips); }});
    ASSERT_EQ(replies.size(), static_cast<size_t>(c_.clips));
    for (const std::string& reply : replies) EXPECT_EQ(reply, "1 end 226") << "refused while the drain met refusals";
    const size_t others = static_cast<size_t>(c_.waiting - c_.refusedWaiting);
    std::printf("disk case \"%s\": %zu of %d answered 226, %zu of the others taken by then\n", c_.name,
                static_cast<size_t>(std::count(replies.begin(), replies.end(), "1 end 226")), c_.clips,
                uploadedOf(kEarlierCamera));
    ASSERT_TRUE(eventually([&] {
      service_->step();
      return uploadedOf(kEarlierCamera) == others && uploadedOf(1) == replies.size() && !service_->sendingKept() &&
             service_->conversions() == 0;
    }, kSettleMs)) << uploadedOf(kEarlierCamera) << " of the others taken, " << uploadedOf(1) << " of the camera's";
    EXPECT_EQ(named(spoolFolder(), "").size() + named(spoolFolder() + "/aside", "").size(),
              2u * static_cast<size_t>(c_.refusedWaiting)) << "a refused recording was lost";
    EXPECT_TRUE(log_.matching({"ftp:", "refused (452)"}).empty());
    EXPECT_TRUE(log_.matching({"deleted"}).empty());
  }

  // Channel 1, whose recordings the service refuses, is held to the share
  // alone; channel 2, whose recordings it takes, is never refused; every
  // clip answered 226 is taken or kept, and nothing is left in the upload
  // folder.
  void oneCameraRefused() {
    std::vector<std::string> refused, taken;
    whileStepping({[&] { refused = oneAfterAnother(1, c_.clipMB, c_.clips); },
                   [&] { taken = oneAfterAnother(2, 2, 2 * c_.clips); }});
    ASSERT_EQ(refused.size(), static_cast<size_t>(c_.clips));
    ASSERT_EQ(taken.size(), static_cast<size_t>(2 * c_.clips));
    const size_t kept = answered226(std::vector<int>(refused.size(), 1), refused);
    for (const std::string& reply : taken) EXPECT_EQ(reply, "2 end 226") << "refused for another camera's recordings";
    ASSERT_TRUE(eventually([&] {
      service_->step();
      return service_->conversions() == 0 && named(folder_, "").empty() && uploadedOf(2) == taken.size();
    }, kSettleMs)) << uploadedOf(2) << " of channel 2's taken";
    const std::string aside = spoolFolder() + "/aside";
    const size_t keptFiles = named(spoolFolder(), "").size() + named(aside, "").size();
    const int64_t held = scanFolder(spoolFolder(), 0, true).totalSize + scanFolder(aside, 0, true).totalSize;
    const int64_t share = (freeOn(folder_) + held) / 4;
    std::printf("disk case \"%s\": channel 1 %zu of %d answered 226, %.1f MB kept (share %.1f MB); channel 2 %zu "
                "of %d answered 226\n", c_.name, kept, c_.clips, static_cast<double>(held) / 1e6,
                static_cast<double>(share) / 1e6, static_cast<size_t>(std::count(taken.begin(), taken.end(),
                "2 end 226")), 2 * c_.clips);
    EXPECT_EQ(uploadedOf(1), 0u);
    EXPECT_EQ(keptFiles, 2 * kept) << "a recording answered 226 was lost";
    // Held to the share: some let in, the rest turned away, what is kept
    // past the share by at most the clip let in last.
    EXPECT_GE(kept, 2u);
    EXPECT_LT(kept, static_cast<size_t>(c_.clips)) << "channel 1 was never held to the share";
    EXPECT_LE(held, share + fileBytes(clipPath(clips_, c_.clipMB)) + 2 * HubUploadRoom::kStepBytes);
    EXPECT_FALSE(log_.matching({"ftp:", "new uploads of camera 1 are refused (452)"}).empty());
    EXPECT_TRUE(log_.matching({"ftp:", "refused (452) until some are sent"}).empty());
    EXPECT_TRUE(log_.matching({"ftp:", "nearly full"}).empty());
  }

  // Channel 1's kept recordings (waiting and set aside) and their share of
  // the disk now.
  std::pair<int64_t, int64_t> keptAndShare() {
    const std::string aside = spoolFolder() + "/aside";
    const int64_t held = scanFolder(spoolFolder(), 0, true).totalSize + scanFolder(aside, 0, true).totalSize;
    return {held, (freeOn(folder_) + held) / 4};
  }

  // Channel 1, refused for good, over three starts of the hub: from the
  // second start on it is held by what its kept recordings say, so what it
  // keeps stays within the share after every start (past it by at most
  // the clip let in last), and no start adds to it more than one clip;
  // channel 2 is never refused.
  void refusedAcrossStarts() {
    const int64_t clip = fileBytes(clipPath(clips_, c_.clipMB));
    size_t kept = 0;
    int64_t keptAfterFirst = 0;
    for (int run = 1; run <= 3; ++run) {
      if (run > 1) {
        service_.reset();
        start();
        ASSERT_GT(port_, 0) << "start " << run;
      }
      std::vector<std::string> refused, taken;
      whileStepping({[&] { refused = oneAfterAnother(1, c_.clipMB, c_.clips); },
                     [&] { taken = oneAfterAnother(2, 2, c_.clips); }});
      const size_t keptBefore = kept;
      kept += answered226(std::vector<int>(refused.size(), 1), refused);
      for (const std::string& reply : taken) EXPECT_EQ(reply, "2 end 226") << "refused for channel 1's recordings";
      ASSERT_TRUE(eventually([&] {
        service_->step();
        return service_->conversions() == 0 && named(folder_, "").empty() &&
               uploadedOf(2) == static_cast<size_t>(run * c_.clips);
      }, kSettleMs)) << uploadedOf(2) << " of channel 2's taken";
      const auto [held, share] = keptAndShare();
      std::printf("disk case \"%s\": start %d, channel 1 %zu of %d answered 226, %.1f MB kept (share %.1f MB)\n",
                  c_.name, run, kept - keptBefore, c_.clips, static_cast<double>(held) / 1e6,
                  static_cast<double>(share) / 1e6);
      EXPECT_LE(held, share + clip + 2 * HubUploadRoom::kStepBytes) << "start " << run;
      if (run == 1) {
        EXPECT_GE(kept, 2u);
        keptAfterFirst = held;
      } else {
        EXPECT_LE(held, keptAfterFirst + clip + 2 * HubUploadRoom::kStepBytes) << "start " << run;
      }
    }
    EXPECT_EQ(uploadedOf(1), 0u);
    const size_t keptFiles = named(spoolFolder(), "").size() + named(spoolFolder() + "/aside", "").size();
    EXPECT_EQ(keptFiles, 2 * kept) << "a recording answered 226 was lost";
    EXPECT_TRUE(log_.matching({"ftp:", "refused (452) until some are sent"}).empty());
  }

  // A camera cut off for the share tries the same clip again: refused at
  // its STOR while the share stays short, not cut off at the same point
  // again; once the service takes recordings, it is let in.
  void cutOffThenAgain() {
    const std::vector<std::string> first = record({1}, c_.clipMB);
    const std::vector<std::string> again = record({1}, c_.clipMB);
    std::printf("disk case \"%s\": %s, then %s\n", c_.name, first.empty() ? "none" : first[0].c_str(),
                again.empty() ? "none" : again[0].c_str());
    EXPECT_EQ(first, std::vector<std::string>{"1 end 452"});
    EXPECT_EQ(again, std::vector<std::string>{"1 stor 452"});
    EXPECT_TRUE(named(folder_, "").empty());
    EXPECT_EQ(log_.matching({"ftp:", "an upload was cut off"}).size(), 1u);
    EXPECT_EQ(log_.matching({"ftp:", "refused (452) until some are sent"}).size(), 1u);
    state_->linkDown = false;
    ASSERT_TRUE(eventually([&] {
      service_->step();
      return uploadedCount() > 0;
    }, kSettleMs)) << "the service was not offered a waiting recording";
    EXPECT_EQ(record({1}, c_.clipMB), std::vector<std::string>{"1 end 226"});
    EXPECT_TRUE(settle(static_cast<size_t>(c_.waiting) + 1)) << "not every recording reached the service";
  }

  // An upload the disk cannot take is cut off where it meets the desktop's
  // share: the hub closes its data connection then, so the camera's sends
  // fail soon after, instead of going on to the end of the clip, and the
  // 452 follows at once; nothing of it is left.
  void cutOff() {
    const int64_t freeBefore = freeOn(folder_);
    const std::string command = "timeout 600 " + testsupport::python3() + " '" + std::string(ORVENDALE_SOURCE_DIR) +
                                "/tests/peers/recorder/ftp_recorder.py' " + std::to_string(port_) + " '" +
                                kPassword + "' " + std::to_string(kAccount) + " '" +
                                clipPath(clips_, c_.clipMB) + "' --sent 1";
    std::string out;
    ASSERT_EQ(testsupport::runCommand(command, &out), 0) << out;
    long long sent = -1;
    ASSERT_EQ(std::sscanf(out.c_str(), "1 end 452 sent %lld", &sent), 1) << out;
    const int64_t clip = fileBytes(clipPath(clips_, c_.clipMB));
    std::printf("disk case \"%s\": 452 after %.1f MB of the %.1f MB clip\n", c_.name, static_cast<double>(sent) / 1e6,
                static_cast<double>(clip) / 1e6);
    // The disk holds at most half of the clip beside its recording; what
    // the sockets take after the cut-off is far below the rest.
    EXPECT_LT(sent, clip - 16 * kMiB) << "the camera was let send on after its upload was cut off";
    EXPECT_TRUE(named(folder_, "").empty());
    EXPECT_GE(freeOn(folder_), freeBefore);
    EXPECT_EQ(log_.matching({"ftp:", "an upload was cut off"}).size(), 1u);
  }

  const DiskCase& c_;
  const std::string folder_;
  const std::string clips_;
  testsupport::LogCapture log_;
  std::shared_ptr<Service> state_;
  // The link and the stand-in gateway of a road through them.
  std::unique_ptr<gatewaypeer::GatewayPeer> peer_;
  std::unique_ptr<LinuxNetMgr> link_;
  std::unique_ptr<HubFtpService> service_;
  int port_ = -1;
};

TEST(HubFtpDiskChild, RunsOneCase) {
  const char* which = getenv(kCaseVar);
  if (!which) GTEST_SKIP() << "the child of HubFtpDiskTest only";
  const size_t index = static_cast<size_t>(std::atoi(which));
  ASSERT_LT(index, std::size(kCases));
  HubFtpDiskRun(kCases[index], getenv(kDirVar), getenv(kClipsVar)).run();
}

TEST(HubFtpDiskTest, OnlyWhatTheDiskCannotTakeIsTurnedAwayAndEveryUploadAnsweredIsKept) {
  testsupport::TempDir dir;
  for (int mb : {2, 6, 30, 60}) ASSERT_TRUE(makeClip(dir.path(), mb)) << mb;
  std::string why;
  const bool mounts = testsupport::smallDisksHere(&why);
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  // Each case a child of its own, all at once: each waits on its uploads
  // and conversions far more than it computes.
  struct Run {
    const DiskCase* c;
    std::string log;
    testsupport::ChildProcess child;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const DiskCase& c = kCases[i];
    if (c.disk > 0 && !mounts) continue;
    const std::string root = dir.file("case-" + std::to_string(i));
    ASSERT_TRUE(makeFolders(root));
    std::vector<std::string> env = testsupport::environmentWithout({kCaseVar, kDirVar, kClipsVar, "GTEST_*"});
    env.push_back(std::string(kCaseVar) + "=" + std::to_string(i));
    env.push_back(std::string(kDirVar) + "=" + root);
    env.push_back(std::string(kClipsVar) + "=" + dir.path());
    std::vector<std::string> argv = {self, "--gtest_filter=HubFtpDiskChild.*"};
    if (c.disk > 0) argv = testsupport::onSmallDisk(c.disk, root, argv);
    auto run = std::make_unique<Run>();
    run->c = &c;
    run->log = root + ".log";
    ASSERT_TRUE(run->child.spawn(argv, env, run->log)) << c.name;
    runs.push_back(std::move(run));
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->c->name);
    const bool ended = eventually([&] { return !run->child.running(); }, kChildLimitMs);
    const int status = run->child.stop(SIGKILL, std::chrono::milliseconds(1000));
    const std::string log = testsupport::readFile(run->log);
    EXPECT_TRUE(ended) << "still running after " << kChildLimitMs / 1000 << " s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
    for (size_t at = log.find("disk case"); at != std::string::npos; at = log.find("disk case", at + 1)) {
      std::printf("%s\n", log.substr(at, log.find('\n', at) - at).c_str());
    }
  }
  if (!mounts) GTEST_SKIP() << "only the case whose free space a hook tells ran: " << why;
}

}  // namespace
