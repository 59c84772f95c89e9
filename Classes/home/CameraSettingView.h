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
#include "home/FirmwareOffer.h"
#include "ui/frame/BaseLayout.h"

class ItemPopEditBox;
class ItemSelectListStd;
class ItemSwitchButtonStd;
class UIEditCellButton;

class CameraSettingView : public BaseLayout, public abm::EventCustomDelegate {
 public:
  enum SettingsPage { kPageNone = 0, kPageRows = 1, kPageWifi = 3, kPageFirmware = 4 };
  enum ReturnTarget { kReturnVideo = 0, kReturnHubEditor = 1, kReturnHome = -1 };
  static constexpr const char* kLoadKey = "show";
  static constexpr float kLoadDelay = 0.01f;
  // A camera flashing and rebooting answers within minutes; after this
  // long without an answer the wait page says so.
  static constexpr float kFirmwareAnswerSeconds = 600;
  static constexpr const char* kFirmwareTimeoutKey = "CameraSettingView::firmware";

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
  // The firmware row: the server's versions of the camera's model, then
  // the offer, then the wait page while the camera installs it.
  void checkFirmwareVersions();
  void upgradeFirmware(const FirmwareOffer& offer);
  void showFirmwareWaitPage();
  // The SD-card row and the dialogs it leads to.
  void checkSdCard();
  void querySdCard();
  void confirmFormatSdCard();
  void formatSdCard();
  // The recording target's Google Drive entry: asks the server whether it
  // holds Drive access for the account.
  void requestDriveToken();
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
  int storageChoice() const { return storageChoice_; }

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
  void onVersionsReply(EventCustonServerFrame* frame);
  void onDriveReply(const std::string& body);
  void onDeviceOutcome(int step, const std::string& shown);
  cocos2d::ui::Widget* detectionPanel(const CameraSettingsForm& f);
  void addSensitivity(cocos2d::ui::Layout* panel, const char* icon, const char* name, int percent, float y);
  void onSensitivityChanged(cocos2d::Ref* slider);
  UIEditCellButton* storageRow(const CameraSettingsForm& f);
  UIEditCellButton* recordingTypeRow(const CameraSettingsForm& f);
  void onStorageChanged(cocos2d::Ref* row);
  void updateTypeRow();
  cocos2d::ui::Widget* videoColumn();
  void rebuildVideoColumn();
  void buildLevelRows();
  void buildManualVideoRows();
  void onLevelChanged(cocos2d::Ref* row);
  void onVideoSizeChanged(cocos2d::Ref* row);
  void onBitrateChanged(cocos2d::Ref* row);
  void addColumnEnd();
  cocos2d::ui::Text* addUsageText(const std::string& shown);
  UIEditCellButton* commandRow(const std::string& title, std::function<void()> action);
  void afterSave(bool rebootNeeded);
  void keepSavedRecord();
  void goHome();
  void leaveScene();
  // Covers the screen while a request is out; the overlay's time-out ends
  // every wait with it, so no button stays dead.
  void coverScreen();
  void endWaits();
  bool isWaiting() const;
  // The server reported the link failed: the replies awaited are lost.
  void onLinkError();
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
  bool versionsPending_ = false;
  bool drivePending_ = false;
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
  cocos2d::ui::Slider* motionSlider_ = nullptr;
  cocos2d::ui::Slider* soundSlider_ = nullptr;
  UIEditCellButton* storageRow_ = nullptr;
  UIEditCellButton* typeRow_ = nullptr;
  // The recording target chosen in the storage row; kNoStorage keeps the
  // stored one.
  int storageChoice_ = CameraSettingsForm::kNoStorage;
  // The video column: "Video and bandwidth" first, then the level rows or
  // the manual rows, rebuilt in place; video_ holds what they show.
  cocos2d::ui::Layout* videoColumn_ = nullptr;
  CameraSettingsForm video_;
  ItemSelectListStd* bandwidthRow_ = nullptr;
  ItemSelectListStd* levelRow_ = nullptr;
  UIEditCellButton* resolutionRow_ = nullptr;
  ItemSelectListStd* bitrateRow_ = nullptr;
  ItemSelectListStd* frameRateRow_ = nullptr;
  cocos2d::ui::Text* usageText_ = nullptr;
  ItemSelectListStd* sensorRow_ = nullptr;
  UIEditCellButton* ntscRow_ = nullptr;
  ItemPopEditBox* ssidRow_ = nullptr;
  ItemPopEditBox* wifiPasswordRow_ = nullptr;
};
