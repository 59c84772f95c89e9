#include "app/AppHooks.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <json/value.h>

#include "account/AutoLogin.h"
#include "account/ChangeMode.h"
#include "account/CloudStorage.h"
#include "account/ContactsScene.h"
#include "account/LoginCompletion.h"
#include "account/LoginScene.h"
#include "account/Notifications.h"
#include "account/TutorialScene.h"
#include "account/UpdateContactInfo.h"
#include "account/UserInfoList.h"
#include "app/About.h"
#include "app/PlatformSecretStore.h"
#include "app/PlatformUserFolders.h"
#include "cocos2d.h"
#include "core/link/LinuxNetLanSink.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/LinuxNetP2PSink.h"
#include "core/session/AccountData.h"
#include "core/session/CameraAlarmState.h"
#include "core/session/ServerChangeMgr.h"
#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "devicehost/Alarm.h"
#include "devicehost/AlarmDisarm.h"
#include "devicehost/capture/CameraController.h"
#include "devicehost/CameraMain.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/record/LocalStorage.h"
#include "devicehost/HubContral.h"
#include "devicehost/ftp/HubFtpService.h"
#include "home/CameraSettingView.h"
#include "home/EditScheduleView.h"
#include "home/EditHubView.h"
#include "home/EventListScene.h"
#include "home/HomeScreens.h"
#include "home/HubLayout.h"
#include "home/UpdateCameraInfo.h"
#include "home/Main.h"
#include "home/UpdateFirmware.h"
#include "home/VideoEventListScene.h"
#include "player/recorded/NetCameraFileService.h"
#include "player/VideoPlayView.h"
#include "home/MenuLayer.h"
#include "security/AutomationStore.h"
#include "security/SceneListLayout.h"
#include "security/SchedulesList.h"
#include "security/SecurityData.h"
#include "security/TriggerListLayout.h"
#include "security/SecurityLayer.h"
#include "zwave/screens/ZWaveAddDevice.h"
#include "zwave/screens/ZWaveControllerList.h"
#include "zwave/screens/ZWaveControllerSettings.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/screens/ZWaveDeviceEventListScene.h"
#include "zwave/icons/ZWaveMainIcon.h"
#include "zwave/screens/ZWaveRemoveDevice.h"
#include "zwave/store/ZWaveReport.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "ui/dialogs/PopEditBox.h"
#include "ui/dialogs/PopListView.h"

namespace {

constexpr int kTextNewVersion = 648;  // "There is a app new version, do you want to update now?"

}  // namespace

void AppHooks::install() {
  installSecretStore();
  installUserFolders();
  installScreens();
  installHomeScreens();
  installSecurity();
  installDeviceHost();
  installSession();
}

void AppHooks::installSecretStore() {
  // Never freed: link threads may read secrets while the process ends.
  static PlatformSecretStore* store = new PlatformSecretStore();
  SecretStore::setPlatformStore(store);
}

void AppHooks::installUserFolders() {
  // Never freed, like the secret store: a recorder may ask while the
  // process ends.
  static PlatformUserFolders* folders = new PlatformUserFolders();
  UserFolders::setPlatform(folders);
}

void AppHooks::installScreens() {
  GlobalMethod::Screens screens;
  screens.login = [] { return LoginScene::createScene(); };
  screens.autoLogin = [](int mode, int userId, const std::string& token) {
    return AutoLogin::createScene(mode, userId, token);
  };
  screens.viewerHome = [](const cocos2d::Size& size) -> cocos2d::ui::Layout* { return Main::create(size); };
  screens.cameraHome = [] { return CameraMain::createScene(); };
  // In hub mode the controller relays the hub's cameras from the first home
  // screen on, until sign-out or a change of mode ends it.
  screens.hubHome = [](const cocos2d::Size& size) -> cocos2d::ui::Layout* {
    HubContral::getInstance();
    return HubLayout::create(size);
  };
  screens.cameraCall = [](const cocos2d::Size& size, const CameraInfo& camera) -> cocos2d::ui::Layout* {
    return VideoPlayView::create(size, camera, false, 0, true);
  };
  GlobalMethod::setScreens(std::move(screens));
  PopEditBox::setEditBoxFactory(
      [](const std::string& placeholder, bool password) { return LoginScene::createEditBox(placeholder, password); });
}

void AppHooks::installHomeScreens() {
  using Size = cocos2d::Size;
  using Layout = cocos2d::ui::Layout;
  HomeScreens::Hooks hooks;
  hooks.screens[HomeScreens::kSettings] = [](const Size& size) -> Layout* { return ContactsScene::create(size); };
  hooks.screens[HomeScreens::kRoleChoice] = [](const Size& size) -> Layout* { return ChangeMode::createWithSize(size); };
  hooks.screens[HomeScreens::kNotifications] = [](const Size& size) -> Layout* {
    return Notifications::create(size);
  };
  hooks.screens[HomeScreens::kUserList] = [](const Size& size) -> Layout* { return UserInfoList::create(size); };
  hooks.screens[HomeScreens::kOwnContact] = [](const Size& size) -> Layout* {
    return UpdateContactInfo::create(size, AccountData::getInstance()->getSessionUserId());
  };
  hooks.screens[HomeScreens::kAbout] = [](const Size& size) -> Layout* { return About::createWithSize(size); };
  hooks.screens[HomeScreens::kTutorial] = [](const Size& size) -> Layout* { return TutorialScene::create(size, true); };
  hooks.screens[HomeScreens::kEvents] = [](const Size& size) -> Layout* { return EventListScene::create(size); };
  hooks.schedules = [](const Size& size, int cameraId, cocos2d::Node* returnTo) -> Layout* {
    SchedulesList* list = SchedulesList::create(size, cameraId);
    if (list && returnTo) list->setReturnTarget(returnTo);
    return list;
  };
  hooks.screens[HomeScreens::kCloudStorage] = [](const Size& size) -> Layout* { return CloudStorage::create(size); };
  hooks.cloudStorage = [](const Size& size, cocos2d::Node* returnTo) -> Layout* {
    CloudStorage* screen = CloudStorage::create(size);
    if (screen && returnTo) screen->setParentLayout(returnTo);
    return screen;
  };
  // The service's own cameras have their settings screen, IP cameras their form.
  hooks.cameraSettings = [](const Size& size, const CameraInfo& camera) -> Layout* {
    if (camera.type != 1) return UpdateCameraInfo::create(size, camera.id, UpdateCameraInfo::kFromVideo);
    return CameraSettingView::create(size, camera, false, CameraSettingView::kReturnVideo);
  };
  hooks.hubEditor = [](const Size& size, const HubInfo& hub) -> Layout* { return EditHubView::create(size, hub); };
  hooks.video = [](const Size& size, const CameraInfo& camera) -> Layout* {
    return VideoPlayView::create(size, camera, false, 0, false);
  };
  hooks.recordedVideo = [](const Size& size, const CameraInfo& camera, int64_t startMs) -> Layout* {
    return VideoPlayView::create(size, camera, true, startMs, false);
  };
  hooks.securityState = [] { return SecurityData::getInstance()->getStateName(); };
  hooks.showPendingSiren = [] {
    AccountData* session = AccountData::getInstance();
    SecurityData* security = SecurityData::getInstance();
    if (session->isAlarmShown() || !security->isAlarmPending()) return;
    session->setAlarmShown(true);
    security->setAlarmPending(false);
    Alarm::show();
  };
  hooks.deviceTiles = [] { return ZWaveMainIcon::createAllDeviceIcons(); };
  hooks.screens[HomeScreens::kSecurity] = [](const Size& size) -> Layout* { return SecurityLayer::create(size); };
  SecurityLayer::setMenuFactory([](const Size& size) -> Layout* { return MenuLayer::create(size); });
  hooks.screens[HomeScreens::kScenes] = [](const Size& size) -> Layout* {
    return SceneListLayout::create(size, kSceneListRun);
  };
  hooks.screens[HomeScreens::kTriggers] = [](const Size& size) -> Layout* { return TriggerListLayout::create(size); };
  hooks.screens[HomeScreens::kZWave] = [](const Size& size) -> Layout* { return ZWaveControllerList::create(size); };
  ZWaveControllerSettings::Screens controllerScreens;
  controllerScreens.add = [](const Size& size, int addrId, uint32_t homeId) -> Layout* {
    return ZWaveAddDevice::create(size, addrId, homeId);
  };
  controllerScreens.remove = [](const Size& size, int addrId, uint32_t homeId) -> Layout* {
    return ZWaveRemoveDevice::create(size, addrId, homeId);
  };
  ZWaveControllerSettings::setScreens(std::move(controllerScreens));
  ZWaveDeviceEventListScene::setRecordingOpener(
      [](const CameraInfo& camera, int64_t startMs) { return HomeScreens::openRecordedVideo(camera, startMs); });
  ZWaveControllerList::setMenuOpener([](int addrId, uint32_t homeId) { return ZWaveControllerSettings::open(addrId, homeId); });
  HomeScreens::setHooks(std::move(hooks));

  VideoPlayView::Hooks videoHooks;
  videoHooks.firmwareUpdate = [](const Size& size, const CameraInfo& camera) -> Layout* {
    return UpdateFirmware::create(size, camera);
  };
  videoHooks.cameraSettings = [](const Size& size, const CameraInfo& camera) -> Layout* {
    return CameraSettingView::create(size, camera, false, CameraSettingView::kReturnVideo);
  };
  videoHooks.cameraForm = [](const Size& size, const CameraInfo& camera) -> Layout* {
    return UpdateCameraInfo::create(size, camera.id, UpdateCameraInfo::kFromVideo);
  };
  videoHooks.cameraEvents = [](const Size& size, const CameraInfo& camera) -> Layout* {
    return VideoEventListScene::create(size, camera.id);
  };
  VideoPlayView::setHooks(std::move(videoHooks));
}

void AppHooks::installSecurity() {
  installAutomationStore();
  SecurityData::Hooks model;
  model.showSiren = [] { Alarm::show(); };
  model.dismissSiren = [] { Alarm::dismiss(); };
  model.sessionError = [](const std::string& body) { handleNetErrorBody(body); };
  SecurityData::setHooks(std::move(model));
  AccountData::SecurityHooks hooks;
  hooks.panelState = [](int armLevel, int armStatus) { SecurityData::getInstance()->updateState(armLevel, armStatus); };
  hooks.signedOut = [] {
    SecurityData::getInstance()->reset();
    // The next account must not see this one's devices before its login lands.
    if (ZWaveData* store = ZWaveData::existing()) store->clear();
    // Nor wait out this one's value re-read limit: its first screens ask at once.
    ZWaveReport::resetReadLimit();
  };
  AccountData::setSecurityHooks(std::move(hooks));
  BaseSceneControl::setSecuritySwitch([](bool on) {
    SecurityData* model = SecurityData::getInstance();
    model->setEnabled(on);
    if (on) model->requestStatus();
  });
}

// The scene and trigger screens read the Z-Wave store through plain copies
// of its records.
void AppHooks::installAutomationStore() {
  AutomationStore::Source source;
  source.devices = [] {
    std::vector<AutomationDevice> out;
    for (const ZWaveDevice& d : ZWaveData::getInstance()->getDeviceList()) {
      AutomationDevice copy;
      copy.id = d.id;
      copy.name = d.name;
      copy.models = d.models;
      copy.parameters = d.parameters;
      out.push_back(std::move(copy));
    }
    return out;
  };
  source.model = [](int id) {
    ZWaveModelDef def = ZWaveData::getInstance()->getModelDef(id);
    AutomationModel model;
    model.id = def.id;
    for (const ZWaveSceneValue& v : def.sceneValues) {
      model.sceneValues.push_back({v.modelId, v.valueName, v.scene, v.instance, v.classId, v.index, v.valueType});
    }
    for (const ZWaveTriggerValue& v : def.triggerValues) model.triggerValues.push_back({v.modelId, v.valueName, v.trigger});
    return model;
  };
  AutomationStore::setSource(std::move(source));
  // Back from a camera's schedules: its settings screen or IP camera form.
  SchedulesList::Hooks schedules;
  schedules.openCamera = [](int cameraId) {
    CameraInfo camera = AccountData::getInstance()->getCameraInfoById(cameraId);
    return camera.id != 0 && HomeScreens::openCameraSettings(camera);
  };
  schedules.editor = [](const cocos2d::Size& size, const ScheduleInfo& schedule, bool isEdit, int cameraId,
                        SchedulesList* returnTo) -> cocos2d::ui::Layout* {
    EditScheduleView* editor = EditScheduleView::create(size, schedule, isEdit, cameraId);
    if (editor && returnTo) editor->setParentLayout(returnTo);
    return editor;
  };
  SchedulesList::setHooks(std::move(schedules));
}

void AppHooks::installDeviceHost() {
  // Runs on the detecting thread, as the hub control's alarm calls did.
  // The controller lives with the camera and hub screens; an alarm raised
  // while none exists has no countdown to start.
  CameraAlarmState::getInstance()->setAlarmListener([](int cameraId, int type) {
    HubContral::withInstance([cameraId, type](HubContral& hub) {
      hub.raiseAlarm(cameraId);
      if (type == CameraAlarmState::kTypeMotion) hub.onMotionAlarm();
      if (type == CameraAlarmState::kTypeFace) hub.onFaceAlarm();
      if (type == CameraAlarmState::kTypeSound) hub.onSoundAlarm();
    });
  });
  // A viewer's P2P play and stop reach the P2P output of this PC's camera
  // on the P2P receive thread.
  LinuxNetP2PSink::PlayHooks play;
  play.start = [] { HubContral::withInstance([](HubContral& hub) { hub.startP2PPlay(); }); };
  play.stop = [] { HubContral::withInstance([](HubContral& hub) { hub.stopP2PPlay(); }); };
  play.ack = [] { HubContral::withInstance([](HubContral& hub) { hub.p2pPlayAck(); }); };
  play.mediaKey = [] { return AccountData::getInstance()->getDeviceKey(); };
  LinuxNetP2PSink::setPlayHooks(std::move(play));
  // The live-stream buffers describe the size the capture controller stored
  // and ask the running controller to reopen its encoder at a new rate.
  CameraServer::Hooks buffers;
  buffers.captureSize = [](uint16_t* width, uint16_t* height) {
    *width = AccountData::getInstance()->getVideoWidth();
    *height = AccountData::getInstance()->getVideoHeight();
  };
  // Called on reader threads: the camera screen cannot free the controller
  // meanwhile.
  buffers.restartEncoder = [](int bitrate) {
    AccountData::getInstance()->withLocalDeviceController(
        [bitrate](CameraController& controller) { controller.restartEncoder(bitrate); });
  };
  buffers.requestKeyFrame = [] {
    AccountData::getInstance()->withLocalDeviceController(
        [](CameraController& controller) { controller.requestKeyFrame(); });
  };
  CameraServer::getInstance()->setHooks(std::move(buffers));
  LocalStorage::Hooks store;
  store.sendReport = [](const std::string& body) {
    return GatewayLinkPort::get()->sendFrame(FRAME_CMD_FILE_SAVED, 0, body, GatewayFrame::kModeAes,
                                             GatewayFrame::kServerAddrId);
  };
  LocalStorage::setInstanceHooks(std::move(store));
  // The local test store that recordings in bucket "s3bkt" are fetched
  // from: a configuration value, empty unless the environment names one.
  RecordedClipAddress::Config stores;
  if (const char* store = getenv("ORVENDALE_TEST_STORE"); store && *store) stores.testStore = store;
  VideoPlayView::setRecordingStores(stores);
  // Recordings this PC keeps itself are played from its own store.
  NetCameraFileService::setLocalReader([](const std::string& name, int64_t offset, int64_t length) {
    StoredFileData stored = LocalStorage::getInstance()->openRecordingFile(name, offset, length);
    NetCameraFileService::LocalRead read;
    read.found = stored.found;
    read.fileSize = stored.fileSize;
    read.data = std::move(stored.data);
    return read;
  });
  // The camera screen's bars open the settings of this PC's camera and the
  // hub home; the security system's alarm sounds the siren there.
  CameraMain::Hooks camera;
  camera.cameraSettings = [](const cocos2d::Size& size, CameraMain* returnTo) -> cocos2d::ui::Layout* {
    CameraSettingView* view = CameraSettingView::create(size, AccountData::getInstance()->getLocalCameraInfo(), true,
                                                        CameraSettingView::kReturnVideo);
    if (view) view->setParentLayout(returnTo);
    return view;
  };
  camera.hubHome = [](const cocos2d::Size& size, CameraMain* returnTo) -> cocos2d::ui::Layout* {
    HubLayout* home = HubLayout::create(size);
    if (home) home->setParentLayout(returnTo);
    return home;
  };
  // The hub-mode home's rows read the live state of each camera.
  HubLayout::Hooks hubHome;
  hubHome.alarmRunning = [](int cameraId) {
    bool running = false;
    HubContral::withInstance([&](HubContral& hub) { running = hub.hasAlarm(cameraId); });
    return running;
  };
  hubHome.recording = [](int cameraId) {
    bool recording = false;
    HubContral::withInstance([&](HubContral& hub) { recording = hub.isCameraRecording(cameraId); });
    return recording;
  };
  hubHome.linkError = [](const std::string& body) { handleNetErrorBody(body); };
  hubHome.roleChoice = [](const cocos2d::Size& size) -> cocos2d::ui::Layout* { return ChangeMode::createWithSize(size); };
  HubLayout::setHooks(std::move(hubHome));
  camera.takeSecurityAlarm = [] {
    SecurityData* security = SecurityData::getInstance();
    if (!security->isAlarmPending()) return false;
    security->setAlarmPending(false);
    return true;
  };
  CameraMain::setHooks(std::move(camera));
  // A save on that settings screen: the camera screen captures by the
  // saved record at once, or stops when the camera was switched off.
  CameraSettingView::setOwnCameraSavedHook([](bool changed) {
    AccountData* session = AccountData::getInstance();
    CameraMain* screen = session->getCameraMainScreen();
    if (!screen) return;
    if (!changed) {
      screen->applyCameraParameters();
    } else if (session->getLocalCameraInfo().is_live) {
      screen->reloadCameraSettings();
    } else {
      screen->stopCamera();
      screen->setLiveState(false);
    }
  });
  CameraSettingView::setResetBuffersHook([] { CameraServer::getInstance()->resetBuffers(); });
  // The siren's disarm, once the user's password was accepted.
  AlarmDisarm::setDisarmHook([] { return SecurityData::getInstance()->setMode("disarm"); });
}

void AppHooks::installSession() {
  LinuxNetLanSink::setHandler(
      [](uint8_t command, uint8_t type, const std::string& payload, const std::string& address) {
        AccountData::getInstance()->parseLanDatagram(command, type, payload, address);
      });
  ServerChangeMgr::Hooks hooks;
  hooks.refreshView = [](const std::string& view) { GlobalMethod::getInstance()->refreshView(view); };
  hooks.restartSession = [] { GlobalMethod::getInstance()->restartSession(); };
  hooks.goToLogin = [] { GlobalMethod::getInstance()->goToLogin(); };
  hooks.openURL = [](const std::string& url) {
    if (cocos2d::Application* app = cocos2d::Application::getInstance()) app->openURL(url);
  };
  hooks.confirmUpgrade = &AppHooks::confirmUpgrade;
  // The server's Drive tokens (reply 136) are kept by the local store, whose
  // Drive mode stays off until something switches it on.
  hooks.driveTokens = [](const std::string& access, const std::string& refresh, const std::string& folderId) {
    LocalStorage* store = LocalStorage::getInstance();
    store->setGoogleDriveAccessToken(access);
    store->setGoogleDriveRefreshToken(refresh);
    if (!folderId.empty()) store->setGoogleDriveFolderId(folderId);
  };
  ServerChangeMgr::setHooks(std::move(hooks));
}

void AppHooks::confirmUpgrade(std::function<void()> ok, std::function<void()> cancel) {
  // Without a scene no dialog can show: answer as a Cancel, or the request
  // queue would wait for an answer that never comes.
  if (!cocos2d::Director::getInstance()->getRunningScene()) {
    cancel();
    return;
  }
  // A tap outside closes the dialog without either button: that too is a
  // Cancel, so the request queue is never left waiting.
  auto answered = std::make_shared<bool>(false);
  PopListView::showConfirm(
      getLangString(kTextNewVersion), "", nullptr,
      [ok, answered](cocos2d::Ref*, PopListView::ButtonType) {
        *answered = true;
        ok();
      },
      [cancel, answered](cocos2d::Ref*, PopListView::ButtonType) {
        *answered = true;
        cancel();
      });
  cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
  auto* dialog = dynamic_cast<PopListView*>(scene ? scene->getChildByName(PopListView::kNodeName) : nullptr);
  if (!dialog) {
    cancel();
    return;
  }
  dialog->setCloseCallback([cancel, answered](cocos2d::Ref*) {
    if (!*answered) cancel();
  });
}

void AppHooks::installLinkHooks(LinuxNetMgr* link) {
  // A forced logout from the server ends the session here before any
  // screen hears of it: no token, no role, and the next login starts from
  // the default server.
  link->setSessionEndHook([] {
    AccountData::getInstance()->setToken("");
    AccountData::getInstance()->setMode(kModeSignedOut);
    ServerChangeMgr::getInstance()->resetToDefaultServer();
  });
  link->setForegroundRestartHook([] {
    if (showsRestartableModule()) GlobalMethod::getInstance()->restartSession();
  });
  installHubFtp(link);
}

void AppHooks::installHubFtp(LinuxNetMgr* link) {
  // The link owns the service and outlives it, so its calls go to the link
  // itself, not through the port a shutdown takes away first.
  HubFtpService::Hooks hooks;
  hooks.isHub = [] { return AccountData::getInstance()->getMode() == kModeHub; };
  hooks.localAddress = [link] { return link->getLocalIp(); };
  hooks.password = [] { return AccountData::getInstance()->getFtpPassword(); };
  hooks.hubRecord = [] { return AccountData::getInstance()->getHubInfoJson(); };
  hooks.keepHubRecord = [](const std::string& record) { AccountData::getInstance()->setLocalHubInfo(record); };
  hooks.sendHubUpdate = [link](const std::string& body) {
    return link->sendFrame(FRAME_CMD_HUB_UPDATE, 0, body, GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
  };
  hooks.cameraOfUser = [](const std::string& user) {
    AccountData* session = AccountData::getInstance();
    std::vector<int> cameras;
    for (const CameraInfo& camera : session->getCameraList()) cameras.push_back(camera.id);
    return HubFtpService::cameraIdFromUser(user, session->getAccountId(), cameras);
  };
  hooks.accountId = [] { return AccountData::getInstance()->getAccountId(); };
  hooks.converter.headerKey = [] { return AccountData::getInstance()->getServerKey(); };
  hooks.converter.bodyKey = [] { return AccountData::getInstance()->getDeviceKey(); };
  hooks.converter.upload = [link](const std::string& path, int cameraId, int64_t start, int64_t end) {
    return link->offerFile(path, cameraId, start, end);
  };
  hooks.watchAcceptedUploads = [link](std::function<void()> note) { link->setUploadAcceptedHook(std::move(note)); };
  hooks.converter.reportEvent = [link](int cameraId, int type) {
    Json::Value body(Json::objectValue);
    body["cameraId"] = cameraId;
    body["type"] = type;
    link->sendFrame(FRAME_CMD_EVENT_PRODUCE, 0, jsonToString(body), GatewayFrame::kModePlain,
                    GatewayFrame::kServerAddrId);
  };
  std::string folder = cocos2d::FileUtils::getInstance()->getWritablePath() + "ftp-uploads";
  auto service = std::make_shared<HubFtpService>(folder, std::move(hooks));
  link->setWorkerStep([service] { service->step(); });
}

bool AppHooks::showsRestartableModule() {
  BaseSceneControl* viewer = GlobalMethod::getInstance()->getCurrentLayout();
  cocos2d::Scene* running = cocos2d::Director::getInstance()->getRunningScene();
  // The container stays referenced after a sign-out; only one on the
  // running scene is what the user sees.
  if (!viewer || !running || viewer->getScene() != running) return false;
  const std::string module = viewer->getModuleName();
  return module == "Video" || module == "Home" || module == "Settings";
}
