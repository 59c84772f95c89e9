// CameraSettingView: the settings rows, the alarm sensitivity panel and the
// recording target and type rows.
#include "home/CameraSettingView.h"

#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "home/CameraScheduleRow.h"
#include "home/CameraSettingViewShared.h"
#include "home/HomeScreens.h"
#include "ui/widgets/BGTextLayout.h"
#include "ui/dialogs/ExternalLink.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSelectListStd.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/dialogs/PopListView.h"
#include "ui/widgets/TopBar.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/lists/UIEditCellButton.h"

using namespace camerasetting;

namespace {

cocos2d::ui::Widget* sectionTitle(float width, const std::string& title) {
  return BGTextLayout::createInset(cocos2d::Size(width, 80), cocos2d::Color3B(202, 203, 204), 200, title, 28, 0);
}

}  // namespace

// A null row is left out of the list, so callers can pass on a builder's result without testing
// it.
void CameraSettingView::addRow(cocos2d::ui::Widget* row) {
  if (row) listView->pushBackCustomItem(row);
}

// Builds the settings page anew from camera_, so edits not yet stored there are replaced by the
// record's values. It also undoes what the Wi-Fi and firmware pages changed: the title, the Done
// button and the firmware timer.
void CameraSettingView::buildList() {
  page_ = kPageRows;
  topBar->setTitle(text(kTextTitle));
  doneButton->setVisible(true);
  unschedule(kFirmwareTimeoutKey);
  listView->removeAllItems();
  // built_ keeps the values the rows started from, while video_ is a separate copy for the video
  // column, which can change as its rows are rebuilt.
  built_ = CameraSettingsForm::fromCamera(camera_);
  video_ = built_;
  // Each build shows the stored target, so what a save writes is what the
  // row shows.
  storageChoice_ = built_.storageChoice;
  const CameraSettingsForm& f = built_;
  cocos2d::Size rowSize(size_.width, kRowHeight);
  // Most rows need no action on a change: they hold their own state, and formFromRows reads it
  // from them.
  auto noAction = [](cocos2d::Ref*) {};

  nameRow_ = ItemPopEditBox::createWithText(text(kTextName), f.name, "");
  nameRow_->setName("nameRow");
  addRow(nameRow_);
  auto* ipRow = ItemPopEditBox::createWithText(text(kTextIp), f.ip, "");
  ipRow->setName("ipRow");
  // The address is for reading only, so the edit box takes no touches.
  ipRow->setTouchEnabled(false);
  addRow(ipRow);
  liveRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextOnOff), noAction, f.live);
  liveRow_->setName("liveRow");
  addRow(liveRow_);
  audioRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextAudio), noAction, f.audio);
  audioRow_->setName("audioRow");
  addRow(audioRow_);
  // Cleared first because an earlier build may have left a pointer to a row that removeAllItems
  // has just dropped. ntscRow_ below is reset for the same reason.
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
  // Besides returning the panel, this call sets motionRow_, soundRow_ and both slider members.
  addRow(detectionPanel(f));
  // The form's number picks the selected entry, so the order of the texts has to match the
  // numbering of alarmMode. An entry inserted in the middle would shift the meaning of those after
  // it.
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
  // The type row starts from the stored recording type. It follows the target through
  // updateTypeRow only once the storage row reports a change.
  typeRow_ = recordingTypeRow(f);
  addRow(typeRow_);
  addRow(videoColumn());
  sensorRow_ = ItemSelectListStd::createWithOptions(
      text(kTextAlarmType), noAction, {text(kTextPerimeter), text(kTextInterior), text(kTextNone)}, f.sensorType, true);
  sensorRow_->setName("sensorRow");
  addRow(sensorRow_);

  ntscRow_ = nullptr;
  // Only cameras with a choice of video sizes get the command rows and the PAL/NTSC row. The same
  // flag decides which targets storageRow offers and, below, how the list ends.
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
  // Both conditions count: an own camera that does have video sizes still gets the delete button,
  // as does a camera that is not this PC's own.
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

// Makes a row that acts as a button. The callback given at creation does nothing, and the action
// is hung on the click instead; it is copied into the lambda, so it outlives the argument.
UIEditCellButton* CameraSettingView::commandRow(const std::string& title, std::function<void()> action) {
  auto* row = UIEditCellButton::createStyle3(cocos2d::Size(size_.width, kRowHeight), title, "",
                                             [](cocos2d::Ref*) {}, true);
  row->setClickCallback([action](cocos2d::Ref*) { action(); });
  return row;
}

// --- Alarm sensitivity ----------------------------------------------------------

cocos2d::ui::Widget* CameraSettingView::detectionPanel(const CameraSettingsForm& f) {
  // The children are placed by hand, with y counted from the panel's bottom. Each switch sits 25
  // above its slider's line, and the sound pair lies 150 below the motion pair: 200 and 175
  // against 50 and 25.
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
  // The places follow from the width. With w = 640 the icon starts at 30, the slider is 460 wide
  // and centred on 320, so it spans 90 to 550, and the figure starts at 580.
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
  // The maximum has to be set before the position, because setPercent limits its value to the
  // current maximum.
  slider->setMaxPercent(kMaxSensitivity);
  slider->setPercent(percent);
  slider->addEventListener([this](cocos2d::Ref* sender, cocos2d::ui::Slider::EventType) { onSensitivityChanged(sender); });
  panel->addChild(slider);
  auto* value = cocos2d::ui::Text::create(std::to_string(percent), "fonts/arial.ttf", 32);
  // onSensitivityChanged finds the figure by this name, the slider's name plus "Value", among the
  // children of the same panel. Both sliders can therefore share one handler.
  value->setName(std::string(name) + "Value");
  value->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  value->setPosition(cocos2d::Vec2(w - 60, y));
  panel->addChild(value);
  (std::string(name) == kMotionSlider ? motionSlider_ : soundSlider_) = slider;
}

// Any step or tap of a slider: its figure follows.
void CameraSettingView::onSensitivityChanged(cocos2d::Ref* sender) {
  auto* slider = dynamic_cast<cocos2d::ui::Slider*>(sender);
  // A slider without a parent has no sibling figure to update.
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
  // The encrypted and local targets are offered only to cameras with video sizes; the other
  // cameras see just Google Drive and the entry for more cloud storage.
  if (f.hasVideoSizes) {
    options.push_back({std::to_string(CameraSettingsForm::kEncryptedStorage), text(kTextDefaultStorage)});
    options.push_back({std::to_string(CameraSettingsForm::kLocalStorage), text(kTextLocalStorage)});
  }
  options.push_back({std::to_string(CameraSettingsForm::kDriveStorage), ExtraTexts::get(ExtraTexts::kGoogleDrive)});
  options.push_back({kMoreStorageKey, ExtraTexts::get(ExtraTexts::kMoreCloudStorage)});
  row->setOptions(options);
  // Without a stored target nothing is selected and the row keeps the "None" it was created with,
  // which updateTypeRow looks for.
  if (f.storageChoice != CameraSettingsForm::kNoStorage) row->selectOptionByKey(std::to_string(f.storageChoice));
  return row;
}

UIEditCellButton* CameraSettingView::recordingTypeRow(const CameraSettingsForm& f) {
  auto* row = UIEditCellButton::createStyle6(cocos2d::Size(size_.width, kRowHeight), text(kTextType),
                                             ExtraTexts::get(ExtraTexts::kNotAvailable), [](cocos2d::Ref*) {});
  row->setName(kTypeRowName);
  // These keys are the recording types as the form holds them; updateTypeRow relies on "1" being
  // continuous.
  row->setOptions({{"0", text(kTextMotionAlert)}, {"1", text(kTextContinuous)}});
  row->setValueTextColor(cocos2d::Color4B(150, 150, 150, 255));
  row->setEditable(false);
  // The row starts as "not available" and locked. Only a stored type makes it show a value and
  // lets the user change it.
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
  // This entry leaves storageChoice_ alone, so the row's text and the chosen target differ from
  // here on. With local storage chosen before, the row reads "None" while the choice is still
  // local.
  if (key == kMoreStorageKey) {
    // The plans screen is no recording target: the row shows "None" while
    // it is open, and the target the user chose here, saved or not, stays.
    row->setValueText(text(kTextNone));
    // The next frame: the new screen replaces this one, and the row's pick
    // list still runs on it until this returns.
    scheduleOnce([this](float) { HomeScreens::openCloudStorage(this, mode() == kModeViewer); }, 0,
                 kOpenCloudStorageKey);
  } else {
    // Drive access is asked for as soon as the entry is picked, not at saving. The choice below is
    // kept whatever the server answers.
    if (key == std::to_string(CameraSettingsForm::kDriveStorage)) requestDriveToken();
    // Starting from kNoStorage means that a key which is no number, or which stands for no target,
    // leaves the earlier choice in place.
    int chosen = CameraSettingsForm::kNoStorage;
    if (parseDecimal(key, &chosen) && chosen != CameraSettingsForm::kNoStorage) storageChoice_ = chosen;
  }
  // Runs for both branches: after a target it adapts the type row to it, and after the plans entry
  // it finds "None" and locks the row.
  updateTypeRow();
}

// Fits the type row to the target. Local storage selects continuous and allows changes, Drive
// locks the row at the type it shows, and the encrypted target leaves the row as it is.
void CameraSettingView::updateTypeRow() {
  // Either row can still be missing before the list has been built.
  if (!typeRow_ || !storageRow_) return;
  // The shown text is tested rather than storageChoice_, which keeps the earlier target while the
  // row reads "None".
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
  // Reached only when the request was accepted. Otherwise no wait begins and the screen stays
  // usable.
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
  // Access is already there, so the user is told nothing and the chosen target simply stands.
  if (jsonfields::isStatusOk(reply)) return;
  // Only a status that is present and 0 counts: {"status":0} is a plain no, while an empty or
  // unreadable reply falls back to -1 and is treated as an error.
  bool plainNo = jsonfields::has(reply, "status") && jsonfields::getInt(reply, "status", -1) == 0;
  std::string page = webBaseUrl + "/token/google?state=" + std::to_string(AccountData::getInstance()->getAccountId());
  if (!plainNo || page.compare(0, 8, "https://") != 0 ||
      !ExternalLink::open(page, ExternalLink::Kind::kServer, ExtraTexts::get(ExtraTexts::kDriveNotLinked))) {
    std::string said = jsonfields::getText(reply, "message");
    message(said.empty() ? text(kTextTryAgain) : said);
  }
}
