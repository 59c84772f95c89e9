// The settings screen of one of the service's own cameras (type 1): loads
// the camera's record, shows its settings as rows, saves what the user
// changed (in viewer mode straight to the camera after a check that it is
// reachable), deletes the camera, and sends the Wi-Fi and reboot commands.
// Only replies to what this screen asked, from whom it asked, are acted on.
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/session/CameraInfo.h"
#include "home/CameraSettingsForm.h"
#include "home/DeviceCommandWait.h"
#include "ui/BaseLayout.h"

class ItemPopEditBox;
class ItemSelectListStd;
class ItemSwitchButtonStd;
class UIEditCellButton;

class CameraSettingView : public BaseLayout, public abm::EventCustomDelegate {
 public:
  enum SettingsPage { kPageNone = 0, kPageRows = 1, kPageWifi = 3 };
  enum ReturnTarget { kReturnVideo = 0, kReturnHubEditor = 1, kReturnHome = -1 };
  static constexpr const char* kLoadKey = "show";
  static constexpr float kLoadDelay = 0.01f;

  // What a save of this PC's own camera tells the camera-mode screen, set by
  // the application: changed says whether the saved name or parameters
  // differ from what the screen loaded. Called on the UI thread when
  // the screen goes back to its parent layout, before that layout shows.
  using OwnCameraSaved = std::function<void(bool changed)>;
  static void setOwnCameraSavedHook(OwnCameraSaved hook);
  // Empties the device host's live-stream buffers when this PC stops being
  // a camera; set by the application.
  static void setResetBuffersHook(std::function<void()> hook);

  // Autoreleased; null when its initialisation fails.
  static CameraSettingView* create(const cocos2d::Size& size, const CameraInfo& camera, bool ownCamera,
                                   int returnTarget);
  bool initWithCamera(const cocos2d::Size& size, const CameraInfo& camera, bool ownCamera, int returnTarget);

  // The layout to go back to when this screen has a scene of its own.
  void setParentLayout(cocos2d::ui::Layout* layout);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void loadCamera();
  void buildList();
  void save();
  void confirmDelete();
  void deleteCamera();
  void showWifiPage();
  void changeWifi();
  void confirmReboot();
  // This PC's own camera: back to the viewer's role, once the server
  // agreed; or signing out.
  void confirmExitCameraMode();
  void exitCameraMode();
  void logout();
  // The camera's recording schedules; in camera and hub mode in a scene of
  // their own that comes back here.
  void openSchedules();

  int page() const { return page_; }
  const CameraInfo& camera() const { return camera_; }
  // The rows as the user has set them (page 1 only).
  CameraSettingsForm formFromRows() const;

  cocos2d::ui::ListView* listView = nullptr;
  cocos2d::ui::Button* doneButton = nullptr;

 protected:
  CameraSettingView() = default;
  ~CameraSettingView() override;

 private:
  void onCameraReply(const std::string& body);
  void onDeleteReply(const std::string& body);
  void onCheckReply(const std::string& body);
  void onSaveReply(const std::string& body);
  void onDeviceReply(EventCustonServerFrame* frame);
  void onModeReply(const std::string& body);
  void afterSave(bool rebootNeeded);
  void keepSavedRecord();
  void goHome();
  void leaveScene();
  bool isServerReply(EventCustonServerFrame* frame) const;
  void sendEdit();
  void addRow(cocos2d::ui::Widget* row);
  cocos2d::ui::Widget* scheduleRow();
  static void message(const std::string& text);

  cocos2d::Size size_;
  CameraInfo camera_;
  bool ownCamera_ = false;
  int returnTarget_ = kReturnVideo;
  cocos2d::ui::Layout* parentLayout_ = nullptr;
  SettingsPage page_ = kPageNone;
  std::string macAddress_;
  CameraSettingsForm built_;

  // The one request of each kind in flight; a reply nobody asked for (or
  // from someone else) is left alone.
  bool loadPending_ = false;
  bool deletePending_ = false;
  bool checkPending_ = false;
  bool savePending_ = false;
  bool modePending_ = false;
  bool checkNeeded_ = true;
  bool rebootNeeded_ = false;
  bool ownSettingsChanged_ = false;  // by the last save in camera or hub mode
  std::string savedBody_;            // the last save's body
  DeviceCommandWait deviceWait_;

  ItemPopEditBox* nameRow_ = nullptr;
  ItemSwitchButtonStd* liveRow_ = nullptr;
  ItemSwitchButtonStd* audioRow_ = nullptr;
  ItemSelectListStd* torchRow_ = nullptr;
  ItemSwitchButtonStd* flipRow_ = nullptr;
  ItemSwitchButtonStd* motionRow_ = nullptr;
  ItemSwitchButtonStd* soundRow_ = nullptr;
  ItemSelectListStd* alarmRow_ = nullptr;
  ItemSelectListStd* bandwidthRow_ = nullptr;
  ItemSelectListStd* levelRow_ = nullptr;
  ItemSelectListStd* sensorRow_ = nullptr;
  UIEditCellButton* ntscRow_ = nullptr;
  ItemPopEditBox* ssidRow_ = nullptr;
  ItemPopEditBox* wifiPasswordRow_ = nullptr;
};
