// The stand-in gateway as a program, for running a client against by hand:
//   gateway_peer --port 18004 [--account-port 18005] [--state DIR]
//                [--heartbeat-ms 5000] [--store-port 18090] [--recording-type s3_local]
//                [--rtsp-port 18554] [--ipv6] [--dump] [--refuse-uploads-ms N]
//                [--refuse-before EPOCH-SECONDS] [--refuse-camera N] [--refuse-every N] [--refuse-percent P [--refuse-seed S]]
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
#include "gateway/UploadRefusals.h"
#include "gateway/SignupHandlers.h"
#include "gateway/ZWaveHandlers.h"
#include "rangestore/RangeStore.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void onSignal(int) { gStop = 1; }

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
  // The service's refusals of uploads (UploadRefusals): every
  // announcement for this long from the first one (its bad moment), every
  // recording of a camera for good (one taken off the account), every n-th
  // announcement, or a share at random from a seed.
  gatewaypeer::UploadRefusals::Rules refusals;
  refusals.say = true;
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
      refusals.refuseMs = atoi(argv[++i]);
    } else if (arg == "--refuse-before" && hasValue) {
      refusals.refuseBefore = strtoll(argv[++i], nullptr, 10);
    } else if (arg == "--refuse-camera" && hasValue) {
      refusals.refuseCamera = atoi(argv[++i]);
    } else if (arg == "--refuse-every" && hasValue) {
      refusals.everyNth = atoi(argv[++i]);
    } else if (arg == "--refuse-percent" && hasValue) {
      refusals.percent = atoi(argv[++i]);
    } else if (arg == "--refuse-seed" && hasValue) {
      refusals.seed = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
    } else {
      fprintf(stderr, "usage: %s --port N [--account-port N] [--state DIR] [--heartbeat-ms N] [--store-port N] [--recording-type T] [--rtsp-port N] [--ipv6] [--dump] [--refuse-uploads-ms N] [--refuse-before EPOCH-SECONDS] [--refuse-camera N] [--refuse-every N] [--refuse-percent P [--refuse-seed S]]\n",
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
  gatewaypeer::UploadRefusals uploadRefusals(refusals);
  if (refusals.refuseMs > 0 || refusals.refuseBefore > 0 || refusals.refuseCamera != 0 || refusals.everyNth > 0 ||
      refusals.percent > 0) {
    uploadRefusals.attach(peer);
  }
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
