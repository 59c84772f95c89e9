/*
 * Loads one camera's record and the hub list from the server, shows them as an editable form, and
 * sends the edited record or a delete request back. onEnter starts both requests, replies arrive
 * through onEvent, and buildWhenLoaded puts up the rows once the record is in and the hub question
 * is settled. camera_ keeps the record as loaded while the rows hold the user's edits until save
 * collects them. The pending flags and donePending_ decide which replies count. One list shows
 * either the form or the alarm-trigger page, and a router port mapping runs beside them under a
 * polling timer.
 */
#include "home/UpdateCameraInfo.h"

#include <memory>

#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/TextOps.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "home/CameraPortForward.h"
#include "home/CameraScheduleRow.h"
#include "home/HomeScreenShared.h"
#include "home/HomeScreens.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/widgets/BGTextLayout.h"
#include "ui/dialogs/ExternalLink.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/texts/LanguageManager.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/frame/PageFrame.h"
#include "ui/dialogs/PopListView.h"
#include "ui/widgets/TopBar.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/base/UITemplateLayout.h"

namespace {

// The clocks of the first load's wait and of a save's or delete's wait
// (see AwaitedReply::cover).
constexpr const char* kLoadWaitKey = "UpdateCameraInfo::load";
constexpr const char* kDoneWaitKey = "UpdateCameraInfo::done";
constexpr int kTextUsername = 6;
constexpr int kTextTitle = 290;
constexpr int kTextName = 291;
constexpr int kTextRecording = 292;
constexpr int kTextSelectHub = 302;
constexpr int kTextAlarmType = 303;
constexpr int kTextInterior = 304;
constexpr int kTextPerimeter = 305;
constexpr int kTextVideoIp = 309;
constexpr int kTextVideoPort = 310;
constexpr int kTextProtocol = 311;
constexpr int kTextVideoAddress = 312;
constexpr int kTextFlip = 322;
constexpr int kTextMotionAndSound = 331;
constexpr int kTextMotionAlert = 333;
constexpr int kTextRouterMapping = 349;
constexpr int kTextPublicIp = 350;
constexpr int kTextPublicPort = 351;
constexpr int kTextDelete = 353;
constexpr int kTextConfirmDelete = 354;
constexpr int kTextFtpServer = 283;
constexpr int kTextFtpPort = 284;
constexpr int kTextFtpUser = 285;
constexpr int kTextFtpPassword = 286;
constexpr int kTextAdmin = 287;
constexpr int kTextAlarmTriggerHelp = 288;
constexpr int kTextFtpSettings = 313;
constexpr int kTextUpnpReset = 352;
constexpr int kTextNotOnLan = 397;
constexpr int kTextUpnpError = 398;
constexpr int kTextUpnpSuccess = 399;
constexpr int kTextAlarmTriggerTitle = 637;
constexpr int kTextSnapshotUrl = 250;
constexpr int kTextSnapshotPort = 251;
constexpr int kTextTvApp = 252;
constexpr int kTextSnapshotUrlHint = 256;
constexpr int kTextSnapshotPortHint = 257;
constexpr float kRowHeight = 100;
const cocos2d::Color3B kPanelColour(202, 203, 204);

}  // namespace

// The form comes back autoreleased, so the caller has to add it to a scene or retain it. A failed
// allocation or a failed init gives nullptr.
UpdateCameraInfo* UpdateCameraInfo::create(const cocos2d::Size& size, int cameraId, int callerKind) {
  auto* form = new (std::nothrow) UpdateCameraInfo();
  if (form && form->initWithCamera(size, cameraId, callerKind)) {
    form->autorelease();
    return form;
  }
  delete form;
  return nullptr;
}

UpdateCameraInfo::~UpdateCameraInfo() {
  // A mapping that was started must not go on working for a form that no longer exists.
  if (portForward_) portForward_->stop();
  // Balances the retain in buildForm; a form that never got its record has no layout to release.
  if (formLayout_) formLayout_->release();
}

// Builds just the frame: background, title bar, Back, Done and an empty list. The rows follow in
// buildForm, so Done can be pressed before there is anything to save, and save checks for that
// itself.
bool UpdateCameraInfo::initWithCamera(const cocos2d::Size& size, int cameraId, int callerKind) {
  if (!BaseLayout::init()) return false;
  size_ = size;
  cameraId_ = cameraId;
  callerKind_ = callerKind;
  setContentSize(size);
  setName(kViewName);
  float w = size.width, h = size.height;
  PageFrame::addBackground(this, size);
  topBar = PageFrame::addTitleBar(this, size, text(kTextTitle));
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  auto* done = cocos2d::ui::Button::create();
  done->setName("Done");
  done->setScale9Enabled(true);
  done->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  done->setContentSize(cocos2d::Size(80, 80));
  done->setTitleFontName("fonts/arial.ttf");
  done->setTitleFontSize(32);
  done->setTitleText(text(kTextDone));
  done->addClickEventListener([this](cocos2d::Ref*) { save(); });
  topBar->setRightButton(done);
  listView_ = PageFrame::addList(this, cocos2d::Size(w, h));
  return true;
}

void UpdateCameraInfo::setParentLayout(cocos2d::Node* layout) { parentLayout_.hold(layout); }

void UpdateCameraInfo::onEnter() {
  BaseLayout::onEnter();
  // Added on every entry and removed in onExit, so the form hears no frames while another scene is
  // in front.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  if (cameraLoaded_ || cameraPending_) return;  // back from a screen it opened
  loadCamera();
}

// Asks for the record first and the hubs second. If the record's request is refused, no flag is
// set and nothing is waited for, so the next onEnter tries again.
void UpdateCameraInfo::loadCamera() {
  Json::Value body(Json::objectValue);
  body["cameraId"] = static_cast<Json::UInt>(cameraId_);
  ServerChangeMgr* mgr = ServerChangeMgr::getInstance();
  if (!mgr->addRequest(FRAME_CMD_CAMERA_GET, FRAME_CMD_REQ, jsonToString(body), GatewayFrame::kModeAes,
                       GatewayFrame::kServerAddrId)) {
    message(text(kTextCannotConnect));
    return;
  }
  cameraPending_ = true;
  hubsPending_ = mgr->addRequest(FRAME_CMD_HUB_LIST, FRAME_CMD_REQ, "{}", GatewayFrame::kModeAes,
                                 GatewayFrame::kServerAddrId);
  // A hub request that was refused counts as answered, otherwise buildWhenLoaded would wait for a
  // reply that cannot come. The form then shows with no hub choices.
  hubsAnswered_ = !hubsPending_;
  // The wait covers both replies together. If it runs out, endLoad shows what has arrived instead
  // of leaving the user behind the loading layer.
  AwaitedReply::cover(this, kLoadWaitKey, AwaitedReply::kWaitSeconds, [this] { endLoad(); });
}

// A record that came without its hub list still shows: the hub row then
// matches nothing and the save keeps the stored hub.
void UpdateCameraInfo::endLoad() {
  // With both flags down, a reply that comes in after this point is dropped by onCameraReply and
  // onHubsReply.
  cameraPending_ = hubsPending_ = false;
  AwaitedReply::endCover(this, kLoadWaitKey);
  // No record means no form: the list stays empty, and as neither flag is set any more a later
  // onEnter or the retry in onLoadLost can load again.
  if (!cameraLoaded_) return;
  hubsAnswered_ = true;
  buildWhenLoaded();
}

void UpdateCameraInfo::onExit() {
  BaseLayout::onExit();
  // Safe to call when no poll is scheduled, which is the usual case on leaving.
  unschedule(kUpnpPollKey);
  // Once the poll is gone nobody would read the mapping's result or hide the loading layer, so
  // both are ended here. A mapping that has already finished is left as it is.
  if (portForward_ && portForward_->result().outcome == CameraPortForward::Outcome::kRunning) {
    portForward_->stop();
    LoadingLayer::hide();
  }
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// --- Replies ---------------------------------------------------------------------

void UpdateCameraInfo::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  // Looked at before the type test below, so a lost link is acted on whatever type its frame
  // carries.
  if (frame->getCmd() == FRAME_CMD_NET_ERROR) {
    // Worked out before the resets below, because endLoad clears the very flags it is made from.
    // The second half covers a record that has arrived while its hub list is still on the way.
    bool loading = cameraPending_ || (hubsPending_ && !formLayout_);
    // Hidden just when this form was waiting; otherwise the layer may belong to someone else.
    if (loading || donePending_ != 0) LoadingLayer::hide();
    // The save or delete is lost with the link: Done and Delete work again.
    donePending_ = 0;
    AwaitedReply::endCover(this, kDoneWaitKey);
    if (loading) onLoadLost();
    return;
  }
  if (frame->getType() != FRAME_CMD_RES) return;
  Json::Value reply = stringToJson(frame->getBody());
  switch (frame->getCmd()) {
    case FRAME_CMD_CAMERA_GET: onCameraReply(reply); break;
    case FRAME_CMD_HUB_LIST: onHubsReply(reply); break;
    case FRAME_CMD_CAMERA_EDIT:
      // An edit reply counts only while this form waits for one. A reply to another screen's edit,
      // or one that comes after the wait ran out, must not close the form.
      if (donePending_ == FRAME_CMD_CAMERA_EDIT) onDoneReply(false, reply);
      break;
    case FRAME_CMD_CAMERA_DELETE:
      if (donePending_ == FRAME_CMD_CAMERA_DELETE) onDoneReply(true, reply);
      break;
    default: break;
  }
}

// Without the record the form has nothing to show or save: it says so and
// asks again, and the request goes out once the link is back.
void UpdateCameraInfo::onLoadLost() {
  // If the record was already here and just the hubs were missing, endLoad builds the form and no
  // message is needed.
  endLoad();
  if (cameraLoaded_) return;
  // The pop-up may outlive the form's place in the scene. This retain is paired with the release
  // in the shared pointer's deleter, which runs when the last copy of the callback is gone, so
  // self stays valid until then.
  retain();
  std::shared_ptr<UpdateCameraInfo> self(this, [](UpdateCameraInfo* form) { form->release(); });
  PopListView::showMessage(text(kTextCannotConnect), "", [self](cocos2d::Ref*) {
    // By the time the message is closed the user may have left, or onEnter may have started a new
    // load; in either case a second request would be wrong.
    if (self->isRunning() && !self->cameraLoaded_ && !self->cameraPending_) self->loadCamera();
  });
}

void UpdateCameraInfo::onCameraReply(const Json::Value& reply) {
  // Drops a second copy of the record and one that comes after the load was given up; either would
  // overwrite camera_ under a form already built from it.
  if (!cameraPending_) return;
  const Json::Value& info = jsonfields::member(reply, "info");
  bool ok = jsonfields::isStatusOk(reply);
  // Another camera's record (another screen asked) is not this form's.
  if (ok && (!info.isObject() || jsonfields::getInt(info, "id") != cameraId_)) return;
  // Cleared after the id check, so another camera's record leaves this form still waiting for its
  // own.
  cameraPending_ = false;
  if (!ok) {
    // cameraLoaded_ is still false here, so endLoad ends the wait and clears the flags without
    // building anything.
    endLoad();
    LoadingLayer::hide();
    message(jsonfields::getText(reply, "message"));
    return;
  }
  camera_.id = cameraId_;
  camera_.camera_handler_id = jsonfields::getInt(info, "camera_handler_id");
  camera_.name = jsonfields::getText(info, "name");
  camera_.username = jsonfields::getText(info, "username");
  camera_.password = jsonfields::getText(info, "password");
  const Json::Value& parameters = jsonfields::member(info, "parameters");
  // The parameters may come as JSON text or as an object. Both end up as text in camera_, which
  // adminAddress and onUpnp parse again when they need the camera's address.
  if (parameters.isString()) camera_.parameters = parameters.asString();
  if (parameters.isObject()) camera_.parameters = jsonToString(parameters);
  camera_.addr_id = jsonfields::getInt(info, "addr_id");
  camera_.hub_id = jsonfields::getInt(info, "hub_id");
  camera_.ip_address = jsonfields::getText(info, "ip_address");
  camera_.rtsp_port = jsonfields::getInt(info, "rtsp_port");
  camera_.http_port = jsonfields::getInt(info, "http_port");
  // Needs hub_id from the lines above, as the form type depends on it. buildForm adds the router
  // mapping rows for type 0 alone.
  camera_.type = IpCameraForm::formType(jsonfields::getInt(info, "type"), camera_.hub_id);
  cameraLoaded_ = true;
  buildWhenLoaded();
}

void UpdateCameraInfo::onHubsReply(const Json::Value& reply) {
  // The hub list is also dropped once the load has ended, so the choices do not change under the
  // index the form keeps.
  if (!hubsPending_) return;
  hubsPending_ = false;
  hubsAnswered_ = true;
  // A failed hub list still lets the form show: the hub row then matches
  // nothing and the save keeps the stored hub.
  if (jsonfields::isStatusOk(reply)) hubChoices_ = IpCameraForm::hubChoices(reply);
  buildWhenLoaded();
}

// The gate of the load. The two replies may come in either order and each calls this; the one that
// completes the pair builds the form. The formLayout_ test keeps a further call from building the
// rows twice and losing the user's edits.
void UpdateCameraInfo::buildWhenLoaded() {
  if (!cameraLoaded_ || !hubsAnswered_ || formLayout_) return;
  AwaitedReply::endCover(this, kLoadWaitKey);
  LoadingLayer::hide();
  buildForm();
}

void UpdateCameraInfo::onDoneReply(bool deleted, const Json::Value& reply) {
  // Cleared before the status is read, so after a refusal the user can correct the form and press
  // Done or Delete again.
  donePending_ = 0;
  AwaitedReply::endCover(this, kDoneWaitKey);
  LoadingLayer::hide();
  if (!jsonfields::isStatusOk(reply)) {
    std::string words = jsonfields::getText(reply, "message");
    message(words.empty() ? text(kTextOops) : words);
    return;
  }
  // Done before leave, and only after the server agreed, so a refused delete keeps the snapshot.
  // The address id comes from the loaded record.
  if (deleted) AccountData::getInstance()->removeCameraSnapshot(cameraId_, camera_.addr_id);
  leave();
}

// --- Rows ------------------------------------------------------------------------

ItemPopEditBox* UpdateCameraInfo::editRow(const std::string& title, const std::string& value, const std::string& hint,
                                          const char* name) {
  // Rows go into formLayout_ in the order of the calls, so the sequence in buildForm is the order
  // on the screen.
  ItemPopEditBox* row = ItemPopEditBox::createWithText(title, value, hint);
  row->setName(name);
  formLayout_->addChild(row);
  return row;
}

UIEditCellButton* UpdateCameraInfo::choiceRow(const std::string& title, const std::vector<EditCellOption>& options,
                                              const std::string& key, const char* name) {
  UIEditCellButton* row =
      UIEditCellButton::createStyle3(cocos2d::Size(size_.width, kRowHeight), title, "", [](cocos2d::Ref*) {}, true);
  row->setName(name);
  row->setOptions(options);
  // The options have to be set before a key can pick one. An empty key means the record holds no
  // value for this row, and no option is chosen for it.
  if (!key.empty()) row->selectOptionByKey(key);
  formLayout_->addChild(row);
  return row;
}

cocos2d::ui::Widget* UpdateCameraInfo::scheduleRow() {
  return CameraScheduleRow::create(size_.width, camera_.id, [this] { openSchedules(); });
}

void UpdateCameraInfo::buildForm() {
  float w = size_.width;
  formLayout_ = cocos2d::ui::Layout::create();
  // The form must outlive its place in the list: showPage takes it out when the alarm-trigger page
  // comes up, and without this reference the rows and the edits in them would be destroyed.
  formLayout_->retain();
  formLayout_->setContentSize(cocos2d::Size(w, 0));
  IpCameraForm f = IpCameraForm::fromCamera(camera_, hubChoices_);
  // Kept apart from the row because the hub row cannot be edited here. formFromRows and the
  // alarm-trigger page read this index, not the row's key.
  hubIndex_ = f.hubIndex;

  nameRow_ = editRow(text(kTextName), f.name, " ", "nameRow");
  std::vector<EditCellOption> hubs;
  for (const HubChoice& hub : hubChoices_) hubs.push_back({std::to_string(hub.id), hub.name});
  // Stands for no hub and is chosen when hubIndex is -1, as happens when the stored hub matches
  // nothing in the list.
  hubs.push_back({"-1", text(kTextNone)});
  // The index is turned into the hub's id: index 1 with a hub of id 12 there selects the key "12".
  hubRow_ = choiceRow(text(kTextSelectHub), hubs,
                      f.hubIndex >= 0 ? std::to_string(hubChoices_[static_cast<size_t>(f.hubIndex)].id) : "-1",
                      "Select Mobile Camera");
  hubRow_->setEditable(false);
  alarmRow_ = choiceRow(text(kTextMotionAlert), {{"0", text(kTextNone)}, {"3", text(kTextMotionAndSound)}},
                        f.alarmKey, "alarmRow");
  formLayout_->addChild(BGTextLayout::createInset(cocos2d::Size(w, 80), kPanelColour, 200, text(kTextRecording), 22, 0));
  formLayout_->addChild(scheduleRow());
  sensorTypeRow_ = choiceRow(text(kTextAlarmType),
                             {{"0", text(kTextPerimeter)}, {"1", text(kTextInterior)}, {"2", text(kTextNone)}},
                             f.sensorKey, "SelectRecording");
  ipRow_ = editRow(text(kTextVideoIp), f.ip, " ", "ipRow");
  portRow_ = editRow(text(kTextVideoPort), f.port, " ", "portRow");
  protocolRow_ = choiceRow(text(kTextProtocol), {{"1", "RTSP"}, {"2", "HTTP"}, {"3", "HTTPS"}}, f.protocolKey,
                           "SelectModel");
  videoAddressRow_ = editRow(text(kTextVideoAddress), f.videoAddress, " ", "videoAddressRow");
  usernameRow_ = editRow(text(kTextUsername), f.username, " ", "usernameRow");
  passwordRow_ = editRow(text(kTextPassword), f.password, "", "passwordRow");
  passwordRow_->setPassword(true);
  passwordRow_->setShowPasswordOption(true);
  flipRow_ = ItemSwitchButtonStd::createWithTitle(text(kTextFlip), [](cocos2d::Ref*) {}, f.flip, "YES", "NO",
                                                  "ListView/SwitchButton_Btn.png", "ListView/SwitchButton_BG.png");
  flipRow_->setName("flipRow");
  formLayout_->addChild(flipRow_);
  formLayout_->addChild(ftpRow());
  formLayout_->addChild(BGTextLayout::createInset(cocos2d::Size(w, 80), kPanelColour, 200, text(kTextTvApp), 22, 0));
  snapshotPortRow_ = editRow(text(kTextSnapshotPort), f.snapshotPort, text(kTextSnapshotPortHint), "snapshotPortRow");
  snapshotUrlRow_ = editRow(text(kTextSnapshotUrl), f.snapshotUrl, text(kTextSnapshotUrlHint), "snapshotUrlRow");
  // These two stay null unless the camera's type is 0, so code that reads them has to test them
  // first, as formFromRows, onUpnp and pollUpnp do.
  publicIpRow_ = nullptr;
  publicPortRow_ = nullptr;
  if (camera_.type == 0) {
    formLayout_->addChild(
        BGTextLayout::createFitted(cocos2d::Size(w, 100), kPanelColour, 200, text(kTextRouterMapping), 32, 0));
    publicIpRow_ = editRow(text(kTextPublicIp), f.publicIp, " ", "publicIpRow");
    publicPortRow_ = editRow(text(kTextPublicPort), f.publicPort, " ", "publicPortRow");
    formLayout_->addChild(upnpRow());
    formLayout_->addChild(UITemplateLayout::createSpacer(cocos2d::Size(w, 50)));
  }
  auto* remove = cocos2d::ui::Button::create();
  remove->setName("deleteButton");
  remove->setScale9Enabled(true);
  remove->setAnchorPoint(cocos2d::Vec2(0, 0));
  remove->setContentSize(cocos2d::Size(w, 80));
  remove->setTitleFontName("fonts/arial.ttf");
  remove->setTitleFontSize(32);
  remove->setTitleColor(cocos2d::Color3B::WHITE);
  remove->setTitleText(text(kTextDelete));
  remove->addClickEventListener([this](cocos2d::Ref*) { confirmDelete(); });
  formLayout_->addChild(remove);
  formLayout_->addChild(UITemplateLayout::createSpacer(cocos2d::Size(w, 10)));
  page_ = kPageForm;
  topBar->setTitle(text(kTextTitle));
  showPage(formLayout_);
}

// Swaps the list's single item. Removing the old page drops the list's reference: the form
// survives through its own retain, while an alarm-trigger page, which nothing else holds, goes
// away.
void UpdateCameraInfo::showPage(cocos2d::ui::Layout* page) {
  listView_->removeAllItems();
  // Pages are created with height 0, so their children are stacked before the list takes the page
  // in and refreshes.
  UITemplateLayout::stackChildren(page);
  listView_->pushBackCustomItem(page);
  listView_->refreshView();
  listView_->jumpToTop();
}

IpCameraForm UpdateCameraInfo::formFromRows() const {
  IpCameraForm f;
  // Before the rows exist their pointers cannot be read, so the caller gets a form with default
  // values.
  if (!formLayout_) return f;
  f.name = nameRow_->getText();
  f.username = usernameRow_->getText();
  f.password = passwordRow_->getText();
  f.ip = ipRow_->getText();
  f.port = portRow_->getText();
  f.videoAddress = videoAddressRow_->getText();
  f.snapshotUrl = snapshotUrlRow_->getText();
  f.snapshotPort = snapshotPortRow_->getText();
  // For a camera without the router section these fields keep their defaults.
  if (publicIpRow_) f.publicIp = publicIpRow_->getText();
  if (publicPortRow_) f.publicPort = publicPortRow_->getText();
  // None of the three rows read here offers "-1" as an option, so that key is turned into an empty
  // one, the same value choiceRow takes as no choice.
  auto key = [](UIEditCellButton* row) {
    std::string k = row->getValueKey().key;
    return k == "-1" ? std::string() : k;
  };
  f.protocolKey = key(protocolRow_);
  f.alarmKey = key(alarmRow_);
  f.sensorKey = key(sensorTypeRow_);
  f.flip = flipRow_->isOn();
  f.hubIndex = hubIndex_;
  return f;
}

// --- Saving, deleting, leaving ---------------------------------------------------

void UpdateCameraInfo::save() {
  // One request at a time: while an edit or a delete is waiting for its reply, a further press on
  // Done does nothing.
  if (!formLayout_ || donePending_ != 0) return;
  IpCameraForm f = formFromRows();
  // problem gives the id of the text that explains what is wrong, or 0 when the form can be sent.
  // On a problem nothing goes out and the rows stay as typed.
  if (int problem = f.problem(camera_)) {
    message(text(problem));
    return;
  }
  // The body is made from the edits together with the loaded record and the hub choices, which is
  // how values the form does not change can be kept.
  send(FRAME_CMD_CAMERA_EDIT, f.body(camera_, hubChoices_));
}

void UpdateCameraInfo::confirmDelete() {
  if (camera_.id == 0) return;
  // Closes an open pop-up first, so the question does not stand on top of an older one.
  PopListView::removeFromScene();
  holdBox(PopListView::showConfirm(
      text(kTextConfirmDelete), "", nullptr, [this](cocos2d::Ref*, PopListView::ButtonType) { deleteCamera(); },
      nullptr));
}

void UpdateCameraInfo::deleteCamera() {
  // Tested again although confirmDelete checked the id: time passes between question and answer,
  // and another request may have started meanwhile.
  if (camera_.id == 0 || donePending_ != 0) return;
  Json::Value body(Json::objectValue);
  body["cameraId"] = static_cast<Json::UInt>(camera_.id);
  send(FRAME_CMD_CAMERA_DELETE, body);
}

// The shared way out for edit and delete. donePending_ is set only after the queue took the
// request, so a refused one leaves both buttons working. It holds the command itself, which lets
// onEvent match the reply to what was asked.
void UpdateCameraInfo::send(int cmd, const Json::Value& body) {
  if (!ServerChangeMgr::getInstance()->addRequest(static_cast<uint8_t>(cmd), FRAME_CMD_REQ, jsonToString(body),
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    message(text(kTextCannotConnect));
    return;
  }
  donePending_ = cmd;
  // If no reply comes in time the buttons work again; a reply that arrives later finds
  // donePending_ at 0 and is ignored.
  AwaitedReply::cover(this, kDoneWaitKey, AwaitedReply::kWaitSeconds, [this] { donePending_ = 0; });
}

void UpdateCameraInfo::openSchedules() {
  // The id is 0 until the record has been read, and schedules belong to a camera id.
  if (camera_.id == 0) return;
  CameraScheduleRow::openList(this, camera_.id, viewerMode());
}

// Viewer mode returns to the main screen. Otherwise the layout the user came from is put into a
// fresh scene, which replaces the one this form stands in.
void UpdateCameraInfo::leave() {
  if (viewerMode()) {
    GlobalMethod::getInstance()->showMain();
    return;
  }
  if (!parentLayout_) return;
  cocos2d::Node* parent = parentLayout_.get();
  cocos2d::Scene* scene = cocos2d::Scene::create();
  // A cocos2d node can have one parent only, so it has to leave the old one before addChild.
  // parentLayout_ holds it across the gap.
  if (parent->getParent()) parent->removeFromParent();
  scene->addChild(parent);
  cocos2d::Director::getInstance()->replaceScene(scene);
}

// Back has two levels: from the alarm-trigger page it returns to the form, from the form it leaves
// the screen. The same formLayout_ is shown again, so unsaved edits are still in the rows.
void UpdateCameraInfo::onBack(cocos2d::Ref*) {
  if (page_ == kPageAlarmTrigger) {
    page_ = kPageForm;
    topBar->setRightButtonVisible(true);
    topBar->setTitle(text(kTextTitle));
    showPage(formLayout_);
    return;
  }
  goBack();
}

// Picks the way back in a fixed order: the parent layout if there is one and viewer mode is off,
// then the screen named by callerKind_, and the main screen whenever that one cannot be opened.
void UpdateCameraInfo::goBack() {
  if (!viewerMode() && parentLayout_) {
    leave();
    return;
  }
  if (callerKind_ == kFromVideo) {
    // Without its record (the load never answered) there is no video to
    // return to.
    if (camera_.id == 0 || !HomeScreens::openVideo(AccountData::getInstance()->getCameraInfoById(camera_.id)))
      GlobalMethod::getInstance()->showMain();
    return;
  }
  if (callerKind_ == kFromHubEditor) {
    HubInfo hub = AccountData::getInstance()->getHubInfoById(camera_.hub_id);
    // An id below 1 means there is no hub to edit, for example when the record never arrived and
    // hub_id is not set.
    if (hub.id < 1 || !HomeScreens::openHubEditor(hub)) GlobalMethod::getInstance()->showMain();
    return;
  }
  GlobalMethod::getInstance()->showMain();
}

void UpdateCameraInfo::message(const std::string& words) { PopListView::showMessage(words, "", nullptr); }

// --- Alarm-trigger page ----------------------------------------------------------

cocos2d::ui::Widget* UpdateCameraInfo::ftpRow() {
  UIEditCellButton* row =
      UIEditCellButton::createStyle3(cocos2d::Size(size_.width, 80), text(kTextFtpSettings), "", [](cocos2d::Ref*) {}, true);
  row->setName("ftpSettingsRow");
  row->setClickCallback([this](cocos2d::Ref*) { showAlarmTriggerPage(); });
  return row;
}

// Without a hub the app's own FTP server is given, with an empty port when none is set. With one,
// its ftp_url is split at the colon: "host:2121" gives "host" and "2121", while "host" alone gives
// two empty texts rather than half an answer.
std::pair<std::string, std::string> UpdateCameraInfo::ftpServerOf(const HubChoice* hub) {
  if (!hub) return {ftpServerHost, ftpServerPort > 0 ? std::to_string(ftpServerPort) : ""};
  std::vector<std::string> pieces = splitString(hub->ftp_url, ":");
  if (pieces.size() < 2) return {"", ""};
  return {pieces[0], pieces[1]};
}

std::string UpdateCameraInfo::adminAddress(const std::string& parameters, const std::string& localIp) {
  Json::Value p = stringToJson(parameters);
  std::string lan = jsonfields::getText(p, "cameraIP");
  std::string outside = jsonfields::getText(p, "cameraPublicIP");
  if (CameraPortForward::onSameBlock(lan, localIp) || outside.empty()) return lan;
  return outside;
}

void UpdateCameraInfo::showAlarmTriggerPage() {
  // Back from this page shows formLayout_ again, so the page must not open before the form exists.
  if (!formLayout_) return;
  page_ = kPageAlarmTrigger;
  topBar->setTitle(text(kTextAlarmTriggerTitle));
  // Done saves the form, which is not in view here; onBack brings the button back.
  topBar->setRightButtonVisible(false);
  // Rebuilt each visit: the hub and the addresses may have changed since.
  showPage(buildAlarmTriggerPage());
}

cocos2d::ui::Layout* UpdateCameraInfo::buildAlarmTriggerPage() {
  float w = size_.width;
  auto* page = cocos2d::ui::Layout::create();
  page->setName("alarmTriggerPage");
  page->setContentSize(cocos2d::Size(w, 0));
  UITemplateLayout* help = UITemplateLayout::create();
  help->initMarginLeftRow(cocos2d::Size(w, 27), text(kTextAlarmTriggerHelp), 0);
  page->addChild(help);
  // An index of -1, or one past the end of the choices, becomes a null hub, for which ftpServerOf
  // gives the app's own server.
  const HubChoice* hub =
      hubIndex_ >= 0 && static_cast<size_t>(hubIndex_) < hubChoices_.size() ? &hubChoices_[static_cast<size_t>(hubIndex_)] : nullptr;
  auto [server, port] = ftpServerOf(hub);
  // Account id and camera id joined by a dash: account 17 with camera 5 logs in as "17-5".
  std::string user = std::to_string(AccountData::getInstance()->getAccountId()) + "-" + std::to_string(camera_.id);
  // The title id also serves to recognise the password field inside the loop, which gets a show
  // button of its own.
  struct Field {
    int title;
    std::string value;
    const char* name;
  } fields[] = {{kTextFtpServer, server, "ftpServer"},
                {kTextFtpPort, port, "ftpPort"},
                {kTextFtpUser, user, "ftpUser"},
                {kTextFtpPassword, AccountData::getInstance()->getFtpPassword(), "ftpPassword"}};
  for (const Field& f : fields) {
    UIEditInfoCellLayout* cell = UIEditInfoCellLayout::createTitledField(
        cocos2d::Size(w, kRowHeight), "", text(f.title) + ": ", f.value, "pub-null-bg-icon.png");
    cell->setName(f.name);
    // These values are for copying into the camera's own settings; nothing on this page is saved.
    cell->setEditable(false);
    page->addChild(cell);
    if (f.title == kTextFtpPassword) {
      // Masked until the user asks to see it.
      cell->setInputFlag(static_cast<int>(cocos2d::ui::EditBox::InputFlag::PASSWORD));
      auto* show = cocos2d::ui::Button::create();
      show->setName("showFtpPassword");
      show->setTitleFontName("fonts/arial.ttf");
      show->setTitleFontSize(26);
      show->setTitleText(ExtraTexts::get(ExtraTexts::kShowPassword));
      show->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
      show->setPosition(cocos2d::Vec2(w - 30, kRowHeight / 2));
      // The button's title is the state: while it offers to show, the text is masked, so the flag
      // and the title have to change together. The plain pointers are good because the button is a
      // child of the cell and is clicked only while both exist.
      show->addClickEventListener([cell, show](cocos2d::Ref*) {
        bool reveal = show->getTitleText() == ExtraTexts::get(ExtraTexts::kShowPassword);
        cell->setInputFlag(static_cast<int>(reveal ? cocos2d::ui::EditBox::InputFlag::SENSITIVE
                                                   : cocos2d::ui::EditBox::InputFlag::PASSWORD));
        show->setTitleText(ExtraTexts::get(reveal ? ExtraTexts::kHidePassword : ExtraTexts::kShowPassword));
      });
      cell->addChild(show, 2);
    }
    page->addChild(UITemplateLayout::createLine(cocos2d::Size(w, 1), cocos2d::Color3B::WHITE, 100, 30));
  }
  // Worked out once and captured by value, so the address opened is the one printed in the link.
  std::string address = adminAddress(camera_.parameters, GatewayLinkPort::get()->getLocalIp());
  auto* admin = cocos2d::ui::Layout::create();
  admin->setName("adminRow");
  admin->setContentSize(cocos2d::Size(w, kRowHeight));
  // The whole row takes the touch, not just the link text, which makes it easier to hit.
  admin->setTouchEnabled(true);
  admin->addClickEventListener([this, address](cocos2d::Ref*) { openAdminPage(address); });
  auto* label = cocos2d::ui::Text::create(text(kTextAdmin) + ": ", "fonts/arial.ttf", 32);
  label->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  label->setPosition(cocos2d::Vec2(30, 50));
  admin->addChild(label);
  // The label's width changes with the language, so the link begins where the label ends.
  float left = 30 + label->getContentSize().width;
  auto* link = cocos2d::ui::Text::create("http://" + address, "fonts/arial.ttf", 32);
  link->setName("adminLink");
  link->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  link->setPosition(cocos2d::Vec2(left, 50));
  admin->addChild(link);
  auto* underline = UITemplateLayout::createLine(cocos2d::Size(link->getContentSize().width, 1),
                                                 cocos2d::Color3B::WHITE, 100, 0);
  // Two units below the text, which is centred at 50: a link 36 high has its lower edge at 32, and
  // the line goes to 30.
  underline->setPosition(cocos2d::Vec2(left, 50 - link->getContentSize().height / 2 - 2));
  admin->addChild(underline);
  page->addChild(admin);
  page->addChild(UITemplateLayout::createLine(cocos2d::Size(w, 1), cocos2d::Color3B::WHITE, 100, 30));
  return page;
}

void UpdateCameraInfo::openAdminPage(const std::string& address) {
  // Stored data: the browser gets it only as a checked http address, and
  // only after the user saw where it goes (a public address carries the
  // camera's web login over the Internet in clear).
  ExternalLink::open("http://" + address, ExternalLink::Kind::kServer);
}

// --- Router mapping --------------------------------------------------------------

cocos2d::ui::Widget* UpdateCameraInfo::upnpRow() {
  auto* row = cocos2d::ui::Layout::create();
  row->setContentSize(cocos2d::Size(size_.width, 80));
  auto* button = cocos2d::ui::Button::create("buttonbg.png");
  button->setName("UPnP");
  button->setScale9Enabled(true);
  button->setContentSize(cocos2d::Size(200, 80));
  button->setTitleText(text(kTextUpnpReset));
  button->setTitleColor(cocos2d::Color3B::WHITE);
  button->setTitleFontName("fonts/arial.ttf");
  button->setTitleFontSize(32);
  button->setPosition(cocos2d::Vec2(size_.width / 2, 40));
  button->addClickEventListener([this](cocos2d::Ref*) { onUpnp(); });
  row->addChild(button);
  return row;
}

void UpdateCameraInfo::onUpnp() {
  // publicPortRow_ exists only when buildForm added the router section, and the mapping needs its
  // value.
  if (!formLayout_ || !publicPortRow_) return;
  if (portForward_ && portForward_->result().outcome == CameraPortForward::Outcome::kRunning) return;
  std::string cameraIp = jsonfields::getText(stringToJson(camera_.parameters), "cameraIP");
  // The mapping is set up on the router of the network this device is in, so it is refused when
  // the camera's stored address lies in another block. The message names that block, with ".0"
  // added.
  if (!CameraPortForward::onSameBlock(cameraIp, GatewayLinkPort::get()->getLocalIp())) {
    message(text(kTextNotOnLan) + CameraPortForward::blockOf(cameraIp) + ".0");
    return;
  }
  PortMappingEntry entry;
  // The entry is made from what the rows say now, saved or not. Values that make no usable entry
  // end here, before the user is asked anything.
  if (!CameraPortForward::entryFor(ipRow_->getText(), portRow_->getText(), publicPortRow_->getText(), &entry)) {
    message(text(kTextUpnpError));
    return;
  }
  PopListView::removeFromScene();
  // The question names the external port that will be opened. The entry is captured by value,
  // since the local one is gone when the answer comes.
  holdBox(PopListView::showConfirm(
      replaceAll(ExtraTexts::get(ExtraTexts::kConfirmPortMapping), "{port}", entry.externalPort), "", nullptr,
      [this, entry](cocos2d::Ref*, PopListView::ButtonType) { startUpnp(entry); }, nullptr));
}

void UpdateCameraInfo::startUpnp(const PortMappingEntry& entry) {
  // Made on first use and kept for later runs; the destructor and onExit stop it.
  if (!portForward_) portForward_ = std::make_unique<CameraPortForward>();
  // When start refuses, neither the loading layer nor the timer is set up, so there is nothing to
  // undo.
  if (!portForward_->start(entry)) return;
  LoadingLayer::show(true, false, AwaitedReply::kWaitSeconds);
  // The result is fetched by a timer rather than pushed, so the rows and pop-ups are touched from
  // the scheduler's thread. The key lets onExit and pollUpnp end the timer by name.
  schedule([this](float) { pollUpnp(); }, kUpnpPollInterval, kUpnpPollKey);
}

void UpdateCameraInfo::pollUpnp() {
  CameraPortForward::Result result = portForward_ ? portForward_->result() : CameraPortForward::Result();
  if (result.outcome == CameraPortForward::Outcome::kRunning) return;
  // Ended before anything is shown, otherwise the next tick would bring up the same message again.
  unschedule(kUpnpPollKey);
  LoadingLayer::hide();
  // The address stays in the row until the user saves the form.
  if (!result.externalIp.empty() && publicIpRow_) publicIpRow_->setValue(result.externalIp);
  // The address was stored above without regard to the outcome, so one that was found is kept even
  // when the mapping itself did not succeed.
  switch (result.outcome) {
    case CameraPortForward::Outcome::kMapped: message(text(kTextUpnpSuccess)); return;
    case CameraPortForward::Outcome::kNoGateway: message(ExtraTexts::get(ExtraTexts::kNoUpnpGateway)); return;
    default: message(text(kTextUpnpError)); return;
  }
}
