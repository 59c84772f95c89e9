#include "home/CameraSettingView.h"

#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/SessionLogout.h"
#include "core/session/CameraData.h"
#include "core/session/ServerChangeMgr.h"
#include "home/DeviceCommand.h"
#include "home/CameraScheduleRow.h"
#include "home/HomeScreens.h"
#include "ui/BottomButton.h"
#include "ui/GlobalMethod.h"
#include "ui/ItemPopEditBox.h"
#include "ui/ItemSelectListStd.h"
#include "ui/ItemSwitchButtonStd.h"
#include "ui/LanguageManager.h"
#include "ui/LayoutValues.h"
#include "ui/LoadingLayer.h"
#include "ui/PopListView.h"
#include "ui/TopBar.h"
#include "ui/UIEditCellButton.h"

namespace {

constexpr int kTextNext = 2;
constexpr int kTextNone = 13;
constexpr int kTextDone = 16;
constexpr int kTextIp = 23;
constexpr int kTextTitle = 290;
constexpr int kTextName = 291;
constexpr int kTextAlarmType = 303;
constexpr int kTextInterior = 306;
constexpr int kTextPerimeter = 307;
constexpr int kTextPalNtsc = 315;
constexpr int kTextPal = 316;
constexpr int kTextRebootNotice = 317;
constexpr int kTextNtsc = 318;
constexpr int kTextOnOff = 319;
constexpr int kTextAudio = 320;
constexpr int kTextFlip = 322;
constexpr int kTextTorch = 323;
constexpr int kTextAuto = 324;
constexpr int kTextManual = 325;
constexpr int kTextSensitivity = 326;
constexpr int kTextMotionDetect = 327;
constexpr int kTextSoundDetect = 328;
constexpr int kTextMotion = 329;
constexpr int kTextSound = 330;
constexpr int kTextMotionAndSound = 331;
constexpr int kTextPeople = 332;
constexpr int kTextMotionAlert = 333;
constexpr int kTextBandwidth = 338;
constexpr int kTextLevel = 339;
constexpr int kTextLow = 340;
constexpr int kTextMid = 341;
constexpr int kTextHigh = 342;
constexpr int kTextDelete = 353;
constexpr int kTextConfirmDelete = 354;
constexpr int kTextUpdateWifi = 364;
constexpr int kTextReboot = 371;
constexpr int kTextDeviceOffline = 378;
constexpr int kTextCameraOffline = 379;
constexpr int kTextSwitchToViewer = 26;
constexpr int kTextLogout = 27;
constexpr int kTextConfirmExitCameraMode = 383;
constexpr int kTextSomethingWrong = 616;
constexpr int kTextNoName = 384;
constexpr int kTextRecording = 334;
constexpr int kTextWifiAp = 447;
constexpr int kTextWifiPassword = 448;
constexpr int kCodeCameraOffline = 37;
constexpr int kTextCancel = 5;

constexpr const char* kRebootNow = "Reboot now";
constexpr const char* kLater = "Later";
constexpr const char* kRebootLater = "The new setting takes effect when the camera next restarts.";
constexpr const char* kConfirmReboot = "Reboot the camera now?";
constexpr const char* kWifiNoSsid = "Please input the Wi-Fi name!";
constexpr const char* kWifiSsidTooLong = "The Wi-Fi name is longer than 32 bytes!";
constexpr const char* kWifiBadPassword = "The Wi-Fi password must be 8 to 63 characters or 64 hex digits!";

constexpr float kRowHeight = 100;

std::string text(int id) { return getLangString(id); }

int mode() { return AccountData::getInstance()->getMode(); }

void queue(uint8_t cmd, const Json::Value& body, int cryptMode, int target) {
  ServerChangeMgr::getInstance()->addRequest(cmd, FRAME_CMD_REQ, jsonToString(body), cryptMode, target);
}

void queueToServer(uint8_t cmd, const Json::Value& body) {
  queue(cmd, body, GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
}

void coverScreen() { LoadingLayer::show(false, true, 120); }

}  // namespace

CameraSettingView* CameraSettingView::create(const cocos2d::Size& size, const CameraInfo& camera, bool ownCamera,
                                             int returnTarget) {
  auto* view = new (std::nothrow) CameraSettingView();
  if (view && view->initWithCamera(size, camera, ownCamera, returnTarget)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

CameraSettingView::~CameraSettingView() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  CC_SAFE_RELEASE_NULL(parentLayout_);
}

bool CameraSettingView::initWithCamera(const cocos2d::Size& size, const CameraInfo& camera, bool ownCamera,
                                       int returnTarget) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  size_ = size;
  camera_ = camera;
  ownCamera_ = ownCamera;
  returnTarget_ = returnTarget;
  setName("CameraSettingView");
  setContentSize(size);
  setTouchEnabled(true);

  if (mode() != kModeViewer) {
    auto* background = cocos2d::ui::ImageView::create(backgroundImage);
    background->setPosition(cocos2d::Vec2(size.width / 2, size.height / 2));
    addChild(background, -1);
  }
  topBar = TopBar::createWithTitle(text(kTextTitle));
  topBar->setPosition(cocos2d::Vec2(0, size.height - topBarHeight - statusBarHeight));
  addChild(topBar, 100);
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](cocos2d::Ref* sender) { onBack(sender); });
  topBar->setLeftButton(back);
  doneButton = cocos2d::ui::Button::create();
  doneButton->setName("Done");
  doneButton->setScale9Enabled(true);
  doneButton->setContentSize(cocos2d::Size(80, 80));
  doneButton->setTitleFontName("fonts/arial.ttf");
  doneButton->setTitleFontSize(32);
  doneButton->setTitleText(text(kTextDone));
  doneButton->addClickEventListener([this](cocos2d::Ref*) { save(); });
  topBar->setRightButton(doneButton);

  listView = cocos2d::ui::ListView::create();
  listView->setName("List");
  listView->setDirection(cocos2d::ui::ScrollView::Direction::VERTICAL);
  listView->setContentSize(cocos2d::Size(size.width, size.height - topBarHeight - statusBarHeight));
  listView->setPosition(cocos2d::Vec2::ZERO);
  addChild(listView);
  return true;
}

void CameraSettingView::setParentLayout(cocos2d::ui::Layout* layout) {
  CC_SAFE_RETAIN(layout);
  CC_SAFE_RELEASE(parentLayout_);
  parentLayout_ = layout;
}

void CameraSettingView::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  scheduleOnce([this](float) { loadCamera(); }, kLoadDelay, kLoadKey);
}

void CameraSettingView::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void CameraSettingView::message(const std::string& shown) { PopListView::showMessage(shown, "", nullptr); }

void CameraSettingView::loadCamera() {
  if (ownCamera_) queueToServer(FRAME_CMD_CAMERA_LIST, Json::Value(Json::objectValue));
  Json::Value body(Json::objectValue);
  body["cameraId"] = static_cast<Json::UInt>(camera_.id);
  queueToServer(FRAME_CMD_CAMERA_GET, body);
  loadPending_ = true;
  coverScreen();
}

bool CameraSettingView::isServerReply(EventCustonServerFrame* frame) const {
  return frame->getSender() == GatewayFrame::kServerAddrId;
}

void CameraSettingView::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getType() != FRAME_CMD_RES) return;
  const std::string& body = frame->getBody();
  switch (frame->getCmd()) {
    case FRAME_CMD_CAMERA_GET:
      if (isServerReply(frame)) onCameraReply(body);
      break;
    case FRAME_CMD_CAMERA_LIST:
      // This PC's own camera list; the home keeps it current otherwise.
      if (isServerReply(frame) && ownCamera_ && jsonfields::isStatusOk(stringToJson(body)))
        AccountData::getInstance()->parseCameraListReply(body);
      break;
    case FRAME_CMD_CAMERA_DELETE:
    case FRAME_CMD_HUB_DELETE:
      if (isServerReply(frame)) onDeleteReply(body);
      break;
    case FRAME_CMD_DEVICE_CHECK:
      if (isServerReply(frame)) onCheckReply(body);
      break;
    case FRAME_CMD_CAMERA_EDIT: {
      // In viewer mode the camera itself answers the edit.
      int from = mode() == kModeViewer ? camera_.addr_id : GatewayFrame::kServerAddrId;
      if (frame->getSender() == from) onSaveReply(body);
      break;
    }
    case FRAME_CMD_DEVICE_COMMAND: onDeviceReply(frame); break;
    case FRAME_CMD_USER_SET_MODE:
      if (isServerReply(frame)) onModeReply(body);
      break;
    default: break;
  }
}

// Only the record of this screen's camera is taken: a reply another screen
// asked for would otherwise make Done edit that other camera.
void CameraSettingView::onCameraReply(const std::string& body) {
  if (!loadPending_) return;
  Json::Value reply = stringToJson(body);
  const Json::Value& info = jsonfields::member(reply, "info");
  bool ok = jsonfields::isStatusOk(reply);
  if (ok && (!info.isObject() || jsonfields::getInt(info, "id") != camera_.id)) return;
  loadPending_ = false;
  LoadingLayer::hide();
  if (!ok) {
    message(jsonfields::getText(reply, "message"));
    return;
  }
  camera_.camera_handler_id = jsonfields::getInt(info, "camera_handler_id");
  camera_.name = jsonfields::getText(info, "name");
  camera_.username = jsonfields::getText(info, "username");
  camera_.password = jsonfields::getText(info, "password");
  const Json::Value& parameters = jsonfields::member(info, "parameters");
  if (parameters.isString()) camera_.parameters = parameters.asString();
  if (parameters.isObject()) camera_.parameters = jsonToString(parameters);
  macAddress_ = jsonfields::getText(info, "mac_address");
  camera_.spare_text1 = macAddress_;
  camera_.addr_id = jsonfields::getInt(info, "addr_id");
  camera_.hub_id = jsonfields::getInt(info, "hub_id");
  camera_.ip_address = jsonfields::getText(info, "ip_address");
  camera_.rtsp_port = jsonfields::getInt(info, "rtsp_port");
  camera_.http_port = jsonfields::getInt(info, "http_port");
  buildList();
}

void CameraSettingView::addRow(cocos2d::ui::Widget* row) {
  if (row) listView->pushBackCustomItem(row);
}

void CameraSettingView::buildList() {
  page_ = kPageRows;
  doneButton->setVisible(true);
  listView->removeAllItems();
  built_ = CameraSettingsForm::fromCamera(camera_);
  const CameraSettingsForm& f = built_;
  cocos2d::Size rowSize(size_.width, kRowHeight);
  auto noAction = [](cocos2d::Ref*) {};

  nameRow_ = ItemPopEditBox::createWithText(text(kTextName), f.name, "");
  nameRow_->setName("nameRow");
  addRow(nameRow_);
  auto* ipRow = ItemPopEditBox::createWithText(text(kTextIp), f.ip, "");
  ipRow->setName("ipRow");
  ipRow->setTouchEnabled(false);
  addRow(ipRow);
  liveRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextOnOff), noAction, f.live);
  liveRow_->setName("liveRow");
  addRow(liveRow_);
  audioRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextAudio), noAction, f.audio);
  audioRow_->setName("audioRow");
  addRow(audioRow_);
  torchRow_ = nullptr;
  if (f.hasTorchRow) {
    torchRow_ = ItemSelectListStd::createWithOptions(text(kTextTorch), noAction, {text(kTextAuto), text(kTextManual)},
                                                     f.torchMode, true);
    torchRow_->setName("torchRow");
    addRow(torchRow_);
  }
  flipRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextFlip), noAction, f.flip);
  flipRow_->setName("flipRow");
  addRow(flipRow_);
  auto* sensitivity = cocos2d::ui::Text::create(text(kTextSensitivity), "fonts/arial.ttf", 32);
  addRow(sensitivity);
  motionRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextMotionDetect), noAction, f.motionDetect);
  motionRow_->setName("motionRow");
  addRow(motionRow_);
  soundRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextSoundDetect), noAction, f.soundDetect);
  soundRow_->setName("soundRow");
  addRow(soundRow_);
  alarmRow_ = ItemSelectListStd::createWithOptions(
      text(kTextMotionAlert), noAction,
      {text(kTextNone), text(kTextMotion), text(kTextSound), text(kTextMotionAndSound), text(kTextPeople)},
      f.alarmMode, true);
  alarmRow_->setName("alarmRow");
  addRow(alarmRow_);
  addRow(cocos2d::ui::Text::create(text(kTextRecording), "fonts/arial.ttf", 32));
  addRow(scheduleRow());
  bandwidthRow_ = ItemSelectListStd::createWithOptions(text(kTextBandwidth), noAction,
                                                       {text(kTextAuto), text(kTextManual)}, f.bandwidth, true);
  bandwidthRow_->setName("bandwidthRow");
  addRow(bandwidthRow_);
  levelRow_ = ItemSelectListStd::createWithOptions(text(kTextLevel), noAction,
                                                   {text(kTextLow), text(kTextMid), text(kTextHigh)}, f.level, true);
  levelRow_->setName("levelRow");
  addRow(levelRow_);
  sensorRow_ = ItemSelectListStd::createWithOptions(
      text(kTextAlarmType), noAction, {text(kTextPerimeter), text(kTextInterior), text(kTextNone)}, f.sensorType, true);
  sensorRow_->setName("sensorRow");
  addRow(sensorRow_);

  ntscRow_ = nullptr;
  if (f.hasVideoSizes) {
    auto* wifi = UIEditCellButton::createStyle3(rowSize, text(kTextUpdateWifi), "", noAction, true);
    wifi->setName("wifiRow");
    wifi->setClickCallback([this](cocos2d::Ref*) { showWifiPage(); });
    addRow(wifi);
    ntscRow_ = UIEditCellButton::createStyle3(rowSize, text(kTextPalNtsc), "", noAction, true);
    ntscRow_->setName("ntscRow");
    ntscRow_->setOptions({{CameraSettingsForm::kPal, text(kTextPal)}, {CameraSettingsForm::kNtsc, text(kTextNtsc)}});
    ntscRow_->selectOptionByKey(f.shownNtscKey);
    addRow(ntscRow_);
    auto* reboot = UIEditCellButton::createStyle3(rowSize, text(kTextReboot), "", noAction, true);
    reboot->setName("rebootRow");
    reboot->setClickCallback([this](cocos2d::Ref*) { confirmReboot(); });
    addRow(reboot);
  }
  if (ownCamera_ && !f.hasVideoSizes) {
    // This PC is the camera: it leaves the role or signs out, it is not
    // deleted from here.
    auto* exitRow = UIEditCellButton::createStyle3(rowSize, text(kTextSwitchToViewer), "", noAction, true);
    exitRow->setName("Switch App Type");
    exitRow->setClickCallback([this](cocos2d::Ref*) { confirmExitCameraMode(); });
    addRow(exitRow);
    auto* logoutButton = cocos2d::ui::Button::create();
    logoutButton->setName("logoutButton");
    logoutButton->setScale9Enabled(true);
    logoutButton->setContentSize(cocos2d::Size(size_.width, 80));
    logoutButton->setTitleFontName("fonts/arial.ttf");
    logoutButton->setTitleFontSize(32);
    logoutButton->setTitleText(text(kTextLogout));
    logoutButton->addClickEventListener([this](cocos2d::Ref*) { logout(); });
    addRow(logoutButton);
    listView->refreshView();
    return;
  }
  auto* remove = cocos2d::ui::Button::create();
  remove->setName("deleteButton");
  remove->setScale9Enabled(true);
  remove->setContentSize(cocos2d::Size(size_.width, 80));
  remove->setTitleFontName("fonts/arial.ttf");
  remove->setTitleFontSize(32);
  remove->setTitleText(text(kTextDelete));
  remove->addClickEventListener([this](cocos2d::Ref*) { confirmDelete(); });
  addRow(remove);
  listView->refreshView();
}

CameraSettingsForm CameraSettingView::formFromRows() const {
  CameraSettingsForm f = built_;
  if (page_ != kPageRows || !nameRow_) return f;
  f.name = nameRow_->getText();
  f.live = liveRow_->isOn();
  f.audio = audioRow_->isOn();
  if (torchRow_) f.torchMode = torchRow_->getSelectedIndex();
  f.flip = flipRow_->isOn();
  f.motionDetect = motionRow_->isOn();
  f.soundDetect = soundRow_->isOn();
  f.alarmMode = alarmRow_->getSelectedIndex();
  f.bandwidth = bandwidthRow_->getSelectedIndex();
  f.level = levelRow_->getSelectedIndex();
  f.sensorType = sensorRow_->getSelectedIndex();
  if (ntscRow_) f.ntscKey = ntscRow_->getValueKey().key;
  return f;
}

void CameraSettingView::save() {
  if (page_ != kPageRows || !nameRow_) return;
  CameraSettingsForm form = formFromRows();
  if (form.name.empty()) {
    message(text(kTextNoName));
    return;
  }
  if (mode() == kModeViewer) {
    // A camera that never joined has no address to send to; this PC's own
    // address would send the edit to itself.
    if (camera_.addr_id <= 0 || camera_.addr_id == SessionState::getInstance()->get().ownAddrId) {
      message(text(kTextCameraOffline));
      return;
    }
    if (checkNeeded_) {
      Json::Value body(Json::objectValue);
      body["addrId"] = static_cast<Json::UInt>(camera_.addr_id);
      queueToServer(FRAME_CMD_DEVICE_CHECK, body);
      checkPending_ = true;
      coverScreen();
      return;
    }
  }
  sendEdit();
}

namespace {

CameraSettingView::OwnCameraSaved& ownCameraSavedHook() {
  static CameraSettingView::OwnCameraSaved hook;
  return hook;
}

}  // namespace

void CameraSettingView::setOwnCameraSavedHook(OwnCameraSaved hook) { ownCameraSavedHook() = std::move(hook); }

// This PC's record as saved; the edit carries no address id, the record
// keeps the one it has.
void CameraSettingView::keepSavedRecord() {
  AccountData* session = AccountData::getInstance();
  Json::Value saved = stringToJson(savedBody_);
  if (!saved.isObject()) return;
  saved["addr_id"] = session->getLocalCameraInfo().addr_id;
  session->getCameraData()->updateCameraInfo(jsonToString(saved));
}

void CameraSettingView::sendEdit() {
  bool rebootNeeded = false;
  Json::Value body = formFromRows().body(camera_, macAddress_, &rebootNeeded);
  rebootNeeded_ = rebootNeeded;
  // Against the rows as they were built from the record: the form writes
  // its own keys, so the record's text itself never compares equal.
  ownSettingsChanged_ = body != built_.body(camera_, macAddress_, nullptr);
  savedBody_ = jsonToString(body);
  savePending_ = true;
  if (mode() == kModeViewer) {
    queue(FRAME_CMD_CAMERA_EDIT, body, GatewayFrame::kModePlain, camera_.addr_id);
    coverScreen();
    return;
  }
  queueToServer(FRAME_CMD_CAMERA_EDIT, body);
  coverScreen();
  queue(FRAME_CMD_CAMERA_LIVE_STATE, body, GatewayFrame::kModeAes, -2);
}

void CameraSettingView::onCheckReply(const std::string& body) {
  if (!checkPending_) return;
  checkPending_ = false;
  LoadingLayer::hide();
  Json::Value reply = stringToJson(body);
  if (jsonfields::isStatusOk(reply) && jsonfields::getInt(reply, "mode") == kModeCamera) {
    checkNeeded_ = false;
    save();
    return;
  }
  message(text(kTextDeviceOffline));
}

void CameraSettingView::onSaveReply(const std::string& body) {
  if (!savePending_) return;
  savePending_ = false;
  LoadingLayer::hide();
  Json::Value reply = stringToJson(body);
  if (jsonfields::isStatusOk(reply)) {
    afterSave(rebootNeeded_);
    return;
  }
  if (jsonfields::getInt(reply, "code") == kCodeCameraOffline) {
    message(text(kTextCameraOffline));
    return;
  }
  message(jsonfields::getText(reply, "message"));
}

void CameraSettingView::afterSave(bool rebootNeeded) {
  Json::Value body = formFromRows().body(camera_, macAddress_, nullptr);
  camera_.name = jsonfields::getText(body, "name");
  camera_.parameters = jsonfields::getText(body, "parameters");
  if (mode() != kModeViewer) {
    // The camera screen under this one captures by the record: it takes
    // the saved settings before it shows again.
    if (ownCamera_) keepSavedRecord();
    if (ownCamera_ && parentLayout_ && ownCameraSavedHook()) ownCameraSavedHook()(ownSettingsChanged_);
    leaveScene();
    return;
  }
  if (!rebootNeeded) {
    goHome();
    return;
  }
  // The camera restarts only on the user's word; later, the saved value
  // waits for its next restart.
  CameraInfo camera = camera_;
  PopListView::showConfirmWithTexts(
      text(kTextRebootNotice), "", nullptr,
      [camera](cocos2d::Ref*, PopListView::ButtonType) {
        DeviceCommand::send(camera, DeviceCommand::body(DeviceCommand::kReboot));
        GlobalMethod::getInstance()->showMain();
      },
      kRebootNow,
      [](cocos2d::Ref*, PopListView::ButtonType) {
        GlobalMethod::getInstance()->showMain();
        PopListView::showMessage(kRebootLater, "", nullptr);
      },
      kLater);
}

void CameraSettingView::confirmDelete() {
  PopListView::showConfirm(text(kTextConfirmDelete), "", nullptr,
                           [this](cocos2d::Ref*, PopListView::ButtonType) { deleteCamera(); }, nullptr);
}

// The user confirmed deleting this camera: the camera goes, never the hub
// it is attached to.
void CameraSettingView::deleteCamera() {
  Json::Value body(Json::objectValue);
  body["cameraId"] = static_cast<Json::UInt>(camera_.id);
  queueToServer(FRAME_CMD_CAMERA_DELETE, body);
  deletePending_ = true;
  coverScreen();
}

void CameraSettingView::onDeleteReply(const std::string& body) {
  if (!deletePending_) return;
  deletePending_ = false;
  LoadingLayer::hide();
  Json::Value reply = stringToJson(body);
  if (!jsonfields::isStatusOk(reply)) {
    message(jsonfields::getText(reply, "message"));
    return;
  }
  AccountData* data = AccountData::getInstance();
  data->removeCameraSnapshot(camera_.id, camera_.addr_id);
  // The home's grid must not offer the deleted camera until the next list.
  data->removeCamera(camera_.id);
  data->setDeviceListChanged(true);
  if (mode() != kModeViewer) {
    leaveScene();
    return;
  }
  // The Z-Wave store takes the answer; nothing here waits for it.
  queueToServer(FRAME_CMD_ZWAVE_DEVICE_LIST, Json::Value(Json::objectValue));
  goHome();
}

void CameraSettingView::goHome() { GlobalMethod::getInstance()->showMain(); }

void CameraSettingView::leaveScene() {
  if (!parentLayout_) {
    // Camera and hub mode have no viewer home to show.
    if (mode() == kModeHub) {
      GlobalMethod::getInstance()->goToHubHome();
    } else if (mode() == kModeCamera) {
      GlobalMethod::getInstance()->goToCameraHome();
    } else {
      goHome();
    }
    return;
  }
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(parentLayout_);
  cocos2d::Director::getInstance()->replaceScene(scene);
}

void CameraSettingView::onBack(cocos2d::Ref*) {
  if (page_ == kPageWifi) {
    buildList();
    return;
  }
  if (mode() != kModeViewer) {
    leaveScene();
    return;
  }
  if (returnTarget_ == kReturnVideo) {
    if (camera_.id == 0 || !HomeScreens::openVideo(camera_)) goHome();
    return;
  }
  if (returnTarget_ == kReturnHubEditor) {
    HubInfo hub = AccountData::getInstance()->getHubInfoById(camera_.hub_id);
    if (hub.id <= 0 || !HomeScreens::openHubEditor(hub)) goHome();
    return;
  }
  goHome();
}

cocos2d::ui::Widget* CameraSettingView::scheduleRow() {
  return CameraScheduleRow::create(size_.width, camera_.id, [this] { openSchedules(); });
}

void CameraSettingView::openSchedules() {
  CameraScheduleRow::openList(this, camera_.id, mode() == kModeViewer);
}

void CameraSettingView::showWifiPage() {
  page_ = kPageWifi;
  doneButton->setVisible(false);
  listView->removeAllItems();
  auto* column = cocos2d::ui::Layout::create();
  column->setLayoutType(cocos2d::ui::Layout::Type::VERTICAL);
  ssidRow_ = ItemPopEditBox::createWithText(text(kTextWifiAp), "", "");
  ssidRow_->setName("ssidRow");
  wifiPasswordRow_ = ItemPopEditBox::createWithText(text(kTextWifiPassword), "", "");
  wifiPasswordRow_->setName("wifiPasswordRow");
  wifiPasswordRow_->setPassword(true);
  wifiPasswordRow_->setShowPasswordOption(true);
  auto* gap = cocos2d::ui::Layout::create();
  gap->setContentSize(cocos2d::Size(size_.width, 30));
  auto* next = BottomButton::create(cocos2d::Size(size_.width, 80), "", text(kTextNext), nullptr,
                                    [this](cocos2d::Ref*) { changeWifi(); });
  next->setName("wifiNext");
  float height = 0;
  for (cocos2d::ui::Widget* row : std::initializer_list<cocos2d::ui::Widget*>{ssidRow_, wifiPasswordRow_, gap, next}) {
    column->addChild(row);
    height += row->getContentSize().height;
  }
  column->setContentSize(cocos2d::Size(size_.width, height));
  listView->pushBackCustomItem(column);
  listView->refreshView();
}

// The camera leaves its network on this command: a name or password it
// cannot join would strand it, so those never go out.
void CameraSettingView::changeWifi() {
  if (page_ != kPageWifi || !ssidRow_) return;
  std::string ssid = ssidRow_->getText();
  std::string password = wifiPasswordRow_->getText();
  switch (DeviceCommand::checkWifi(ssid, password)) {
    case DeviceCommand::WifiCheck::kNoSsid: message(kWifiNoSsid); return;
    case DeviceCommand::WifiCheck::kSsidTooLong: message(kWifiSsidTooLong); return;
    case DeviceCommand::WifiCheck::kNoPassword:
    case DeviceCommand::WifiCheck::kBadPassword: message(kWifiBadPassword); return;
    case DeviceCommand::WifiCheck::kOk: break;
  }
  if (!DeviceCommand::send(camera_, DeviceCommand::wifiBody(ssid, password))) {
    message(text(kTextCameraOffline));
    return;
  }
  deviceWait_.expect(camera_.addr_id, DeviceCommand::kWifi);
  coverScreen();
}

void CameraSettingView::confirmReboot() {
  PopListView::showConfirmWithTexts(
      kConfirmReboot, "", nullptr,
      [this](cocos2d::Ref*, PopListView::ButtonType) {
        if (!DeviceCommand::send(camera_, DeviceCommand::body(DeviceCommand::kReboot))) {
          message(text(kTextCameraOffline));
          return;
        }
        deviceWait_.expect(camera_.addr_id, DeviceCommand::kReboot);
        coverScreen();
      },
      text(kTextReboot), nullptr, text(kTextCancel));
}

void CameraSettingView::onDeviceReply(EventCustonServerFrame* frame) {
  DeviceCommand::Reply reply;
  if (!deviceWait_.take(frame, &reply)) return;
  DeviceCommand::Outcome outcome = DeviceCommand::outcomeOf(reply);
  if (outcome.hideOverlay) LoadingLayer::hide();
  switch (outcome.step) {
    case DeviceCommand::Step::kGoHome: goHome(); break;
    case DeviceCommand::Step::kNothing: break;
    default: message(outcome.text); break;
  }
}

// --- This PC's own camera: leaving the role, signing out ------------------------

namespace {

std::function<void()>& resetBuffersHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void CameraSettingView::setResetBuffersHook(std::function<void()> hook) { resetBuffersHook() = std::move(hook); }

void CameraSettingView::confirmExitCameraMode() {
  PopListView::removeFromScene();
  PopListView::showConfirm(text(kTextConfirmExitCameraMode), "", nullptr,
                           [this](cocos2d::Ref*, PopListView::ButtonType) { exitCameraMode(); }, nullptr);
}

// The role changes only once the server agreed: a refused change must not
// leave this PC a viewer while the server still counts it a camera.
void CameraSettingView::exitCameraMode() {
  if (modePending_) return;
  Json::Value body(Json::objectValue);
  body["mode"] = kModeViewer;
  queueToServer(FRAME_CMD_USER_SET_MODE, body);
  modePending_ = true;
  coverScreen();
}

void CameraSettingView::onModeReply(const std::string& body) {
  if (!modePending_) return;
  modePending_ = false;
  LoadingLayer::hide();
  Json::Value reply = stringToJson(body);
  int newMode = jsonfields::getInt(reply, "mode");
  if (!jsonfields::isStatusOk(reply) || newMode < kModeViewer || newMode > kModeHub) {
    if (jsonfields::isStatusOk(reply)) cocos2d::log("error:mode error");
    message(text(kTextSomethingWrong));
    return;
  }
  if (resetBuffersHook()) resetBuffersHook()();
  AccountData* session = AccountData::getInstance();
  session->setMode(newMode);
  cocos2d::UserDefault::getInstance()->setIntegerForKey("Mode", newMode);
  // "modeInfo" comes as an object or as its text.
  const Json::Value& info = jsonfields::member(reply, "modeInfo");
  Json::Value modeInfo = info.isString() ? stringToJson(info.asString()) : info;
  if (newMode == kModeViewer) {
    if (jsonfields::member(modeInfo, "cameraList").isArray()) session->setCameraList(modeInfo["cameraList"]);
    if (jsonfields::member(modeInfo, "hubList").isArray()) session->setHubList(modeInfo["hubList"]);
    GlobalMethod::getInstance()->goToMainScene();
    return;
  }
  std::string infoText = modeInfo.isObject() ? jsonToString(modeInfo) : "";
  if (newMode == kModeCamera) {
    if (!infoText.empty()) {
      session->setLocalCameraInfo(infoText);
      session->setLocalHubInfo(infoText);
    }
    GlobalMethod::getInstance()->goToCameraHome();
    return;
  }
  if (!infoText.empty()) session->setLocalHubInfo(infoText);
  GlobalMethod::getInstance()->goToHubHome();
}

// The logout request is written before the session is reset, so the
// server's session ends too.
void CameraSettingView::logout() {
  if (resetBuffersHook()) resetBuffersHook()();
  logoutAndReset();
  loginMode = kModeViewer;
  GlobalMethod::getInstance()->goToLogin();
}
