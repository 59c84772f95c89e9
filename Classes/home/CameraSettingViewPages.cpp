// CameraSettingView: the commands sent to the camera and their pages: Wi-Fi,
// reboot, firmware and the SD card.
#include "home/CameraSettingView.h"

#include "core/base/JsonFields.h"
#include "core/bus/EventCustonServerFrame.h"
#include "home/CameraSettingViewShared.h"
#include "home/DeviceCommand.h"
#include "home/UpdateFirmware.h"
#include "ui/dialogs/PopListView.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/widgets/BottomButton.h"
#include "ui/widgets/TopBar.h"

using namespace camerasetting;

// Swaps the settings rows for a column of two empty fields and a Next button. Nothing is sent from
// here: the fields are read and checked only when Next calls changeWifi.
void CameraSettingView::showWifiPage() {
  // The members for the settings rows keep their old pointers after removeAllItems below, so page_
  // is what tells other methods that those rows are no longer on screen.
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
  // A vertical layout places its children within its own size and does not grow with them, so the
  // heights are added up here. The gap and the button alone make 30 + 80 = 110.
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
  // ssidRow_ and wifiPasswordRow_ belong to the Wi-Fi page; on another page they may point at rows
  // already removed.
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
  // The wait starts only after a successful send, and names both the camera and the command, so
  // that onDeviceReply can tell this answer from other frames. The other device commands here
  // follow the same order: send, expect, then block the screen.
  deviceWait_.expect(camera_.addr_id, DeviceCommand::kWifi);
  coverScreen();
}

// The command goes out from the box's confirm callback, so until the user agrees nothing is sent
// and no wait is started.
void CameraSettingView::confirmReboot() {
  holdBox(PopListView::showConfirmWithTexts(
      text(kTextConfirmReboot), "", nullptr,
      [this](cocos2d::Ref*, PopListView::ButtonType) {
        if (!DeviceCommand::send(camera_, DeviceCommand::body(DeviceCommand::kReboot))) {
          message(text(kTextCameraOffline));
          return;
        }
        deviceWait_.expect(camera_.addr_id, DeviceCommand::kReboot);
        coverScreen();
      },
      text(kTextReboot), nullptr, text(kTextCancel)));
}

void CameraSettingView::onDeviceReply(EventCustonServerFrame* frame) {
  DeviceCommand::Reply reply;
  // A frame that is not the awaited answer ends here, leaving the overlay and the screen as they
  // are.
  if (!deviceWait_.take(frame, &reply)) return;
  DeviceCommand::Outcome outcome = DeviceCommand::outcomeOf(reply);
  if (outcome.hideOverlay) LoadingLayer::hide();
  onDeviceOutcome(static_cast<int>(outcome.step), outcome.text);
}

// Carries out the step chosen for a reply. The SD card steps form a chain: a good check asks for
// the card's figures, the figures come with an offer to format, and a finished format leads back
// to the figures.
void CameraSettingView::onDeviceOutcome(int stepValue, const std::string& shown) {
  using Step = DeviceCommand::Step;
  auto offerFormat = [this](const std::string& said) {
    holdBox(PopListView::showMessageWithButton(
        said, "", [this](cocos2d::Ref*, PopListView::ButtonType) { confirmFormatSdCard(); }, kFormat));
  };
  switch (static_cast<Step>(stepValue)) {
    case Step::kNothing: break;
    case Step::kGoHome: goHome(); break;
    case Step::kQuerySdInfo:
      // The overlay of the check stays until the figures come.
      if (DeviceCommand::send(camera_, DeviceCommand::body(DeviceCommand::kSdInfo))) {
        deviceWait_.expect(camera_.addr_id, DeviceCommand::kSdInfo);
      } else {
        // The check's overlay was left up for a second answer. With the send failed no such answer
        // will come, so it is taken down here.
        LoadingLayer::hide();
      }
      break;
    case Step::kShowSdInfo:
    case Step::kOfferFormat: offerFormat(shown); break;
    case Step::kFormatDone:
      // Closing the result box asks for the figures again, so the user sees the card as it is
      // after formatting.
      holdBox(PopListView::showMessage(shown, "", [this](cocos2d::Ref*) { querySdCard(); }));
      break;
    case Step::kFirmwareDone:
    case Step::kFirmwareFailed:
      message(shown);
      // The user may have gone back to the rows while the camera was installing; then only the
      // message appears and the screen stays.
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
  // Set only once the request is out, since onVersionsReply ignores a reply while this is false.
  versionsPending_ = true;
  coverScreen();
}

void CameraSettingView::onVersionsReply(EventCustonServerFrame* frame) {
  // Both must hold: a request is open and the frame comes from the server. Otherwise the flag
  // stays set, and the real answer can still be taken.
  if (!versionsPending_ || frame->getSender() != GatewayFrame::kServerAddrId) return;
  versionsPending_ = false;
  LoadingLayer::hide();
  Json::Value reply = stringToJson(frame->getBody());
  // A good status without a "type" is treated like a failure, and the server's own message is
  // shown.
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
  // The same version written differently, or an older one, is no update.
  if (!FirmwareOffer::isNewer(offer.version, firmware)) {
    PopListView::showMessageWithButton(shown, "", nullptr, text(kTextOk));
    return;
  }
  // The offer is captured by value because the local one is gone by the time the user answers the
  // box.
  holdBox(PopListView::showConfirmWithTexts(
      shown, "", nullptr, [this, offer](cocos2d::Ref*, PopListView::ButtonType) { upgradeFirmware(offer); },
      text(kTextUpdateNow), nullptr, text(kTextCancel)));
}

void CameraSettingView::upgradeFirmware(const FirmwareOffer& offer) {
  if (!DeviceCommand::send(camera_, DeviceCommand::firmwareBody(offer.url, offer.md5, offer.version))) {
    message(text(kTextCameraOffline));
    return;
  }
  // No coverScreen here: the overlay's time-out ends the waits, while an installation is given the
  // wait page and its own limit of 600 seconds, ten minutes.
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
        // An answer that came in time has ended the wait, and a user back on the rows has left
        // this page; in both cases the timer has nothing to report.
        if (page_ != kPageFirmware || !deviceWait_.isPending()) return;
        // From here on a late answer is no longer awaited, so it does not take the user home; the
        // page stays until the user leaves it.
        deviceWait_.clear();
        message(ExtraTexts::get(ExtraTexts::kNoCameraAnswer));
      },
      kFirmwareAnswerSeconds, kFirmwareTimeoutKey);
}

// --- SD card ------------------------------------------------------------------------------

void CameraSettingView::checkSdCard() {
  // Decided from the firmware version in the loaded record, before anything is sent, so an older
  // camera gets the upgrade message at once.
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

// Asks for the figures from an uncovered screen, as after a format. The same request in
// onDeviceOutcome runs under the check's overlay and therefore does not cover the screen again.
void CameraSettingView::querySdCard() {
  if (!DeviceCommand::send(camera_, DeviceCommand::body(DeviceCommand::kSdInfo))) {
    message(text(kTextCameraOffline));
    return;
  }
  deviceWait_.expect(camera_.addr_id, DeviceCommand::kSdInfo);
  coverScreen();
}

// This is the second question: the box with the figures already had a format button, and only
// agreeing here as well sends the command.
void CameraSettingView::confirmFormatSdCard() {
  holdBox(PopListView::showConfirmWithTexts(
      kConfirmFormat, "", nullptr, [this](cocos2d::Ref*, PopListView::ButtonType) { formatSdCard(); }, text(kTextOk),
      nullptr, text(kTextCancel)));
}

void CameraSettingView::formatSdCard() {
  if (!DeviceCommand::send(camera_, DeviceCommand::body(DeviceCommand::kSdFormat))) {
    message(text(kTextCameraOffline));
    return;
  }
  deviceWait_.expect(camera_.addr_id, DeviceCommand::kSdFormat);
  coverScreen();
}
