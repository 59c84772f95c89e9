/*
 * Runs the hub's screen as two pages in one list view: the hub's cameras, and the hub's name and
 * siren settings. Entering the screen requests the camera list; replies and pushes arrive in
 * onEvent, which hands them on by command. entries_ holds the camera records and rows_ their
 * widgets in the same order, and update rewrites the state texts every frame while the camera page
 * shows. The pending flags tell an awaited reply from one nobody here asked for. page_ guards the
 * widgets, because switching pages removes those of the other page.
 */
#include "home/HubLayout.h"

#include <algorithm>

#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/CameraAlarmState.h"
#include "core/session/HubData.h"
#include "core/session/ServerChangeMgr.h"
#include "home/CameraSettingView.h"
#include "home/HomeScreenShared.h"
#include "home/HomeScreens.h"
#include "home/HubListItem.h"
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
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BottomButton.h"
#include "ui/widgets/SelectItem.h"
#include "ui/widgets/TopBar.h"

namespace {

// The clock of the settings save's wait (see AwaitedReply::cover).
constexpr const char* kSaveWaitKey = "HubLayout::save";
constexpr int kTextMotion = 329;
constexpr int kTextSound = 330;
constexpr int kTextOfflineState = 389;
constexpr int kTextRec = 392;
constexpr int kTextIdle = 393;
constexpr int kTextOnline = 415;
constexpr int kTextThisDevice = 416;
constexpr int kTextNoCamera = 418;
constexpr float kCameraRowHeight = 100;

HubData* hubData() { return AccountData::getInstance()->getHubData(); }
bool hubMode() { return AccountData::getInstance()->getMode() == kModeHub; }

HubLayout::Hooks& installedHooks() {
  static HubLayout::Hooks hooks;
  return hooks;
}

// A hook that is not installed answers no, so the row falls through to the recording, offline or
// idle text.
bool ask(const std::function<bool(int)>& hook, int cameraId) { return hook && hook(cameraId); }

}  // namespace

void HubLayout::setHooks(Hooks hooks) { installedHooks() = std::move(hooks); }

// Picks this device's cameras out of the account's list. With ownAddrId 7, a type 2 camera at
// "addr_id" 7 is kept and one at 8 is skipped. A missing "type" reads as -1 and drops the entry,
// as does an id of 0 or less; anything but an array gives an empty result.
std::vector<HubLayout::CameraEntry> HubLayout::hubCameras(const Json::Value& list, int ownAddrId) {
  std::vector<CameraEntry> entries;
  if (!list.isArray()) return entries;
  for (const Json::Value& camera : list) {
    int type = jsonfields::getInt(camera, "type", -1);
    if ((type != 1 && type != 2) || jsonfields::getInt(camera, "addr_id") != ownAddrId) continue;
    CameraEntry entry;
    entry.id = jsonfields::getInt(camera, "id");
    entry.addr_id = ownAddrId;
    entry.type = type;
    entry.name = jsonfields::getText(camera, "name");
    entry.ip_address = jsonfields::getText(camera, "ip_address");
    if (entry.id > 0) entries.push_back(std::move(entry));
  }
  return entries;
}

// The first match wins: alarm, recording, offline, idle. An alarm reads as sound only for the own
// camera while motionFlag is false; any other camera's alarm reads as motion, because the flag is
// not consulted for it. A type 1 camera in hub mode that neither alarms nor records gets the
// offline text, and the same camera outside hub mode the idle one.
int HubLayout::stateText(bool alarm, bool ownCamera, bool motionFlag, bool recording, bool inHubMode, int type) {
  if (alarm) return ownCamera && !motionFlag ? kTextSound : kTextMotion;
  if (recording) return kTextRec;
  if (inHubMode && type == 1) return kTextOfflineState;
  return kTextIdle;
}

HubLayout* HubLayout::create(const cocos2d::Size& size) {
  auto* layout = new (std::nothrow) HubLayout();
  if (layout && layout->initWithSize(size)) {
    layout->autorelease();
    return layout;
  }
  delete layout;
  return nullptr;
}

bool HubLayout::initWithSize(const cocos2d::Size& size) {
  if (size.width <= 0 || size.height <= 0 || !BaseLayout::init()) return false;
  size_ = size;
  setName(kViewName);
  setViewName(kViewName);
  setContentSize(size);
  removeAllChildren();
  float w = size.width, h = size.height;
  PageFrame::addBackground(this, size, -1);
  topBar = PageFrame::addTitleBar(this, size, hubData()->getName());
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  auto* settings = cocos2d::ui::Button::create("video-setting-icon.png");
  settings->setName("RightButton");
  settings->addClickEventListener([this](cocos2d::Ref*) { showSettingsPage(); });
  topBar->setRightButton(settings);
  // Stays null when no role-choice hook is installed; showBackButton tests for that. Hooks must
  // therefore be set before the layout is created.
  roleButton_ = nullptr;
  if (installedHooks().roleChoice) {
    roleButton_ = cocos2d::ui::Button::create("toolBar_menu.png");
    roleButton_->setName("roleChoice");
    roleButton_->setPosition(cocos2d::Vec2(marginX + roleButton_->getContentSize().width / 2,
                                           topBar->getContentSize().height / 2));
    roleButton_->addClickEventListener([this](cocos2d::Ref*) { openRoleChoice(); });
    // Hidden until showBackButton finds that the button applies.
    roleButton_->setVisible(false);
    topBar->addChild(roleButton_);
  }
  entries_.clear();
  listView_ = cocos2d::ui::ListView::create();
  listView_->setName("List");
  listView_->setDirection(cocos2d::ui::ScrollView::Direction::VERTICAL);
  listView_->setContentSize(cocos2d::Size(w, h - topBarHeight - statusBarHeight));
  listView_->setPosition(cocos2d::Vec2(0, 0));
  addChild(listView_);
  // Needs listView_, and leaves the rows container empty: the camera rows come with the first list
  // the server sends.
  buildHubPage();
  return true;
}

// Decides where onBack leads from the camera page: to this layout in a new scene, or to the camera
// home when none is set. It must be set before onEnter, which hides the back button if there is no
// parent.
void HubLayout::setParentLayout(cocos2d::ui::Layout* layout) { parentLayout_.hold(layout); }

void HubLayout::onEnter() {
  BaseLayout::onEnter();
  // Paired with the removal in onExit. The layout can leave and enter again when a camera's screen
  // returns to it, so each entry registers anew and asks for a fresh list.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  scheduleUpdate();
  if (!parentLayout_) showBackButton(false);
  // True only if the request was accepted; onEvent shows a failed list reply's message only while
  // this is set.
  listPending_ = ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_CAMERA_LIST, FRAME_CMD_REQ, "{}",
                                                            GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
}

void HubLayout::onExit() {
  BaseLayout::onExit();
  unscheduleUpdate();
  // Without this the manager would go on delivering frames to a layout that has left the scene.
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// --- Page 1 ----------------------------------------------------------------------

void HubLayout::buildHubPage() {
  // Set before showHubPage calls showBackButton, which reads page_ to decide on the role button.
  page_ = kPageHub;
  float w = size_.width;
  listView_->removeAllItems();
  // The row widgets went with the list items, so rows_ must be emptied too; update would otherwise
  // write to removed rows.
  rows_.clear();
  listView_->pushBackCustomItem(UITemplateLayout::createSpacer(cocos2d::Size(w, 50)));
  auto* image = cocos2d::ui::ImageView::create("camera-hub-main-icon.png");
  auto* imageRow = cocos2d::ui::Layout::create();
  imageRow->setContentSize(cocos2d::Size(w, image->getContentSize().height));
  image->setPosition(cocos2d::Vec2(w / 2, image->getContentSize().height / 2));
  imageRow->addChild(image);
  listView_->pushBackCustomItem(imageRow);
  UITemplateLayout* online = UITemplateLayout::create();
  online->initSmallTextRow(cocos2d::Size(w, 100), text(kTextOnline), 0);
  online->setTextFontSize(32);
  listView_->pushBackCustomItem(online);
  rowsContainer_ = cocos2d::ui::Layout::create();
  rowsContainer_->setName("rows");
  rowsContainer_->setContentSize(cocos2d::Size(w, 10));
  listView_->pushBackCustomItem(rowsContainer_);
  listView_->refreshView();
}

// Rebuilds the rows from entries_, pushing one row per entry so that index i means the same camera
// in both lists. It needs the rowsContainer_ of the camera page, so call it only while that page
// is built.
void HubLayout::fillCameraRows() {
  float w = size_.width;
  rowsContainer_->removeAllChildren();
  rows_.clear();
  for (const CameraEntry& entry : entries_) {
    HubListItem* row = HubListItem::create(cocos2d::Size(rowsContainer_->getContentSize().width, kCameraRowHeight));
    row->setName("camera");
    row->setCameraName(entry.name);
    // A placeholder until the next update writes the real state.
    row->setState(text(kTextIdle));
    // The tag carries the camera id, by which update asks the hooks and openCamera finds the
    // record.
    row->setTag(entry.id);
    row->setTouchEnabled(true);
    row->addClickEventListener([this](cocos2d::Ref* sender) { openCamera(sender); });
    row->setSubtitle(entry.type == 1 ? text(kTextThisDevice) : entry.ip_address);
    rowsContainer_->addChild(row);
    rows_.push_back(row);
  }
  if (entries_.empty()) {
    rowsContainer_->addChild(UITemplateLayout::createSpacer(cocos2d::Size(w, 40)));
    UITemplateLayout* hint = UITemplateLayout::create();
    hint->setName("noCamera");
    hint->initMarginLeftRow(cocos2d::Size(w, 24), text(kTextNoCamera), 0);
    rowsContainer_->addChild(hint);
  }
  UITemplateLayout::stackChildren(rowsContainer_);
  listView_->refreshView();
}

void HubLayout::showHubPage() {
  listView_->removeAllItems();
  topBar->setRightButtonVisible(true);
  buildHubPage();
  if (hubMode()) showBackButton(false);
  // Uses the entries_ of the latest list, so one that came while the settings were open appears
  // now without another request.
  fillCameraRows();
}

void HubLayout::showBackButton(bool back) {
  topBar->setLeftButtonVisible(back);
  // The role button takes turns with the back button: it shows only on the camera page, in hub
  // mode and while back is hidden.
  if (roleButton_) roleButton_->setVisible(!back && page_ == kPageHub && hubMode());
}

void HubLayout::openRoleChoice() {
  const auto& make = installedHooks().roleChoice;
  cocos2d::ui::Layout* choice = make ? make(size_) : nullptr;
  // Without a factory, or when it builds nothing, the current scene stays.
  if (!choice) return;
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(choice);
  cocos2d::Director::getInstance()->replaceScene(scene);
}

void HubLayout::update(float) {
  // The settings page has no camera rows to refresh; the siren hook below is not called there
  // either.
  if (page_ != kPageHub) return;
  const Hooks& hooks = installedHooks();
  int ownCameraId = AccountData::getInstance()->getLocalCameraInfo().id;
  bool motionFlag = CameraAlarmState::getInstance()->isMotionAlarm();
  bool inHubMode = hubMode();
  // Bounded by both sizes, because the id comes from the row and the type from the entry at the
  // same index.
  for (size_t i = 0; i < rows_.size() && i < entries_.size(); ++i) {
    int id = rows_[i]->getTag();
    int state = stateText(ask(hooks.alarmRunning, id), id == ownCameraId, motionFlag, ask(hooks.recording, id),
                          inHubMode, entries_[i].type);
    rows_[i]->setState(text(state));
  }
  // Called every frame while the camera page shows, so the hook must be cheap and must cope with
  // having nothing to show.
  if (HomeScreens::hooks().showPendingSiren) HomeScreens::hooks().showPendingSiren();
}

void HubLayout::openCamera(cocos2d::Ref* sender) {
  auto* row = dynamic_cast<cocos2d::Node*>(sender);
  if (!row) return;
  // Looks the camera up by id in the account's data instead of using entries_, whose copies hold
  // only a few fields and may be out of date. Id 0 means not found.
  CameraInfo camera = AccountData::getInstance()->getCameraInfoById(row->getTag());
  if (camera.id == 0) {
    // Deleted since the rows were built: there is no camera to open.
    int gone = row->getTag();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [gone](const CameraEntry& e) { return e.id == gone; }),
                   entries_.end());
    // This removes the clicked row as well, so neither row nor sender may be used afterwards.
    fillCameraRows();
    return;
  }
  cocos2d::Size size = cocos2d::Director::getInstance()->getWinSize();
  cocos2d::ui::Layout* screen = nullptr;
  // Type 1 opens the camera settings and the other type the update form. Either is given this
  // layout as its parent before the scene is replaced, so that it can come back here.
  if (camera.type == 1) {
    CameraSettingView* view = CameraSettingView::create(size, camera, false, CameraSettingView::kReturnVideo);
    if (view) view->setParentLayout(this);
    screen = view;
  } else {
    UpdateCameraInfo* form = UpdateCameraInfo::create(size, camera.id, UpdateCameraInfo::kFromVideo);
    if (form) form->setParentLayout(this);
    screen = form;
  }
  if (!screen) return;
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(screen);
  cocos2d::Director::getInstance()->replaceScene(scene);
}

// --- Page 2 ----------------------------------------------------------------------

void HubLayout::showSettingsPage() {
  // The request goes out before the page changes, so a failed send leaves the camera page
  // standing. After a successful one the page is built at once from the stored record, and
  // onHubInfoReply brings it up to date.
  Json::Value body(Json::objectValue);
  body["hubId"] = hubData()->getHubInfo().id;
  if (GatewayLinkPort::get()->sendFrame(FRAME_CMD_HUB_INFO, FRAME_CMD_REQ, jsonToString(body),
                                        GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    infoPending_ = true;
    LoadingLayer::show(false, true, AwaitedReply::kWaitSeconds);
  } else {
    // Without the link the page would show a record nobody can save.
    message(text(kTextCannotConnect));
    return;
  }
  // This also drops rowsContainer_, so fillCameraRows must not run until buildHubPage has made a
  // new one; takeCameraList checks page_ for that reason.
  listView_->removeAllItems();
  rows_.clear();
  page_ = kPageSettings;
  showBackButton(true);
  topBar->setRightButtonVisible(false);
  // Cleared for each visit. They mark rows the user has changed, which the info reply must then
  // leave alone.
  nameTouched_ = false;
  sirenTouched_ = false;
  nameRow_ = ItemPopEditBox::createWithText(text(kTextHubName), hubData()->getName(), "");
  nameRow_->setName("nameRow");
  nameRow_->setChangedCallback([this](const std::string&) { nameTouched_ = true; });
  listView_->pushBackCustomItem(nameRow_);
  sirenRow_ = ItemSwitchButtonStd::createWithTitle(
      text(kTextSiren), [this](cocos2d::Ref*) { sirenTouched_ = true; },
      HubSettingsForm::isSirenOn(hubData()->getHubInfo().parameters), "NO", "YES", "ListView/SwitchButton_Btn.png",
      "ListView/SwitchButton_BG.png");
  sirenRow_->setName("sirenRow");
  listView_->pushBackCustomItem(sirenRow_);
  float w = size_.width;
  listView_->pushBackCustomItem(UITemplateLayout::createSpacer(cocos2d::Size(w, 50)));
  auto* buttons = BottomButton::create(cocos2d::Size(w, 80), "", text(kTextSave), nullptr,
                                       [this](cocos2d::Ref*) { saveHub(); });
  buttons->setName("saveBar");
  listView_->pushBackCustomItem(buttons);
  listView_->refreshView();
}

void HubLayout::fillSettingsRows() {
  // The reply may come after the user has gone back, when nameRow_ and sirenRow_ are no longer on
  // the page.
  if (page_ != kPageSettings) return;
  topBar->setTitle(hubData()->getName());
  if (!nameTouched_) {
    nameRow_->setValue(hubData()->getName());
    nameTouched_ = false;  // the row reports every new value, the user's or not
  }
  if (!sirenTouched_ && sirenRow_->switchItem) {
    sirenRow_->switchItem->setSelected(HubSettingsForm::isSirenOn(hubData()->getHubInfo().parameters));
  }
}

void HubLayout::saveHub() {
  // One save at a time: further taps do nothing until a reply, a link error or the end of the wait
  // clears savePending_.
  if (page_ != kPageSettings || savePending_) return;
  // The cleaned name is both tested and sent, so a name of which cleanName leaves nothing is
  // refused here.
  std::string name = HubSettingsForm::cleanName(nameRow_->getText());
  if (name.empty()) {
    message(text(kTextHubNoName));
    return;
  }
  HubInfo hub = hubData()->getHubInfo();
  // The stored parameters go in together with the switch state, and the resulting "parameters"
  // text is what gets sent.
  Json::Value body = HubSettingsForm::updateBody(hub.id, name, hub.parameters, sirenRow_->isOn());
  if (!ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_HUB_UPDATE, FRAME_CMD_REQ, jsonToString(body),
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    message(text(kTextCannotConnect));
    return;
  }
  // Set only after the request was accepted, so a failed send can be tried again at once.
  savePending_ = true;
  // Name and parameters are kept as sent, because onSaveReply writes them to the stored hub record
  // instead of reading the reply or the rows.
  savedName_ = name;
  savedParameters_ = body["parameters"].asString();
  // When the wait runs out the callback clears the flag, so the user can save again; a reply
  // arriving after that is ignored by the savePending_ test in onEvent.
  AwaitedReply::cover(this, kSaveWaitKey, AwaitedReply::kWaitSeconds, [this] { savePending_ = false; });
}

// --- Frames ----------------------------------------------------------------------

void HubLayout::onEvent(EventCustonServerFrame* frame) {
  // Pushes, replies and link errors come from the server; a peer could
  // otherwise end the session or replace the account's camera list.
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  Json::Value reply = stringToJson(frame->getBody());
  switch (frame->getCmd()) {
    case FRAME_CMD_NET_ERROR:
      // Hides the loading cover only if this screen is waiting for something; otherwise the cover
      // may belong to another wait.
      if (infoPending_ || savePending_) LoadingLayer::hide();
      infoPending_ = savePending_ = false;
      AwaitedReply::endCover(this, kSaveWaitKey);
      if (installedHooks().linkError) installedHooks().linkError(frame->getBody());
      return;
    case FRAME_CMD_CAMERA_LIST:
      // The status is tested on replies only; a push goes straight to takeCameraList. A failed
      // reply keeps the present cameras.
      if (frame->getType() == FRAME_CMD_RES && !jsonfields::isStatusOk(reply)) {
        if (listPending_) message(jsonfields::getText(reply, "message"));
        listPending_ = false;
        return;
      }
      // A push does not answer the request, so it leaves listPending_ as it is.
      if (frame->getType() == FRAME_CMD_RES) listPending_ = false;
      takeCameraList(reply);
      return;
    case FRAME_CMD_HUB_INFO:
      // Taken only while this screen waits for it, so an info reply to someone else's request
      // changes nothing here.
      if (frame->getType() == FRAME_CMD_RES && infoPending_) onHubInfoReply(reply);
      return;
    case FRAME_CMD_HUB_UPDATE:
      if (frame->getType() == FRAME_CMD_RES && savePending_) onSaveReply(reply);
      return;
    default: return;
  }
}

void HubLayout::takeCameraList(const Json::Value& reply) {
  // A list without "list" (a failure, or a push of something else) must
  // not empty the account's cameras.
  const Json::Value& list = jsonfields::member(reply, "list");
  if (!list.isArray()) return;
  // The account gets the whole list, while entries_ keeps only the cameras at this device's
  // address.
  AccountData::getInstance()->setCameraList(list);
  entries_ = hubCameras(list, SessionState::getInstance()->get().ownAddrId);
  // On the settings page only entries_ changes; showHubPage builds the rows from it later.
  if (page_ == kPageHub) fillCameraRows();
}

void HubLayout::onHubInfoReply(const Json::Value& reply) {
  // The wait ends before the reply is judged, so a failed reply takes the loading cover down too.
  infoPending_ = false;
  LoadingLayer::hide();
  if (!jsonfields::isStatusOk(reply) || !jsonfields::member(reply, "info").isObject()) {
    std::string words = jsonfields::getText(reply, "message");
    message(words.empty() ? text(kTextOops) : words);
    return;
  }
  // Must come before fillSettingsRows, which reads the name and siren state back from the hub
  // data.
  hubData()->updateInfo(jsonToString(reply));
  fillSettingsRows();
}

void HubLayout::onSaveReply(const Json::Value& reply) {
  savePending_ = false;
  // Ends the clock of the wait, so its callback cannot later clear the flag of a newer save.
  AwaitedReply::endCover(this, kSaveWaitKey);
  LoadingLayer::hide();
  if (!jsonfields::isStatusOk(reply)) {
    std::string words = jsonfields::getText(reply, "message");
    message(words.empty() ? text(kTextOops) : words);
    return;
  }
  // The stored hub record changes only after the server has confirmed, so a refused save leaves
  // the old name and siren state in place.
  Json::Value saved(Json::objectValue);
  saved["name"] = savedName_;
  saved["parameters"] = savedParameters_;
  hubData()->updateNameAndSiren(jsonToString(saved));
  topBar->setTitle(hubData()->getName());
  onBack(this);
}

void HubLayout::onBack(cocos2d::Ref*) {
  // Back works in two steps: the settings page returns to the camera page, and only from there is
  // the screen left. Unsaved edits are dropped with the rows.
  if (page_ == kPageSettings) {
    showHubPage();
    return;
  }
  if (!parentLayout_) {
    GlobalMethod::getInstance()->goToCameraHome();
    return;
  }
  cocos2d::ui::Layout* parent = parentLayout_.get();
  // The parent may still hang in an earlier scene, and cocos2d-x does not accept a node that
  // already has a parent.
  if (parent->getParent()) parent->removeFromParent();
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(parent);
  cocos2d::Director::getInstance()->replaceScene(scene);
}

void HubLayout::message(const std::string& words) { PopListView::showMessage(words, "", nullptr); }
