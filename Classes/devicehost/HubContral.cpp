#include "devicehost/HubContral.h"

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "core/base/HeapPolicy.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "core/session/CameraAlarmState.h"
#include "core/session/CameraData.h"
#include "core/session/HubData.h"
#include "devicehost/Alarm.h"
#include "devicehost/audio/AudioController.h"
#include "devicehost/capture/CameraController.h"
#include "devicehost/record/ConstRecordingClient.h"
#include "devicehost/record/EncryptVideoB2Client.h"
#include "devicehost/record/LocalStorage.h"
#include "devicehost/serve/EncryptVideoClient.h"
#include "devicehost/serve/LocalRecordingClient.h"
#include "devicehost/serve/LocalServer.h"
#include "devicehost/serve/RecordingClient.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/stream/LivePacketFeed.h"

using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::isStatusOk;
using jsonfields::member;

namespace {

constexpr int kSignalStart = 1;
constexpr int kSignalKeepAlive = 2;
constexpr int kSignalStop = 3;
constexpr int kArmStatusAlarm = 9;
constexpr int kTalkUnused = 0;
constexpr int kTalkStatePlaying = 1;
constexpr int kTalkStateEnded = 2;
constexpr int kLinkConnected = 1;

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

HubContral*& registry() {
  static HubContral* instance = nullptr;
  return instance;
}

int& serverPort() {
  static int port = LocalServer::kPort;
  return port;
}

int localAlarmMode() {
  Json::Value params = stringToJson(AccountData::getInstance()->getLocalCameraInfo().parameters);
  const Json::Value& mode = member(params, "alarm_mode");
  if (mode.isString()) return atoi(mode.asCString());
  return getInt(params, "alarm_mode");
}

}  // namespace

HubContral::HubContral() = default;

void HubContral::setServerPort(int port) { serverPort() = port; }

HubContral* HubContral::getInstance() {
  const int mode = AccountData::getInstance()->getMode();
  HubContral* made = nullptr;
  {
    std::lock_guard<std::mutex> guard(registryMutex());
    HubContral* kept = registry();
    if (kept && kept->mode_ == mode) return kept;
  }
  // One made for another mode (its LAN server, its recorders) does not
  // serve this one: it goes, and a controller for this mode is built.
  endForNewSession();
  {
    std::lock_guard<std::mutex> guard(registryMutex());
    static uint64_t serials = 0;
    made = new HubContral();
    made->mode_ = mode;
    made->serial_ = ++serials;
    registry() = made;
  }
  made->start();
  return made;
}

HubContral* HubContral::existing() {
  std::lock_guard<std::mutex> guard(registryMutex());
  return registry();
}

bool HubContral::withInstance(const std::function<void(HubContral&)>& fn) {
  std::lock_guard<std::mutex> guard(registryMutex());
  if (!registry()) return false;
  fn(*registry());
  return true;
}

void HubContral::destroyInstance(uint64_t onlySerial) {
  HubContral* gone = nullptr;
  {
    std::lock_guard<std::mutex> guard(registryMutex());
    if (registry() && onlySerial != 0 && registry()->serial_ != onlySerial) return;
    gone = registry();
    registry() = nullptr;
  }
  delete gone;
}

void HubContral::endForNewSession() {
  HubContral* gone = nullptr;
  {
    std::lock_guard<std::mutex> guard(registryMutex());
    gone = registry();
    registry() = nullptr;
  }
  // The link's data channel belongs to the session that comes now (a new
  // login may have opened it already): it stays open.
  if (gone) gone->keepDataChannel_ = true;
  delete gone;
}

uint64_t HubContral::instanceSerial() {
  std::lock_guard<std::mutex> guard(registryMutex());
  return registry() ? registry()->serial_ : 0;
}

void HubContral::start() {
  talkTimer_ = 0;
  // Sign-out and every change of mode end the whole device host; the next
  // camera or hub screen builds it again for its own mode and account.
  AccountData::setDeviceHostEndHook([] { endForNewSession(); });
  if (mode_ == kModeCamera) {
    localServer_ = std::make_unique<LocalServer>(CameraServer::getInstance(), serverPort());
    // Without the port the rest of the device host runs on.
    if (!localServer_->start()) localServer_.reset();
  }
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  cocos2d::Director::getInstance()->getScheduler()->schedule([this](float dt) { updateData(dt); }, this,
                                                             kUpdateInterval, false, kUpdateJob);
  // The local store writes with this account's keys, within 100 MiB.
  AccountData* session = AccountData::getInstance();
  LocalStorage* store = LocalStorage::getInstance();
  store->init(session->getServerKey(), session->getDeviceKey());
  store->setStorageLimit(kLocalStorageMiB);
}

HubContral::~HubContral() {
  // The server first: its port is free for the next controller at once.
  if (localServer_) localServer_->stop();
  localServer_.reset();
  cocos2d::Director::getInstance()->getScheduler()->unschedule(kUpdateJob, this);
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  if (!keepDataChannel_) GatewayLinkPort::get()->closeDataChannel();
  activeRelays_.clear();  // each stops (telling its viewer) and is joined
  retiredRelays_.clear();
  cameraRelay_.reset();
  std::unique_ptr<ConstRecordingClient> recorder;
  std::map<int, std::unique_ptr<EncryptVideoB2Client>> hubRecorders;
  {
    std::lock_guard<std::mutex> guard(recorderMutex_);
    recorder = std::move(ownRecorder_);
    hubRecorders.swap(hubRecorders_);
  }
  // Stopped and joined outside the lock.
  recorder.reset();
  hubRecorders.clear();
  if (driveMode_) LocalStorage::getInstance()->setDriveMode(false);
  std::unique_ptr<LocalRecordingClient> p2p;
  {
    std::lock_guard<std::mutex> guard(p2pMutex_);
    p2p = std::move(p2pOutput_);
  }
  p2p.reset();
}

int HubContral::localServerPort() { return localServer_ ? localServer_->boundPort() : 0; }

bool HubContral::isLocalServerRunning() { return localServer_ && localServer_->isRunning(); }

// --- Frames ----------------------------------------------------------------------

void HubContral::onEvent(EventCustonServerFrame* frame) {
  switch (frame->getCmd()) {
    case FRAME_CMD_CAMERA_CHANNEL_SIGNAL:
      if (frame->getType() == FRAME_CMD_REQ) onChannelSignal(frame);
      break;
    case FRAME_CMD_SECURITY_STATUS_BROADCAST:
      // Any device of the account can address this PC: only the server's
      // word may sound or silence the siren.
      if (frame->getSender() == GatewayFrame::kServerAddrId) onSecurityBroadcast(frame->getBody());
      break;
    case FRAME_CMD_HUB_UPDATE:
      if (frame->getType() == FRAME_CMD_REQ) onHubEdit(frame);
      break;
    case FRAME_CMD_B2_UPLOAD_KEY:
      if (frame->getSender() == GatewayFrame::kServerAddrId) onB2Credentials(frame);
      break;
    default:
      break;
  }
}

void HubContral::onB2Credentials(EventCustonServerFrame* frame) {
  Json::Value reply = stringToJson(frame->getBody());
  if (!isStatusOk(reply)) return;
  const std::string url = getText(reply, "uploadUrl");
  const std::string token = getText(reply, "authorizationToken");
  // Each recorder keeps the answer only when it asked with that sequence.
  std::lock_guard<std::mutex> guard(recorderMutex_);
  if (ownRecorder_) ownRecorder_->setB2UploadInfo(frame->getSeq(), url, token);
  for (auto& [id, recorder] : hubRecorders_) recorder->setB2UploadInfo(frame->getSeq(), url, token);
}

void HubContral::answer(EventCustonServerFrame* frame, int status) {
  Json::Value reply;
  reply["status"] = status;
  GatewayLinkPort::get()->sendFrame(frame->getCmd(), FRAME_CMD_RES, jsonToString(reply), GatewayFrame::kModePlain,
                                    frame->getSender());
}

void HubContral::onChannelSignal(EventCustonServerFrame* frame) {
  Json::Value body = stringToJson(frame->getBody());
  int command = getInt(body, "command");
  int cameraId = getInt(member(body, "cameraInfo"), "id");
  if (cameraId == 0) cameraId = getInt(body, "cameraId");
  if (cameraId <= 0) return;
  bool own = cameraId == AccountData::getInstance()->getLocalCameraInfo().id;
  if (command == kSignalStart && own) {
    startOwnRelay(frame->getSender(), cameraId);
    answer(frame, 1);
  } else if (command == kSignalStart) {
    // Only the account's own record says where a camera is and how to log
    // in to it; what the request carries is not used.
    if (startHubRelay(frame->getSender(), cameraId)) answer(frame, 1);
  } else if (command == kSignalKeepAlive) {
    keepAlive(cameraId);
  } else if (command == kSignalStop) {
    stopRelay(cameraId);
  }
}

void HubContral::startOwnRelay(int viewer, int cameraId) {
  GatewayLinkPort::get()->openDataChannel();
  if (!cameraRelay_) {
    cameraRelay_ = std::make_unique<RecordingClient>(viewer, cameraId, CameraServer::getInstance());
    cameraRelay_->init();
  }
  cameraRelay_->start(viewer);
}

EncryptVideoClient* HubContral::activeRelay(int cameraId) {
  for (auto& relay : activeRelays_) {
    if (relay->cameraId() == cameraId) return relay.get();
  }
  return nullptr;
}

bool HubContral::startHubRelay(int viewer, int cameraId) {
  AccountData* session = AccountData::getInstance();
  CameraInfo camera = session->getCameraInfoById(cameraId);
  int hubId = session->getHubData()->getHubInfo().id;
  if (camera.id != cameraId || hubId <= 0 || camera.hub_id != hubId) return false;
  std::string address = streamAddress(camera, session->getLocalCameraInfo(), session->getLocalStreamPassword());
  if (camera.type != 1 && camera.ip_address.empty()) return false;
  if (EncryptVideoClient* running = activeRelay(cameraId)) {
    if (running->isRunning()) {
      // The viewer that asked last gets the stream (and its header).
      running->setViewer(viewer);
      running->keepAlive();
      running->setServerOutput(true);
      return true;
    }
    for (auto it = activeRelays_.begin(); it != activeRelays_.end(); ++it) {
      if (it->get() == running) {
        retiredRelays_.splice(retiredRelays_.end(), activeRelays_, it);
        break;
      }
    }
  }
  GatewayLinkPort::get()->openDataChannel();
  // While the camera's recorder has its session open the viewer starts
  // with its newest key group instead of a session of its own.
  std::shared_ptr<LivePacketFeed> feed = camera.type == kHubCameraType ? liveFeed(cameraId) : nullptr;
  auto relay = std::make_unique<EncryptVideoClient>(address, viewer, cameraId, std::move(feed));
  relay->init();
  relay->setServerOutput(true);
  relay->start();
  activeRelays_.push_back(std::move(relay));
  return true;
}

void HubContral::keepAlive(int cameraId) {
  if (cameraRelay_ && cameraRelay_->cameraId() == cameraId && cameraRelay_->isRunning()) {
    cameraRelay_->keepAlive();
  }
  EncryptVideoClient* relay = activeRelay(cameraId);
  if (relay && relay->isRunning()) relay->keepAlive();
}

void HubContral::stopRelay(int cameraId) {
  if (cameraRelay_ && cameraRelay_->cameraId() == cameraId) {
    cameraRelay_->pause();
    return;
  }
  stopCameraP2P(cameraId);
}

void HubContral::onSecurityBroadcast(const std::string& text) {
  Json::Value body = stringToJson(text);
  AccountData* session = AccountData::getInstance();
  if (getInt(body, "arm_status") == kArmStatusAlarm) {
    if (session->getHubData()->isSirenOn() && !session->isAlarmShown()) {
      session->setAlarmShown(true);
      Alarm::show();
    }
    return;
  }
  if (session->isAlarmShown()) {
    session->setAlarmShown(false);
    Alarm::dismiss();
  }
}

void HubContral::onHubEdit(EventCustonServerFrame* frame) {
  // Only what a hub edit may change is applied and forwarded: a frame from
  // anyone must not rewrite the hub's id, account or address.
  Json::Value body = stringToJson(frame->getBody());
  Json::Value edit(Json::objectValue);
  if (member(body, "name").isString()) edit["name"] = body["name"];
  const Json::Value& parameters = member(body, "parameters");
  if (parameters.isString() || parameters.isObject()) edit["parameters"] = parameters;
  if (edit.empty()) return;
  std::string text = jsonToString(edit);
  AccountData::getInstance()->getHubData()->updateNameAndSiren(text);
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_HUB_UPDATE, FRAME_CMD_REQ, text, GatewayFrame::kModeAes,
                                    GatewayFrame::kServerAddrId);
  answer(frame, 1);
}

// --- Tick ------------------------------------------------------------------------

void HubContral::updateData(float dt) {
  tickRelays(dt);
  manageRecorders(dt);
  tickAlarms(dt);
  tickTalkState(dt);
  tickHeap(dt);
}

void HubContral::tickHeap(float dt) {
  // Relays and recorders free packets, segments and uploads all day long
  // on many threads; without this the allocator keeps the high-water mark
  // of every burst.
  releaseTimer_ += dt;
  if (releaseTimer_ < HeapPolicy::kReleaseSeconds) return;
  releaseTimer_ = 0;
  HeapPolicy::releaseFreed();
}

void HubContral::tickRelays(float dt) {
  retiredRelays_.remove_if([](const std::unique_ptr<EncryptVideoClient>& r) { return r->isThreadDone(); });
  bool connected = GatewayLinkPort::get()->getConnectState() == kLinkConnected;
  activeRelays_.remove_if([](const std::unique_ptr<EncryptVideoClient>& r) {
    return r->isThreadDone() && !r->isRunning();
  });
  for (auto& relay : activeRelays_) {
    if (connected) {
      relay->tick(dt);
    } else {
      relay->stopDetached();
    }
  }
  if (!cameraRelay_ || !cameraRelay_->isRunning()) return;
  if (!connected) {
    cameraRelay_->pause();
    return;
  }
  cameraRelay_->tick(dt);
}

void HubContral::tickAlarms(float dt) {
  ScopedLock guard(alarmLock_);
  for (auto it = alarms_.begin(); it != alarms_.end();) {
    it->second -= dt;
    if (it->second < 0) {
      it = alarms_.erase(it);
    } else {
      ++it;
    }
  }
}

void HubContral::tickTalkState(float dt) {
  CameraController* controller = AccountData::getInstance()->getLocalDeviceController();
  AudioController* audio = controller ? controller->getAudioController() : nullptr;
  if (!audio) return;
  int state = audio->getTalkState();
  if (state != lastTalkState_) {
    lastTalkState_ = state;
    talkTimer_ = 0;
    return;
  }
  if (state == kTalkStatePlaying) {
    if (audio->getPacketCount() > 0) {
      talkTimer_ = 0;
      return;
    }
    talkTimer_ += dt;
    if (talkTimer_ > kTalkSilentSeconds) {
      talkTimer_ = 0;
      audio->setTalkState(kTalkStateEnded);
    }
  } else if (state == kTalkUnused) {
    talkTimer_ += dt;
    if (talkTimer_ > kTalkUnusedSeconds) {
      talkTimer_ = 0;
      audio->setTalkState(kTalkStateEnded);
    }
  }
}

// --- Alarms ----------------------------------------------------------------------

void HubContral::raiseAlarm(int cameraId) {
  {
    ScopedLock guard(alarmLock_);
    alarms_[cameraId] = kAlarmSeconds;
  }
  std::lock_guard<std::mutex> guard(recorderMutex_);
  auto it = hubRecorders_.find(cameraId);
  if (it != hubRecorders_.end()) it->second->setMotionStatus(1);
}

float HubContral::getAlarmCountdown(int cameraId) {
  ScopedLock guard(alarmLock_);
  auto it = alarms_.find(cameraId);
  return it == alarms_.end() ? 0.0f : it->second;
}

bool HubContral::alarmModeCovers(int alarmMode, int cause) {
  switch (cause) {
    case kCauseMotion:
      return alarmMode == 1 || alarmMode == 3;
    case kCauseFace:
      return alarmMode == 4;
    case kCauseSound:
      return alarmMode == 2 || alarmMode == 3;
    default:
      return false;
  }
}

void HubContral::onMotionAlarm() { markAlarmedRecording(kCauseMotion); }
void HubContral::onFaceAlarm() { markAlarmedRecording(kCauseFace); }
void HubContral::onSoundAlarm() { markAlarmedRecording(kCauseSound); }

void HubContral::markAlarmedRecording(int cause) {
  if (!alarmModeCovers(localAlarmMode(), cause)) return;
  std::lock_guard<std::mutex> guard(recorderMutex_);
  if (ownRecorder_ && ownRecorder_->isRunning()) ownRecorder_->setMotionStatus(1);
}

uint8_t HubContral::ownRecorderMotion() {
  const int mode = localAlarmMode();
  CameraAlarmState* state = CameraAlarmState::getInstance();
  // Face verdicts share the motion flag.
  bool motion = (alarmModeCovers(mode, kCauseMotion) || alarmModeCovers(mode, kCauseFace)) && state->isMotionAlarm();
  bool sound = alarmModeCovers(mode, kCauseSound) && state->isSoundAlarm();
  return motion || sound ? 1 : 0;
}

uint8_t HubContral::hubRecorderMotion(int cameraId) {
  if (hasAlarm(cameraId)) return 1;
  // The countdown ends 3 s after the edge; the flags last while it goes on.
  if (cameraId != AccountData::getInstance()->getLocalCameraInfo().id) return 0;
  CameraAlarmState* state = CameraAlarmState::getInstance();
  return state->isMotionAlarm() || state->isSoundAlarm() ? 1 : 0;
}

void HubContral::resetBitrateRatio() {
  std::lock_guard<std::mutex> guard(recorderMutex_);
  if (ownRecorder_) ownRecorder_->resetBitrateRatio();
}

ConstRecordingClient* HubContral::cloudRecorder() {
  std::lock_guard<std::mutex> guard(recorderMutex_);
  return ownRecorder_.get();
}

EncryptVideoB2Client* HubContral::hubRecorder(int cameraId) {
  std::lock_guard<std::mutex> guard(recorderMutex_);
  auto it = hubRecorders_.find(cameraId);
  return it == hubRecorders_.end() ? nullptr : it->second.get();
}

void HubContral::manageRecorders(float dt) {
  managementTimer_ += dt;
  if (managementTimer_ < kManagementSeconds) return;
  managementTimer_ = 0;
  AccountData* session = AccountData::getInstance();
  int type = session->getRecordingType();
  bool wanted = recordsToCloud(type);
  // Drive mode follows the account: its threads prune the Drive folder
  // while recordings go there.
  bool drive = type == kRecordingGoogleDrive;
  if (drive != driveMode_) {
    LocalStorage::getInstance()->setDriveMode(drive);
    driveMode_ = drive;
  }
  if (mode_ == kModeCamera) manageOwnRecorder(wanted);
  // The hub's own cameras (type 2) are recorded in any mode.
  manageHubRecorders(wanted);
}

void HubContral::manageHubRecorders(bool wanted) {
  AccountData* session = AccountData::getInstance();
  int hubId = session->getHubData()->getHubInfo().id;
  std::map<int, std::string> cameras;  // id -> address
  if (wanted && hubId > 0) {
    for (const CameraInfo& c : session->getCameraList()) {
      // Cameras of type 1 are the service's own: they stream through their
      // own PC, and nothing serves them on this PC's loopback port.
      if (c.hub_id != hubId || c.type != kHubCameraType) continue;
      std::string address = streamAddress(c, session->getLocalCameraInfo(), session->getLocalStreamPassword());
      if (!address.empty()) cameras[c.id] = address;
    }
  }
  std::list<std::unique_ptr<EncryptVideoB2Client>> gone;
  {
    std::lock_guard<std::mutex> guard(recorderMutex_);
    for (auto it = hubRecorders_.begin(); it != hubRecorders_.end();) {
      if (cameras.count(it->first)) {
        ++it;
        continue;
      }
      gone.push_back(std::move(it->second));
      it = hubRecorders_.erase(it);
    }
  }
  gone.clear();  // stopped and joined outside the lock
  for (const auto& [id, address] : cameras) {
    if (hubRecorder(id)) continue;
    auto made = std::make_unique<EncryptVideoB2Client>(address, id, nullptr, nullptr, &HubContral::hubCameraAddress,
                                                       liveFeed(id));
    made->init();
    // Started under the lock raiseAlarm takes: an alarm is either seen here
    // or reaches the recorder once it is listed.
    std::lock_guard<std::mutex> guard(recorderMutex_);
    made->start(hubRecorderMotion(id));
    hubRecorders_[id] = std::move(made);
  }
  // A camera's feed goes once neither a recorder nor a relay uses it.
  for (auto it = liveFeeds_.begin(); it != liveFeeds_.end();) {
    it = cameras.count(it->first) || activeRelay(it->first) ? std::next(it) : liveFeeds_.erase(it);
  }
}

std::shared_ptr<LivePacketFeed> HubContral::liveFeed(int cameraId) {
  std::shared_ptr<LivePacketFeed>& feed = liveFeeds_[cameraId];
  if (!feed) feed = std::make_shared<LivePacketFeed>();
  return feed;
}

void HubContral::manageOwnRecorder(bool wanted) {
  AccountData* session = AccountData::getInstance();
  ConstRecordingClient* recorder = cloudRecorder();
  if (!wanted) {
    if (recorder) recorder->stop();
    return;
  }
  // Without pictures (no webcam, or the camera switched off) a session
  // could only announce a recording to the service ("record_start") and
  // end empty when no stream header came: it waits for the camera's first
  // picture, and one whose pictures stopped ends.
  if (!CameraServer::getInstance()->hasPictureWithin(kPictureWindowUs)) {
    if (recorder) recorder->stop();
    return;
  }
  int cameraId = session->getLocalCameraInfo().id;
  if (!recorder) {
    if (cameraId <= 0) return;
    auto made = std::make_unique<ConstRecordingClient>(cameraId, CameraServer::getInstance());
    std::lock_guard<std::mutex> guard(recorderMutex_);
    ownRecorder_ = std::move(made);
    recorder = ownRecorder_.get();
  }
  if (recorder->isRunning()) return;
  // A session that ended (no header, a stale reader, a jump in time) is
  // followed by a new one.
  recorder->stop();
  recorder->init();
  // Started under the lock the alarms take, so that an edge is either seen
  // here or reaches the running recorder.
  std::lock_guard<std::mutex> guard(recorderMutex_);
  recorder->start(ownRecorderMotion());
}

bool HubContral::isCameraRecording(int cameraId) {
  const int type = AccountData::getInstance()->getRecordingType();
  if (recordsToCloud(type)) {
    // What the recorders store, not what viewers watch.
    std::lock_guard<std::mutex> guard(recorderMutex_);
    if (ownRecorder_ && ownRecorder_->cameraId() == cameraId && ownRecorder_->isRunning() &&
        ownRecorder_->isRecording()) {
      return true;
    }
    auto it = hubRecorders_.find(cameraId);
    return it != hubRecorders_.end() && it->second->isRunning() && it->second->isRecording();
  }
  if (cameraRelay_ && cameraRelay_->cameraId() == cameraId && cameraRelay_->isRunning()) return true;
  EncryptVideoClient* relay = activeRelay(cameraId);
  return relay && relay->isRunning();
}

bool HubContral::recordsToCloud(int recordingType) {
  return recordingType == kRecordingS3Local || recordingType == kRecordingB2 || recordingType == kRecordingGoogleDrive;
}

// --- P2P output --------------------------------------------------------------------

void HubContral::startP2PPlay() {
  cocos2d::log("HubContral::startP2PPlay");
  int cameraId = AccountData::getInstance()->getLocalCameraInfo().id;
  std::lock_guard<std::mutex> guard(p2pMutex_);
  if (!p2pOutput_) {
    p2pOutput_ = std::make_unique<LocalRecordingClient>(
        cameraId, CameraServer::getInstance(),
        [](const std::string& message) { return GatewayLinkPort::get()->sendP2PFrame(1, message); });
  }
  if (p2pOutput_->isRunning()) {
    p2pOutput_->requestHeader();
    return;
  }
  p2pOutput_->init();
  p2pOutput_->setP2PMode(true);
  p2pOutput_->start();
}

void HubContral::stopP2PPlay() {
  cocos2d::log("HubContral::stopP2PPlay");
  std::lock_guard<std::mutex> guard(p2pMutex_);
  if (p2pOutput_) p2pOutput_->stop();
}

// Called for every packet a viewer sends; logging each would flood the log.
void HubContral::p2pPlayAck() {}

bool HubContral::isP2PPlaying() {
  std::lock_guard<std::mutex> guard(p2pMutex_);
  return p2pOutput_ && p2pOutput_->isRunning();
}

void HubContral::stopCameraP2P(int cameraId) {
  for (auto& relay : activeRelays_) {
    if (relay->cameraId() == cameraId) relay->setServerOutput(false);
  }
}

// --- Stream addresses ------------------------------------------------------------------

std::string HubContral::percentEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HubContral::hubCameraAddress(int cameraId) {
  AccountData* session = AccountData::getInstance();
  CameraInfo camera = session->getCameraInfoById(cameraId);
  if (camera.id != cameraId || camera.ip_address.empty()) return std::string();
  return streamAddress(camera, session->getLocalCameraInfo(), session->getLocalStreamPassword());
}

std::string HubContral::streamAddress(const CameraInfo& camera, const CameraInfo& ownCamera,
                                      const std::string& localStreamPassword) {
  if (camera.type == 1) {
    std::string password = localStreamPassword.empty() ? ownCamera.password : localStreamPassword;
    return "rtsp://" + percentEncode(ownCamera.username) + ":" + percentEncode(password) + "@127.0.0.1:22345/";
  }
  Json::Value parameters = stringToJson(camera.parameters);
  if (camera.ip_address.empty() || getInt(parameters, "cameraHubId") <= 0) return "";
  std::string path = getText(parameters, "videoAddress");
  if (path.empty() || path[0] != '/') path = "/" + path;
  return "rtsp://" + percentEncode(camera.username) + ":" + percentEncode(camera.password) + "@" +
         camera.ip_address + ":" + std::to_string(camera.rtsp_port) + path;
}

void HubContral::resetForTest() {
  {
    ScopedLock guard(alarmLock_);
    alarms_.clear();
  }
  std::unique_ptr<LocalRecordingClient> p2p;
  {
    std::lock_guard<std::mutex> guard(p2pMutex_);
    p2p = std::move(p2pOutput_);
  }
  p2p.reset();
}
