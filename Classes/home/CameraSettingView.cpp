// CameraSettingView: loading the camera's record, the reply dispatch, the
// ways out of the screen and this PC's own camera leaving its role. The
// rows, the video column, the save and the device pages live beside it in
// CameraSettingView*.cpp.
#include "home/CameraSettingView.h"

#include <memory>

#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/ModeRecords.h"
#include "core/session/SessionLogout.h"
#include "home/CameraScheduleRow.h"
#include "home/CameraSettingViewShared.h"
#include "home/HomeScreens.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/widgets/TopBar.h"

using namespace camerasetting;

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
  if (!frame) return;
  if (frame->getCmd() == FRAME_CMD_NET_ERROR) {
    // Only the server speaks for the link.
    if (isServerReply(frame)) onLinkError();
    return;
  }
  if (frame->getType() != FRAME_CMD_RES) return;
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
    case FRAME_CMD_CAMERA_EDIT:
      // In viewer mode the camera itself answers the edit, or the server
      // refuses it for a camera it cannot reach.
      if (mode() != kModeViewer ? isServerReply(frame)
                                : frame->getSender() == camera_.addr_id || AwaitedReply::isServerRefusal(frame, FRAME_CMD_CAMERA_EDIT))
        onSaveReply(body);
      break;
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

// --- Waits ------------------------------------------------------------------------

// Each request restarts the clock with the overlay it shows. A clock that
// fires after its waits were answered finds nothing to end.
void CameraSettingView::coverScreen() {
  AwaitedReply::endCover(this, kWaitClockKey);
  AwaitedReply::cover(this, kWaitClockKey, kCoverSeconds, [this] { endWaits(); });
}

bool CameraSettingView::isWaiting() const {
  return loadPending_ || deletePending_ || checkPending_ || savePending_ || modePending_ || versionsPending_ ||
         drivePending_ || (deviceWait_.isPending() && page_ != kPageFirmware);
}

// The firmware wait page keeps its own, longer clock: the camera answers
// only once it has flashed and restarted.
void CameraSettingView::endWaits() {
  loadPending_ = deletePending_ = checkPending_ = savePending_ = modePending_ = false;
  versionsPending_ = drivePending_ = false;
  if (page_ != kPageFirmware) deviceWait_.clear();
}

void CameraSettingView::onLinkError() {
  if (!isWaiting()) return;
  bool loading = loadPending_;
  // A role change that has not left the queue goes out once the link is
  // back and its answer still comes; a second one must not follow it.
  bool modeQueued = modePending_ && AwaitedReply::isQueued(FRAME_CMD_USER_SET_MODE);
  endWaits();
  if (modeQueued) {
    modePending_ = true;
    return;
  }
  AwaitedReply::endCover(this, kWaitClockKey);
  LoadingLayer::hide();
  if (!loading) {
    message(text(kTextCannotConnect));
    return;
  }
  // Without its record the screen has nothing to show or save: it says so
  // and asks again, and the request goes out once the link is back.
  retain();
  std::shared_ptr<CameraSettingView> self(this, [](CameraSettingView* view) { view->release(); });
  PopListView::showMessage(text(kTextCannotConnect), "", [self](cocos2d::Ref*) {
    if (self->isRunning() && !self->loadPending_ && self->page_ == kPageNone) self->loadCamera();
  });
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
  // The layout may still sit in the scene it came from: a node has one
  // parent, and this screen holds it retained while it moves.
  cocos2d::Scene* scene = cocos2d::Scene::create();
  if (parentLayout_->getParent()) parentLayout_->removeFromParent();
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
  holdBox(PopListView::showConfirm(
      text(kTextConfirmExitCameraMode), "", nullptr,
      [this](cocos2d::Ref*, PopListView::ButtonType) { exitCameraMode(); }, nullptr));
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
  ModeRecords::keep(jsonfields::member(reply, "modeInfo"), newMode);
  if (newMode == kModeViewer) {
    GlobalMethod::getInstance()->goToMainScene();
  } else if (newMode == kModeCamera) {
    GlobalMethod::getInstance()->goToCameraHome();
  } else {
    GlobalMethod::getInstance()->goToHubHome();
  }
}

// The logout request is written before the session is reset, so the
// server's session ends too.
void CameraSettingView::logout() {
  if (resetBuffersHook()) resetBuffersHook()();
  logoutAndReset();
  loginMode = kModeViewer;
  GlobalMethod::getInstance()->goToLogin();
}
