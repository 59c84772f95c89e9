// CameraSettingView: saving the rows (in viewer mode to the camera itself,
// after the server said it is reachable) and deleting the camera.
#include "home/CameraSettingView.h"

#include "core/base/AccountMode.h"
#include "core/base/JsonFields.h"
#include "core/link/SessionState.h"
#include "core/session/CameraData.h"
#include "home/CameraSettingViewShared.h"
#include "home/DeviceCommand.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/ItemPopEditBox.h"

using namespace camerasetting;

void CameraSettingView::save() {
  // One save at a time: its check or its edit is still out.
  if (page_ != kPageRows || !nameRow_ || checkPending_ || savePending_) return;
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
  holdBox(PopListView::showConfirm(
      text(kTextConfirmDelete), "", nullptr, [this](cocos2d::Ref*, PopListView::ButtonType) { deleteCamera(); },
      nullptr));
}

// The user confirmed deleting this camera: the camera goes, never the hub
// it is attached to.
void CameraSettingView::deleteCamera() {
  if (deletePending_) return;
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
