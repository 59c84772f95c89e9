#include "home/CameraSettingView.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/BitrateChoices.h"
#include "core/base/GlobalValues.h"
#include "core/base/TextOps.h"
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
#include "home/UpdateFirmware.h"
#include "ui/BGTextLayout.h"
#include "ui/BottomButton.h"
#include "ui/ExternalLink.h"
#include "ui/ExtraTexts.h"
#include "ui/GlobalMethod.h"
#include "ui/ItemPopEditBox.h"
#include "ui/ItemSelectListStd.h"
#include "ui/ItemSwitchButtonStd.h"
#include "ui/LanguageManager.h"
#include "ui/LayoutValues.h"
#include "ui/LoadingLayer.h"
#include "ui/PopListView.h"
#include "ui/TopBar.h"
#include "ui/UITemplateLayout.h"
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
constexpr int kTextOk = 4;
constexpr int kTextContinuous = 294;
constexpr int kTextLocalStorage = 321;
constexpr int kTextType = 335;
constexpr int kTextResolution = 336;
constexpr int kTextDefaultStorage = 337;
constexpr int kTextLevelUsage = 343;  // 343, 344, 345: Low, Mid, High
constexpr int kTextManualUsage = 346;
constexpr int kTextBitrate = 347;
constexpr int kTextFrameRate = 348;
constexpr int kTextUpdateFirmware = 365;
constexpr int kTextCurrentFirmware = 366;
constexpr int kTextLatestFirmware = 367;
constexpr int kTextFirmwareWait = 368;
constexpr int kTextUpdateNow = 369;
constexpr int kTextFirmwareWarning = 370;
constexpr int kTextSdCard = 373;
constexpr int kTextTryAgain = 612;

constexpr const char* kStorageRowName = "SelectCloundStorage";
constexpr const char* kTypeRowName = "m_pRecordingType";
constexpr const char* kMoreStorageKey = "0";
constexpr const char* kMotionSlider = "Motion";
constexpr const char* kSoundSlider = "Sound";
constexpr int kMaxSensitivity = 10;
constexpr float kDetectionPanelHeight = 300;
constexpr const char* kUpgradeFirst = "Please upgrade your camera's firmware to the latest version.";
constexpr const char* kConfirmFormat = "Are you sure to format your SD card? The data in the card will be erased!";
constexpr const char* kFormat = "Format";

constexpr const char* kRebootNow = "Reboot now";
constexpr const char* kLater = "Later";
constexpr const char* kRebootLater = "The new setting takes effect when the camera next restarts.";
constexpr int kTextConfirmReboot = 372;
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

// A whole decimal integer, sign allowed; false for anything else.
bool parseDecimal(const std::string& digits, int* out) {
  if (digits.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(digits.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

cocos2d::ui::Widget* sectionTitle(float width, const std::string& title) {
  return BGTextLayout::createInset(cocos2d::Size(width, 80), cocos2d::Color3B(202, 203, 204), 200, title, 28, 0);
}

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
    case FRAME_CMD_FIRMWARE_VERSIONS: onVersionsReply(frame); break;
    case FRAME_CMD_DRIVE_TOKENS:
      if (isServerReply(frame)) onDriveReply(body);
      break;
    // Nothing here asks for 89 or 137: an answer to them is someone else's
    // and must not send the user home.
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
  topBar->setTitle(text(kTextTitle));
  doneButton->setVisible(true);
  unschedule(kFirmwareTimeoutKey);
  listView->removeAllItems();
  built_ = CameraSettingsForm::fromCamera(camera_);
  video_ = built_;
  // Each build shows the stored target, so what a save writes is what the
  // row shows.
  storageChoice_ = built_.storageChoice;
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
  addRow(sectionTitle(size_.width, text(kTextSensitivity)));
  addRow(detectionPanel(f));
  alarmRow_ = ItemSelectListStd::createWithOptions(
      text(kTextMotionAlert), noAction,
      {text(kTextNone), text(kTextMotion), text(kTextSound), text(kTextMotionAndSound), text(kTextPeople)},
      f.alarmMode, true);
  alarmRow_->setName("alarmRow");
  addRow(alarmRow_);
  addRow(sectionTitle(size_.width, text(kTextRecording)));
  addRow(scheduleRow());
  storageRow_ = storageRow(f);
  addRow(storageRow_);
  typeRow_ = recordingTypeRow(f);
  addRow(typeRow_);
  addRow(videoColumn());
  sensorRow_ = ItemSelectListStd::createWithOptions(
      text(kTextAlarmType), noAction, {text(kTextPerimeter), text(kTextInterior), text(kTextNone)}, f.sensorType, true);
  sensorRow_->setName("sensorRow");
  addRow(sensorRow_);

  ntscRow_ = nullptr;
  if (f.hasVideoSizes) {
    auto* wifi = commandRow(text(kTextUpdateWifi), [this] { showWifiPage(); });
    wifi->setName("wifiRow");
    addRow(wifi);
    auto* firmware = commandRow(text(kTextUpdateFirmware), [this] { checkFirmwareVersions(); });
    firmware->setName("firmwareRow");
    addRow(firmware);
    ntscRow_ = UIEditCellButton::createStyle3(rowSize, text(kTextPalNtsc), "", noAction, true);
    ntscRow_->setName("ntscRow");
    ntscRow_->setOptions({{CameraSettingsForm::kPal, text(kTextPal)}, {CameraSettingsForm::kNtsc, text(kTextNtsc)}});
    ntscRow_->selectOptionByKey(f.shownNtscKey);
    addRow(ntscRow_);
    auto* sdCard = commandRow(text(kTextSdCard), [this] { checkSdCard(); });
    sdCard->setName("sdCardRow");
    addRow(sdCard);
    auto* reboot = commandRow(text(kTextReboot), [this] { confirmReboot(); });
    reboot->setName("rebootRow");
    addRow(reboot);
  }
  if (ownCamera_ && !f.hasVideoSizes) {
    // This PC is the camera: it leaves the role or signs out, it is not
    // deleted from here.
    auto* exitRow = commandRow(text(kTextSwitchToViewer), [this] { confirmExitCameraMode(); });
    exitRow->setName("Switch App Type");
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
  } else {
    auto* remove = cocos2d::ui::Button::create();
    remove->setName("deleteButton");
    remove->setScale9Enabled(true);
    remove->setContentSize(cocos2d::Size(size_.width, 80));
    remove->setTitleFontName("fonts/arial.ttf");
    remove->setTitleFontSize(32);
    remove->setTitleText(text(kTextDelete));
    remove->addClickEventListener([this](cocos2d::Ref*) { confirmDelete(); });
    addRow(remove);
  }
  addRow(UITemplateLayout::createSpacer(cocos2d::Size(size_.width, 20)));
  listView->refreshView();
}

UIEditCellButton* CameraSettingView::commandRow(const std::string& title, std::function<void()> action) {
  auto* row = UIEditCellButton::createStyle3(cocos2d::Size(size_.width, kRowHeight), title, "",
                                             [](cocos2d::Ref*) {}, true);
  row->setClickCallback([action](cocos2d::Ref*) { action(); });
  return row;
}

// --- Alarm sensitivity ----------------------------------------------------------

cocos2d::ui::Widget* CameraSettingView::detectionPanel(const CameraSettingsForm& f) {
  auto* panel = cocos2d::ui::Layout::create();
  panel->setName("detectionPanel");
  panel->setContentSize(cocos2d::Size(size_.width, kDetectionPanelHeight));
  auto noAction = [](cocos2d::Ref*) {};
  motionRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextMotionDetect), noAction, f.motionDetect);
  motionRow_->setName("motionRow");
  motionRow_->setPosition(cocos2d::Vec2(0, 200));
  panel->addChild(motionRow_);
  addSensitivity(panel, "video-setting-motion-icon.png", kMotionSlider, f.motionSensitivity, 175);
  soundRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextSoundDetect), noAction, f.soundDetect);
  soundRow_->setName("soundRow");
  soundRow_->setPosition(cocos2d::Vec2(0, 50));
  panel->addChild(soundRow_);
  addSensitivity(panel, "video-setting-sound-icon.png", kSoundSlider, f.soundSensitivity, 25);
  return panel;
}

void CameraSettingView::addSensitivity(cocos2d::ui::Layout* panel, const char* icon, const char* name, int percent,
                                       float y) {
  float w = size_.width;
  auto* image = cocos2d::ui::ImageView::create(icon);
  image->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  image->setPosition(cocos2d::Vec2(30, y));
  panel->addChild(image);
  auto* slider = cocos2d::ui::Slider::create();
  slider->setName(name);
  slider->loadBarTexture("video-slider-track-icon.png");
  slider->loadSlidBallTextures("video-setting-potentiometer-icon.png", "video-setting-potentiometer-icon.png", "");
  slider->loadProgressBarTexture("pub_bu_white1.png");
  slider->setScale9Enabled(true);
  slider->setContentSize(cocos2d::Size(w - 180, 4));
  slider->setPosition(cocos2d::Vec2(w / 2, y));
  slider->setMaxPercent(kMaxSensitivity);
  slider->setPercent(percent);
  slider->addEventListener([this](cocos2d::Ref* sender, cocos2d::ui::Slider::EventType) { onSensitivityChanged(sender); });
  panel->addChild(slider);
  auto* value = cocos2d::ui::Text::create(std::to_string(percent), "fonts/arial.ttf", 32);
  value->setName(std::string(name) + "Value");
  value->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  value->setPosition(cocos2d::Vec2(w - 60, y));
  panel->addChild(value);
  (std::string(name) == kMotionSlider ? motionSlider_ : soundSlider_) = slider;
}

// Any step or tap of a slider: its figure follows.
void CameraSettingView::onSensitivityChanged(cocos2d::Ref* sender) {
  auto* slider = dynamic_cast<cocos2d::ui::Slider*>(sender);
  if (!slider || !slider->getParent()) return;
  auto* value = dynamic_cast<cocos2d::ui::Text*>(slider->getParent()->getChildByName(slider->getName() + "Value"));
  if (value) value->setString(std::to_string(slider->getPercent()));
}

// --- Recording target and type -----------------------------------------------------

UIEditCellButton* CameraSettingView::storageRow(const CameraSettingsForm& f) {
  auto* row = UIEditCellButton::createStyle1(cocos2d::Size(size_.width, kRowHeight),
                                             ExtraTexts::get(ExtraTexts::kStoragePlan), text(kTextNone),
                                             [this](cocos2d::Ref* sender) { onStorageChanged(sender); }, true);
  row->setName(kStorageRowName);
  std::vector<EditCellOption> options;
  if (f.hasVideoSizes) {
    options.push_back({std::to_string(CameraSettingsForm::kEncryptedStorage), text(kTextDefaultStorage)});
    options.push_back({std::to_string(CameraSettingsForm::kLocalStorage), text(kTextLocalStorage)});
  }
  options.push_back({std::to_string(CameraSettingsForm::kDriveStorage), ExtraTexts::get(ExtraTexts::kGoogleDrive)});
  options.push_back({kMoreStorageKey, ExtraTexts::get(ExtraTexts::kMoreCloudStorage)});
  row->setOptions(options);
  if (f.storageChoice != CameraSettingsForm::kNoStorage) row->selectOptionByKey(std::to_string(f.storageChoice));
  return row;
}

UIEditCellButton* CameraSettingView::recordingTypeRow(const CameraSettingsForm& f) {
  auto* row = UIEditCellButton::createStyle6(cocos2d::Size(size_.width, kRowHeight), text(kTextType),
                                             ExtraTexts::get(ExtraTexts::kNotAvailable), [](cocos2d::Ref*) {});
  row->setName(kTypeRowName);
  row->setOptions({{"0", text(kTextMotionAlert)}, {"1", text(kTextContinuous)}});
  row->setValueTextColor(cocos2d::Color4B(150, 150, 150, 255));
  row->setEditable(false);
  if (!f.recordingTypeKey.empty()) {
    row->selectOptionByKey(f.recordingTypeKey);
    row->setEditable(true);
  }
  return row;
}

void CameraSettingView::onStorageChanged(cocos2d::Ref* sender) {
  auto* row = dynamic_cast<UIEditCellButton*>(sender);
  if (!row || row->getName() != kStorageRowName) return;
  std::string key = row->getValueKey().key;
  if (key == kMoreStorageKey) {
    // The plans screen changes nothing here: the stored target stays, as
    // the row's "None" says.
    row->setValueText(text(kTextNone));
    storageChoice_ = CameraSettingsForm::kNoStorage;
    if (mode() == kModeViewer) HomeScreens::open(HomeScreens::kCloudStorage, "CloudStorage", "Cloud Storage");
  } else {
    if (key == std::to_string(CameraSettingsForm::kDriveStorage)) requestDriveToken();
    int chosen = CameraSettingsForm::kNoStorage;
    if (parseDecimal(key, &chosen) && chosen != CameraSettingsForm::kNoStorage) storageChoice_ = chosen;
  }
  updateTypeRow();
}

void CameraSettingView::updateTypeRow() {
  if (!typeRow_ || !storageRow_) return;
  if (storageRow_->getValueText() == text(kTextNone)) {
    typeRow_->setValueText(ExtraTexts::get(ExtraTexts::kNotAvailable));
    typeRow_->setEditable(false);
    return;
  }
  if (storageChoice_ == CameraSettingsForm::kLocalStorage) {
    typeRow_->selectOptionByKey("1");
    typeRow_->setEditable(true);
  } else if (storageChoice_ != CameraSettingsForm::kEncryptedStorage) {
    typeRow_->setEditable(false);
  }
}

void CameraSettingView::requestDriveToken() {
  if (!ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_DRIVE_TOKENS, FRAME_CMD_REQ, "{}", GatewayFrame::kModeAes,
                                                  GatewayFrame::kServerAddrId))
    return;
  drivePending_ = true;
  coverScreen();
}

// The session keeps the tokens of a successful answer (never shown or
// logged here). Only the server's plain "no" leads to its Drive page, over
// https and after the user agreed; any other answer is an error.
void CameraSettingView::onDriveReply(const std::string& body) {
  if (!drivePending_) return;
  drivePending_ = false;
  LoadingLayer::hide();
  Json::Value reply = stringToJson(body);
  if (jsonfields::isStatusOk(reply)) return;
  const Json::Value& status = jsonfields::member(reply, "status");
  std::string page = webBaseUrl + "/token/google?state=" + std::to_string(AccountData::getInstance()->getAccountId());
  if (!status.isIntegral() || status.asInt() != 0 || page.compare(0, 8, "https://") != 0 ||
      !ExternalLink::open(page, ExternalLink::Kind::kServer, ExtraTexts::get(ExtraTexts::kDriveNotLinked))) {
    std::string said = jsonfields::getText(reply, "message");
    message(said.empty() ? text(kTextTryAgain) : said);
  }
}

// --- Video and bandwidth --------------------------------------------------------------

cocos2d::ui::Widget* CameraSettingView::videoColumn() {
  videoColumn_ = cocos2d::ui::Layout::create();
  videoColumn_->setName("videoColumn");
  videoColumn_->setContentSize(cocos2d::Size(size_.width, 0));
  bandwidthRow_ = ItemSelectListStd::createWithOptions(
      text(kTextBandwidth), [this](cocos2d::Ref*) { rebuildVideoColumn(); }, {text(kTextAuto), text(kTextManual)},
      video_.bandwidth, true);
  bandwidthRow_->setName("bandwidthRow");
  videoColumn_->addChild(bandwidthRow_);
  rebuildVideoColumn();
  return videoColumn_;
}

// Keeps "Video and bandwidth" as the first row and builds what its choice
// shows under it.
void CameraSettingView::rebuildVideoColumn() {
  if (!videoColumn_ || !bandwidthRow_) return;
  video_.bandwidth = bandwidthRow_->getSelectedIndex();
  bandwidthRow_->retain();
  videoColumn_->removeAllChildren();
  videoColumn_->addChild(bandwidthRow_);
  bandwidthRow_->release();
  levelRow_ = nullptr;
  resolutionRow_ = nullptr;
  bitrateRow_ = nullptr;
  frameRateRow_ = nullptr;
  usageText_ = nullptr;
  if (video_.bandwidth == 1) buildManualVideoRows();
  else buildLevelRows();
}

void CameraSettingView::buildLevelRows() {
  levelRow_ = ItemSelectListStd::createWithOptions(
      text(kTextLevel), [this](cocos2d::Ref* sender) { onLevelChanged(sender); },
      {text(kTextLow), text(kTextMid), text(kTextHigh)}, video_.level, true);
  levelRow_->setName("levelRow");
  videoColumn_->addChild(levelRow_);
  usageText_ = addUsageText(text(kTextLevelUsage + video_.level));
  addColumnEnd();
}

void CameraSettingView::onLevelChanged(cocos2d::Ref*) {
  if (!levelRow_) return;
  video_.level = levelRow_->getSelectedIndex();
  if (usageText_ && video_.level >= 0 && video_.level <= 2) usageText_->setString(text(kTextLevelUsage + video_.level));
}

namespace {

std::string manualUsage(const std::string& size, int bitrate) {
  int gigabytes = CameraSettingsForm::monthlyGigabytes(size, bitrate);
  if (gigabytes < 0) return "";
  return replaceAll(text(kTextManualUsage), "xxx", std::to_string(gigabytes));
}

}  // namespace

void CameraSettingView::buildManualVideoRows() {
  resolutionRow_ = UIEditCellButton::createStyle1(cocos2d::Size(size_.width, kRowHeight), text(kTextResolution), "",
                                                  [this](cocos2d::Ref* sender) { onVideoSizeChanged(sender); }, true);
  resolutionRow_->setName("resolutionRow");
  std::vector<EditCellOption> sizes;
  for (const CameraSettingsForm::SizeChoice& c : video_.videoSizes) sizes.push_back({std::to_string(c.index), c.text});
  resolutionRow_->setOptions(sizes);
  if (video_.resolution >= 0) resolutionRow_->selectOptionByKey(std::to_string(video_.resolution));
  videoColumn_->addChild(resolutionRow_);

  // A size that offers no bitrate leaves the row shown but closed.
  std::vector<std::string> bitrates = getBitrateNames(video_.videoSize);
  bool noBitrates = bitrates.empty();
  if (noBitrates) bitrates = {"-"};
  bitrateRow_ = ItemSelectListStd::createWithOptions(
      text(kTextBitrate), [this](cocos2d::Ref* sender) { onBitrateChanged(sender); }, bitrates,
      noBitrates ? 0 : video_.bitrate, true);
  bitrateRow_->setName("bitrateRow");
  if (noBitrates) bitrateRow_->setTouchEnabled(false);
  videoColumn_->addChild(bitrateRow_);

  std::vector<std::string> rates;
  for (int fps = 1; fps <= CameraSettingsForm::kLastFrameRate + 1; ++fps) rates.push_back(std::to_string(fps));
  frameRateRow_ = ItemSelectListStd::createWithOptions(
      text(kTextFrameRate),
      [this](cocos2d::Ref*) {
        if (frameRateRow_) video_.frameRate = frameRateRow_->getSelectedIndex();
      },
      rates, video_.frameRate, true);
  frameRateRow_->setName("frameRateRow");
  videoColumn_->addChild(frameRateRow_);
  usageText_ = addUsageText(manualUsage(video_.videoSize, video_.bitrate));
  addColumnEnd();
}

// A new size offers its own bitrates: the rows start again from its
// defaults.
void CameraSettingView::onVideoSizeChanged(cocos2d::Ref*) {
  if (!resolutionRow_) return;
  int index = -1;
  if (!parseDecimal(resolutionRow_->getValueKey().key, &index)) return;
  video_.chooseResolution(index);
  rebuildVideoColumn();
}

void CameraSettingView::onBitrateChanged(cocos2d::Ref*) {
  if (!bitrateRow_ || getBitrateNames(video_.videoSize).empty()) return;
  video_.bitrate = bitrateRow_->getSelectedIndex();
  if (usageText_) usageText_->setString(manualUsage(video_.videoSize, video_.bitrate));
}

cocos2d::ui::Text* CameraSettingView::addUsageText(const std::string& shown) {
  auto* usage = cocos2d::ui::Text::create(shown, "fonts/arial.ttf", 24);
  usage->setName("usageText");
  usage->setTextAreaSize(cocos2d::Size(size_.width - 60, 0));
  usage->setAnchorPoint(cocos2d::Vec2(0, 0));
  auto* holder = cocos2d::ui::Layout::create();
  float height = std::max(usage->getContentSize().height, 40.0f);
  holder->setContentSize(cocos2d::Size(size_.width, height));
  usage->setPosition(cocos2d::Vec2(30, 0));
  holder->addChild(usage);
  videoColumn_->addChild(holder);
  return usage;
}

void CameraSettingView::addColumnEnd() {
  videoColumn_->addChild(UITemplateLayout::createSpacer(cocos2d::Size(size_.width, 10)));
  videoColumn_->addChild(
      UITemplateLayout::createLine(cocos2d::Size(size_.width, 1), cocos2d::Color3B(200, 200, 200), 255, 30));
  UITemplateLayout::stackChildren(videoColumn_);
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
  if (motionSlider_) f.motionSensitivity = std::clamp(motionSlider_->getPercent(), 0, kMaxSensitivity);
  if (soundSlider_) f.soundSensitivity = std::clamp(soundSlider_->getPercent(), 0, kMaxSensitivity);
  f.alarmMode = alarmRow_->getSelectedIndex();
  f.sensorType = sensorRow_->getSelectedIndex();
  if (ntscRow_) f.ntscKey = ntscRow_->getValueKey().key;
  f.storageChoice = storageChoice_;
  // A type the row does not offer (it is closed) stays as stored.
  std::string typeKey = typeRow_ ? typeRow_->getValueKey().key : "";
  f.recordingTypeKey = typeRow_ && typeRow_->isEditable() && (typeKey == "0" || typeKey == "1") ? typeKey : "";
  if (bandwidthRow_) f.bandwidth = bandwidthRow_->getSelectedIndex();
  f.level = levelRow_ ? levelRow_->getSelectedIndex() : video_.level;
  f.resolution = video_.resolution;
  f.videoSize = video_.videoSize;
  bool bitrates = !getBitrateNames(video_.videoSize).empty();
  f.bitrate = bitrateRow_ && bitrates ? bitrateRow_->getSelectedIndex() : video_.bitrate;
  f.frameRate = frameRateRow_ ? frameRateRow_->getSelectedIndex() : video_.frameRate;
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
  if (page_ == kPageFirmware) {
    goHome();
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
      text(kTextConfirmReboot), "", nullptr,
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
  onDeviceOutcome(static_cast<int>(outcome.step), outcome.text);
}

void CameraSettingView::onDeviceOutcome(int stepValue, const std::string& shown) {
  using Step = DeviceCommand::Step;
  auto offerFormat = [this](const std::string& said) {
    PopListView::showMessageWithButton(
        said, "", [this](cocos2d::Ref*, PopListView::ButtonType) { confirmFormatSdCard(); }, kFormat);
  };
  switch (static_cast<Step>(stepValue)) {
    case Step::kNothing: break;
    case Step::kGoHome: goHome(); break;
    case Step::kQuerySdInfo:
      // The overlay of the check stays until the figures come.
      if (DeviceCommand::send(camera_, DeviceCommand::body(DeviceCommand::kSdInfo))) {
        deviceWait_.expect(camera_.addr_id, DeviceCommand::kSdInfo);
      } else {
        LoadingLayer::hide();
      }
      break;
    case Step::kShowSdInfo:
    case Step::kOfferFormat: offerFormat(shown); break;
    case Step::kFormatDone: PopListView::showMessage(shown, "", [this](cocos2d::Ref*) { querySdCard(); }); break;
    case Step::kFirmwareDone:
    case Step::kFirmwareFailed:
      message(shown);
      if (page_ == kPageFirmware) goHome();
      break;
    case Step::kMessage: message(shown); break;
  }
}

// --- Firmware ----------------------------------------------------------------------------

void CameraSettingView::checkFirmwareVersions() {
  // A serial number that names no model can get no answer: say so now
  // instead of leaving the overlay up until it times out.
  if (!FirmwareOffer::askVersions(camera_)) {
    message(ExtraTexts::get(ExtraTexts::kNoFirmwareInfo));
    return;
  }
  versionsPending_ = true;
  coverScreen();
}

void CameraSettingView::onVersionsReply(EventCustonServerFrame* frame) {
  if (!versionsPending_ || frame->getSender() != GatewayFrame::kServerAddrId) return;
  versionsPending_ = false;
  LoadingLayer::hide();
  Json::Value reply = stringToJson(frame->getBody());
  if (!jsonfields::isStatusOk(reply) || jsonfields::getText(reply, "type").empty()) {
    message(jsonfields::getText(reply, "message"));
    return;
  }
  std::string model = FirmwareOffer::modelOf(FirmwareOffer::serialOf(camera_.parameters));
  FirmwareOffer offer;
  if (!FirmwareOffer::fromReply(reply, frame->getSender(), model, &offer)) {
    message(ExtraTexts::get(ExtraTexts::kNoFirmwareInfo));
    return;
  }
  std::string firmware = FirmwareOffer::firmwareOf(camera_.parameters);
  std::string shown =
      text(kTextCurrentFirmware) + firmware + "\n" + text(kTextLatestFirmware) + offer.version + " ";
  if (firmware == offer.version) {
    PopListView::showMessageWithButton(shown, "", nullptr, text(kTextOk));
    return;
  }
  PopListView::showMessageWithButton(
      shown, "", [this, offer](cocos2d::Ref*, PopListView::ButtonType) { upgradeFirmware(offer); },
      text(kTextUpdateNow));
}

void CameraSettingView::upgradeFirmware(const FirmwareOffer& offer) {
  if (!DeviceCommand::send(camera_, DeviceCommand::firmwareBody(offer.url, offer.md5, offer.version))) {
    message(text(kTextCameraOffline));
    return;
  }
  deviceWait_.expect(camera_.addr_id, DeviceCommand::kFirmware);
  showFirmwareWaitPage();
}

void CameraSettingView::showFirmwareWaitPage() {
  page_ = kPageFirmware;
  doneButton->setVisible(false);
  listView->removeAllItems();
  topBar->setTitle(text(kTextFirmwareWait));
  cocos2d::ui::Layout* column = UpdateFirmware::createWaitColumn(size_, text(kTextFirmwareWarning));
  column->setName("firmwareWait");
  listView->pushBackCustomItem(column);
  listView->refreshView();
  // Silence is no success: after a long wait the user hears so and may go.
  scheduleOnce(
      [this](float) {
        if (page_ != kPageFirmware || !deviceWait_.isPending()) return;
        deviceWait_.clear();
        message(ExtraTexts::get(ExtraTexts::kNoCameraAnswer));
      },
      kFirmwareAnswerSeconds, kFirmwareTimeoutKey);
}

// --- SD card ------------------------------------------------------------------------------

void CameraSettingView::checkSdCard() {
  if (!DeviceCommand::supportsSdCard(FirmwareOffer::firmwareOf(camera_.parameters))) {
    message(kUpgradeFirst);
    return;
  }
  if (!DeviceCommand::send(camera_, DeviceCommand::body(DeviceCommand::kSdCheck))) {
    message(text(kTextCameraOffline));
    return;
  }
  deviceWait_.expect(camera_.addr_id, DeviceCommand::kSdCheck);
  coverScreen();
}

void CameraSettingView::querySdCard() {
  if (!DeviceCommand::send(camera_, DeviceCommand::body(DeviceCommand::kSdInfo))) {
    message(text(kTextCameraOffline));
    return;
  }
  deviceWait_.expect(camera_.addr_id, DeviceCommand::kSdInfo);
  coverScreen();
}

void CameraSettingView::confirmFormatSdCard() {
  PopListView::showConfirmWithTexts(
      kConfirmFormat, "", nullptr, [this](cocos2d::Ref*, PopListView::ButtonType) { formatSdCard(); }, text(kTextOk),
      nullptr, text(kTextCancel));
}

void CameraSettingView::formatSdCard() {
  if (!DeviceCommand::send(camera_, DeviceCommand::body(DeviceCommand::kSdFormat))) {
    message(text(kTextCameraOffline));
    return;
  }
  deviceWait_.expect(camera_.addr_id, DeviceCommand::kSdFormat);
  coverScreen();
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
