/*
 * Shows one hub as a list of editable rows and carries its save or delete through a request and
 * its reply. The view works on its own copy of the hub, and the name and siren rows hold the edits
 * until save() reads them. Both actions go through send(), which records the command, the
 * addressee and the body; onEvent() lets a reply through when it matches that record, then hands
 * it to the save or delete handler. A success changes the account data and returns to the main
 * screen, while a refusal shows a message and leaves the editor open.
 */
#include "home/EditHubView.h"

#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "home/CameraSettingView.h"
#include "home/HomeScreenShared.h"
#include "home/HubSettingsForm.h"
#include "home/UpdateCameraInfo.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BGTextLayout.h"
#include "ui/widgets/BottomButton.h"
#include "ui/widgets/TopBar.h"

namespace {

// The clock of a save's or delete's wait (see AwaitedReply::cover).
constexpr const char* kWaitKey = "EditHubView::wait";
// The server's code for a device it cannot reach.
constexpr int kCodeDeviceOffline = 37;
constexpr int kTextCameraOffline = 379;
constexpr int kTextEditHubTitle = 406;
constexpr int kTextCameras = 409;
constexpr int kTextNoCameraAttached = 410;
constexpr int kTextDeleteHub = 411;
constexpr int kTextCamerasAttached = 413;
constexpr int kTextHubOffline = 414;
constexpr float kHubRowHeight = 100;

}  // namespace

EditHubView* EditHubView::create(const cocos2d::Size& size, const HubInfo& hub) {
  auto* view = new (std::nothrow) EditHubView();
  if (view && view->initWithHub(size, hub)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

bool EditHubView::initWithHub(const cocos2d::Size& size, const HubInfo& hub) {
  if (!BaseLayout::init()) return false;
  size_ = size;
  hub_ = hub;
  setContentSize(size);
  setName(kViewName);
  topBar = PageFrame::addTitleBar(this, size, text(kTextEditHubTitle));
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  listView_ = PageFrame::addList(this, size);
  // Rows are built once, here: they read size_, hub_ and listView_, which must be set by now.
  buildRows();
  return true;
}

void EditHubView::buildRows() {
  float w = size_.width;
  nameRow_ = ItemPopEditBox::createWithText(text(kTextHubName), hub_.name, " ");
  nameRow_->setName("nameRow");
  listView_->pushBackCustomItem(nameRow_);
  // The tap callback is empty because save() reads the switch with isOn().
  sirenRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextSiren), [](cocos2d::Ref*) {},
                                                   HubSettingsForm::isSirenOn(hub_.parameters), "NO", "YES",
                                                   "ListView/SwitchButton_Btn.png", "ListView/SwitchButton_BG.png");
  sirenRow_->setName("sirenRow");
  listView_->pushBackCustomItem(sirenRow_);
  listView_->pushBackCustomItem(BGTextLayout::createInset(
      cocos2d::Size(w, kHubRowHeight), cocos2d::Color3B(202, 203, 204), 200, text(kTextCameras), 26, 0));
  bool any = false;
  for (const CameraInfo& camera : AccountData::getInstance()->getCameraList()) {
    // The shared device address ties a camera to this hub; cameras with another address are
    // skipped.
    if (camera.addr_id != hub_.addr_id) continue;
    UIEditCellButton* row =
        UIEditCellButton::createStyle3(cocos2d::Size(w, kHubRowHeight), camera.name, "", [](cocos2d::Ref*) {}, true);
    row->setName("camera");
    // openCameraSettings() gets its camera from this tag, so the row keeps an id and no copy that
    // could go stale.
    row->setTag(camera.id);
    row->setClickCallback([this, row](cocos2d::Ref*) { openCameraSettings(row); });
    listView_->pushBackCustomItem(row);
    any = true;
  }
  if (!any) {
    UITemplateLayout* none = UITemplateLayout::create();
    none->setName("noCamera");
    none->initSmallTextRow(cocos2d::Size(w, kHubRowHeight), text(kTextNoCameraAttached), 32);
    listView_->pushBackCustomItem(none);
  }
  listView_->pushBackCustomItem(UITemplateLayout::createSpacer(cocos2d::Size(w, 20)));
  auto* buttons = BottomButton::create(
      cocos2d::Size(w, 80), text(kTextDeleteHub), text(kTextSave), [this](cocos2d::Ref*) { deleteHub(); },
      [this](cocos2d::Ref*) { save(); });
  buttons->setName("buttons");
  listView_->pushBackCustomItem(buttons);
  listView_->refreshView();
}

void EditHubView::onEnter() {
  BaseLayout::onEnter();
  // Frames reach onEvent() between this call and the removal in onExit(), so a reply that comes
  // while the view is off stage is not seen.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void EditHubView::onExit() {
  BaseLayout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void EditHubView::onBack(cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); }

void EditHubView::openCameraSettings(cocos2d::Ref* sender) {
  auto* row = dynamic_cast<cocos2d::Node*>(sender);
  if (!row) return;
  // Looked up again at the tap, because the list may have changed since the rows were built. An id
  // of 0 marks a camera that is no longer there, and the tap does nothing.
  CameraInfo camera = AccountData::getInstance()->getCameraInfoById(row->getTag());
  if (camera.id == 0) return;
  // Their back buttons return to this hub's editor.
  if (camera.type == 1) {
    GlobalMethod::getInstance()->setMainContent(
        CameraSettingView::create(size_, camera, false, CameraSettingView::kReturnHubEditor), "CameraSettingView",
        "Camera Setting", true);
    return;
  }
  GlobalMethod::getInstance()->setMainContent(
      UpdateCameraInfo::create(size_, camera.id, UpdateCameraInfo::kFromHubEditor), UpdateCameraInfo::kViewName,
      "Camera Setting", true);
}

// --- Delete and save -------------------------------------------------------------

void EditHubView::deleteHub() {
  // One request at a time: pending_ has room for a single command, and a second would overwrite
  // the record the first reply is matched against.
  if (pending_ != 0) return;
  // The local list may be stale; the server refuses a hub that still has
  // cameras, and its message is shown then.
  if (!AccountData::getInstance()->isCameraAddrIdUnused(hub_.addr_id)) {
    message(text(kTextCamerasAttached));
    return;
  }
  PopListView::removeFromScene();
  holdBox(PopListView::showConfirm(
      ExtraTexts::get(ExtraTexts::kConfirmDeleteHub), "", nullptr,
      [this](cocos2d::Ref*, PopListView::ButtonType) {
        // Runs when the box is confirmed, so nothing is sent or marked pending while the question
        // is open.
        Json::Value body(Json::objectValue);
        body["hubId"] = hub_.id;
        send(FRAME_CMD_HUB_DELETE, body, GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
      },
      nullptr));
}

void EditHubView::save() {
  if (pending_ != 0) return;
  // The name is tested after cleanName(), so an input that cleans down to nothing is refused like
  // an empty one.
  std::string name = HubSettingsForm::cleanName(nameRow_->getText());
  if (name.empty()) {
    message(text(kTextHubNoName));
    return;
  }
  Json::Value body = HubSettingsForm::updateBody(hub_.id, name, hub_.parameters, sirenRow_->isOn());
  if (AccountData::getInstance()->getMode() != kModeViewer) {
    send(FRAME_CMD_HUB_UPDATE, body, GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
    return;
  }
  // The viewer tells the hub itself; a hub that never joined has no
  // address, and this client's own would send the update to itself.
  if (hub_.addr_id <= 0 || hub_.addr_id == SessionState::getInstance()->get().ownAddrId) {
    message(text(kTextCameraOffline));
    return;
  }
  send(FRAME_CMD_HUB_UPDATE, body, GatewayFrame::kModePlain, hub_.addr_id);
}

// The wait is recorded after the queue has accepted the request. If it refuses, pending_ stays 0
// and the user can try again at once.
void EditHubView::send(int cmd, const Json::Value& body, int cryptMode, int target) {
  if (!ServerChangeMgr::getInstance()->addRequest(static_cast<uint8_t>(cmd), FRAME_CMD_REQ, jsonToString(body),
                                                  cryptMode, target)) {
    message(text(kTextCannotConnect));
    return;
  }
  pending_ = cmd;
  pendingSender_ = target;
  sentBody_ = body;
  // When the wait runs out, pending_ drops to 0 and onEvent() ignores a reply that comes later;
  // the request may still have been carried out.
  AwaitedReply::cover(this, kWaitKey, AwaitedReply::kWaitSeconds, [this] { pending_ = 0; });
}

// --- Replies ---------------------------------------------------------------------

void EditHubView::onEvent(EventCustonServerFrame* frame) {
  if (!frame || pending_ == 0) return;
  if (frame->getCmd() == FRAME_CMD_NET_ERROR) {
    // Losing the server ends the wait even when the request went to the hub itself; a network
    // error from another sender leaves it running.
    if (frame->getSender() != GatewayFrame::kServerAddrId) return;
    pending_ = 0;
    AwaitedReply::endCover(this, kWaitKey);
    LoadingLayer::hide();
    return;
  }
  // A hub the server cannot reach is answered for by the server: its
  // refusal ends the wait as the hub's own answer would.
  bool ours = frame->getSender() == pendingSender_ || AwaitedReply::isServerRefusal(frame, pending_);
  if (frame->getType() != FRAME_CMD_RES || frame->getCmd() != pending_ || !ours) return;
  // Cleared before the handlers run, so a refused save or delete can be repeated from the same
  // screen.
  pending_ = 0;
  AwaitedReply::endCover(this, kWaitKey);
  LoadingLayer::hide();
  Json::Value reply = stringToJson(frame->getBody());
  if (frame->getCmd() == FRAME_CMD_HUB_UPDATE) {
    onSaveReply(reply);
  } else {
    onDeleteReply(reply);
  }
}

void EditHubView::onSaveReply(const Json::Value& reply) {
  if (!jsonfields::isStatusOk(reply)) {
    std::string words = jsonfields::getText(reply, "message");
    // The reply's own words are shown unless they are missing or the code is 37, where the
    // hub-offline text takes their place.
    bool offline = words.empty() || jsonfields::getInt(reply, "code") == kCodeDeviceOffline;
    message(offline ? text(kTextHubOffline) : words);
    return;
  }
  // The home's hub tile shows the name the hub now has.
  Json::Value record(Json::objectValue);
  // The reply is not used for the record: name and parameters come from the body that was sent,
  // and the other members from the hub as opened. Reading the rows again could pick up edits made
  // during the wait.
  record["hubId"] = hub_.id;
  record["account_id"] = hub_.account_id;
  record["type"] = hub_.type;
  record["name"] = sentBody_["name"];
  record["parameters"] = sentBody_["parameters"];
  record["addr_id"] = hub_.addr_id;
  record["is_activated"] = hub_.is_activated;
  AccountData::getInstance()->updateHub(record);
  GlobalMethod::getInstance()->showMain();
}

void EditHubView::onDeleteReply(const Json::Value& reply) {
  if (!jsonfields::isStatusOk(reply)) {
    std::string words = jsonfields::getText(reply, "message");
    message(words.empty() ? text(kTextOops) : words);
    return;
  }
  // Removed locally only after the reply confirms it, so a refused delete leaves the hub in the
  // account.
  AccountData::getInstance()->removeHub(hub_.id);
  GlobalMethod::getInstance()->showMain();
}

void EditHubView::message(const std::string& words) { PopListView::showMessage(words, "", nullptr); }
