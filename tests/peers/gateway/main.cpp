// The stand-in gateway as a program, for running a client against by hand:
//   gateway_peer --port 18004 [--account-port 18005] [--state DIR]
//                [--heartbeat-ms 5000] [--store-port 18090] [--recording-type s3_local]
//                [--rtsp-port 18554] [--ipv6] [--dump] [--refuse-uploads-ms N]
// It listens on loopback only and runs until interrupted.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "gateway/AccountScreenHandlers.h"
#include "gateway/AutomationHandlers.h"
#include "gateway/GatewayPeer.h"
#include "gateway/HomeHandlers.h"
#include "gateway/PeerJson.h"
#include "gateway/RecordingHandlers.h"
#include "gateway/RelayHandlers.h"
#include "gateway/SecurityHandlers.h"
#include "gateway/SyntheticCamera.h"
#include "gateway/SessionHandlers.h"
#include "gateway/SignupHandlers.h"
#include "gateway/ZWaveHandlers.h"
#include "rangestore/RangeStore.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void onSignal(int) { gStop = 1; }

// Every upload announced in the first ms after the first one is answered
// "no" (the service's bad moment as a hub meets it after an outage); the
// answers are counted and said once a second while they come, and at each
// hundredth taken.
void refuseUploadsAtFirst(gatewaypeer::GatewayPeer& peer, int ms) {
  struct Counts {
    std::mutex mutex;
    int refused = 0, taken = 0;
    std::chrono::steady_clock::time_point said, until;
  };
  auto counts = std::make_shared<Counts>();
  gatewaypeer::GatewayPeer::Handler taking = peer.handler(67);
  peer.setHandler(67, [counts, ms, taking](gatewaypeer::GatewayPeer& p, const gatewaypeer::PeerFrame& f) {
    if (f.payload.size() < 4) return;
    if (f.payload[2] != 0 || f.payload[3] != 0) {
      taking(p, f);
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    bool refuse = false;
    {
      std::lock_guard<std::mutex> lock(counts->mutex);
      if (counts->until == std::chrono::steady_clock::time_point{}) counts->until = now + std::chrono::milliseconds(ms);
      refuse = now < counts->until;
      ++(refuse ? counts->refused : counts->taken);
      if (now - counts->said >= std::chrono::seconds(1) || (!refuse && counts->taken % 100 == 0)) {
        counts->said = now;
        fprintf(stderr, "gateway: uploads refused %d, taken %d\n", counts->refused, counts->taken);
      }
    }
    if (!refuse) {
      taking(p, f);
      return;
    }
    Json::Value answer;
    answer["sequence"] = 0;
    answer["fileId"] = (static_cast<uint8_t>(f.payload[0]) << 8) | static_cast<uint8_t>(f.payload[1]);
    answer["status"] = 0;
    p.reply(f, gatewaypeer::compact(answer));
  });
}

}  // namespace

int main(int argc, char** argv) {
  gatewaypeer::PeerOptions options;
  options.port = 18004;
  options.accountPort = 18005;
  options.stateDir = "gateway-state";
  int storePort = 18090;
  // Where the account's cameras record ("s3_remote": nowhere this program
  // uploads to; "s3_local", "b2", "google_drive": a cloud-store stand-in).
  std::string recordingType;
  // An RTSP camera listening there (user and password of the fixture's
  // "rtspCamera") joins the account's cameras.
  int rtspPort = 0;
  // The service's bad moment: every upload's announcement answered "no"
  // for this long from the first one.
  int refuseUploadsMs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue) {
      options.port = static_cast<uint16_t>(atoi(argv[++i]));
    } else if (arg == "--account-port" && hasValue) {
      options.accountPort = static_cast<uint16_t>(atoi(argv[++i]));
    } else if (arg == "--state" && hasValue) {
      options.stateDir = argv[++i];
    } else if (arg == "--heartbeat-ms" && hasValue) {
      options.heartbeatMs = atoi(argv[++i]);
    } else if (arg == "--store-port" && hasValue) {
      storePort = atoi(argv[++i]);
    } else if (arg == "--recording-type" && hasValue) {
      recordingType = argv[++i];
    } else if (arg == "--rtsp-port" && hasValue) {
      rtspPort = atoi(argv[++i]);
    } else if (arg == "--ipv6") {
      options.bindAddress = "::1";
    } else if (arg == "--dump") {
      options.dumpTraffic = true;
    } else if (arg == "--refuse-uploads-ms" && hasValue) {
      refuseUploadsMs = atoi(argv[++i]);
    } else {
      fprintf(stderr, "usage: %s --port N [--account-port N] [--state DIR] [--heartbeat-ms N] [--store-port N] [--recording-type T] [--rtsp-port N] [--ipv6] [--dump] [--refuse-uploads-ms N]\n",
              argv[0]);
      return 2;
    }
  }
  mkdir(options.stateDir.c_str(), 0700);
  gatewaypeer::GatewayPeer peer(options);
  // The fixture account answers handshakes and sign-ins.
  Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
  if (!recordingType.empty()) account["accountInfo"]["recording_type"] = recordingType;
  if (rtspPort > 0) account = gatewaypeer::SessionHandlers::withRtspCamera(account, rtspPort);
  gatewaypeer::SessionHandlers session(peer, account);
  session.install();
  // A restarted stand-in still knows the sessions it issued: the program's
  // automatic login works across restarts of both.
  session.keepTokensIn(options.stateDir + "/tokens");
  // Its users, devices and options answer the account screens.
  gatewaypeer::AccountScreenHandlers screens(peer, account,
                                             gatewaypeer::AccountScreenHandlers::defaultStore());
  screens.install();
  // Sign-up, forgotten password, social and push-token requests; new
  // accounts sign in at once.
  gatewaypeer::SignupHandlers signup(peer, account);
  signup.install();
  // The viewer's home: lists, pushes, system messages, firmware versions,
  // and the account's cameras answering device commands.
  gatewaypeer::HomeHandlers home(peer, account,
                                 gatewaypeer::HomeHandlers::defaultStore());
  home.install();
  home.keepAcksIn(options.stateDir + "/news-acks");
  // Live video: the account's cameras play a looped ffmpeg clip over the
  // relay until a real camera-mode program serves them.
  gatewaypeer::RelayHandlers relay(peer, account["cameras"]);
  relay.install();
  // A program signed in as this account's PC camera serves that camera to
  // the viewers of the account from then on.
  session.setCameraOnlineListener([&relay, &home](const Json::Value& camera) {
    relay.serveCamera(camera);
    home.serveCamera(camera);
  });
  // A mode change answers with the same records as a sign-in in that mode.
  screens.setModeInfo([&session](int addrId, int mode) { return session.modeInfo(addrId, mode); });
  gatewaypeer::SyntheticCamera camera(peer, gatewaypeer::fromHex(gatewaypeer::text(account, "mediaKey")));
  std::string clip = options.stateDir + "/camera-clip.ts";
  if (gatewaypeer::SyntheticCamera::makeClip(clip) && camera.load(clip) && camera.start()) {
    relay.setSyntheticCamera(&camera);
  } else {
    fprintf(stderr, "gateway: no synthetic camera (ffmpeg could not make its clip)\n");
  }
  // The account's Z-Wave controllers and devices, with an emulated hub that
  // answers value reads and writes and reports every change.
  gatewaypeer::ZWaveHandlers zwave(peer, account,
                                   gatewaypeer::ZWaveHandlers::defaultStore());
  zwave.install();
  session.setZWaveLists([&zwave](Json::Value& controllers, Json::Value& devices) {
    zwave.fillLoginLists(controllers, devices);
  });
  // Scenes, triggers and recording schedules, kept while the stand-in runs;
  // a device the Z-Wave side does not hold is not the account's.
  gatewaypeer::AutomationHandlers automation(peer, account,
                                             gatewaypeer::AutomationHandlers::defaultStore());
  automation.install();
  automation.setDeviceCheck([&zwave](int id) { return !zwave.device(id).isNull(); });
  // The home security engine: arm, disarm, delays that run out by
  // themselves, every client of the account told each change.
  gatewaypeer::SecurityHandlers security(peer, account);
  security.install();
  security.setDelaySource(
      [&screens] { return gatewaypeer::compact(screens.storedOption("security_parameters")); });
  session.setPanelState([&security] { return security.state(); });
  security.startClock();
  // Recorded video: the recordings list, the files in a cloud-store
  // stand-in (plain HTTP on loopback) and a hub that streams its own.
  gatewaypeer::RecordingHandlers recordings(peer, account,
                                            gatewaypeer::RecordingHandlers::defaultStore());
  recordings.install();
  std::string recordingFolder = options.stateDir + "/recordings";
  recordings.serveHub(recordingFolder);
  if (refuseUploadsMs > 0) refuseUploadsAtFirst(peer, refuseUploadsMs);
  if (!peer.start()) {
    fprintf(stderr, "gateway: cannot listen on %s:%u\n", options.bindAddress.c_str(), options.port);
    return 1;
  }
  fprintf(stderr, "gateway: listening on %s ports %u and %u\n", options.bindAddress.c_str(), peer.port(),
          peer.accountPort());
  // Made once (ffmpeg takes a moment), after the gateway answers sign-ins.
  if (!recordings.makeFiles(recordingFolder)) fprintf(stderr, "gateway: some fixture recordings could not be made\n");
  RangeStore store(recordingFolder, "", storePort);
  if (!store.running()) fprintf(stderr, "gateway: no recording store on port %d\n", storePort);
  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);
  while (!gStop) pause();
  security.stopClock();
  peer.stop();
  return 0;
}
