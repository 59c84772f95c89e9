// The settings form of an IP camera (record type 0 without a hub, 2 on a
// hub): loads the camera's record and the account's hubs, shows them as
// rows once both answered, saves the rows in one camera edit and deletes
// the camera. Only the answers to what this form asked, from the server,
// are acted on. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/session/CameraInfo.h"
#include "core/lan/PortMappingEntry.h"
#include "home/IpCameraForm.h"
#include "ui/lists/EditCellOption.h"
#include "ui/frame/BaseLayout.h"
#include "ui/frame/RetainedNode.h"

class CameraPortForward;
class ItemPopEditBox;
class ItemSwitchButtonStd;
class UIEditCellButton;

class UpdateCameraInfo : public BaseLayout, public abm::EventCustomDelegate {
 public:
  enum CallerKind { kFromVideo = 0, kFromHubEditor = 1 };
  enum Page { kPageForm = 1, kPageAlarmTrigger = 2 };
  static constexpr const char* kUpnpPollKey = "upnpPoll";
  static constexpr float kUpnpPollInterval = 0.1f;
  static constexpr const char* kViewName = "UpdateCameraInfo";

  // Autoreleased; null when init fails.
  static UpdateCameraInfo* create(const cocos2d::Size& size, int cameraId, int callerKind);
  ~UpdateCameraInfo() override;

  // The screen to go back to when this form has a scene of its own.
  void setParentLayout(cocos2d::Node* layout);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void save();
  void confirmDelete();
  void deleteCamera();
  void openSchedules();

  // The alarm-trigger page: the FTP settings to enter in the camera's own
  // web administration, and a link to it. Built afresh on every visit.
  void showAlarmTriggerPage();
  // The camera's web administration in the browser, after the user saw
  // the address.
  void openAdminPage(const std::string& address);
  // The router mapping of a type-0 camera: checked, confirmed by the user,
  // then run off the UI thread under the loading overlay.
  void onUpnp();
  // The address the admin link opens: the camera's LAN address when this
  // PC is on its block, else its public address when it has one.
  static std::string adminAddress(const std::string& parameters, const std::string& localIp);
  // FTP server and port for the camera's uploads: its hub's, else the
  // login's.
  static std::pair<std::string, std::string> ftpServerOf(const HubChoice* hub);
  int page() const { return page_; }

  bool isBuilt() const { return formLayout_ != nullptr; }
  const CameraInfo& camera() const { return camera_; }
  // The rows as the user has set them.
  IpCameraForm formFromRows() const;

 protected:
  UpdateCameraInfo() = default;
  bool initWithCamera(const cocos2d::Size& size, int cameraId, int callerKind);

 private:
  // Asks for the camera's record and the hub list behind the overlay; the
  // overlay's time-out or a link error ends the wait, and the form asks
  // again when it next enters (or at once after a link error).
  void loadCamera();
  void endLoad();
  void onLoadLost();
  void onCameraReply(const Json::Value& reply);
  void onHubsReply(const Json::Value& reply);
  void onDoneReply(bool deleted, const Json::Value& reply);
  void buildWhenLoaded();
  void buildForm();
  void showPage(cocos2d::ui::Layout* page);
  void leave();
  void goBack();
  void send(int cmd, const Json::Value& body);
  void startUpnp(const PortMappingEntry& entry);
  void pollUpnp();
  cocos2d::ui::Widget* ftpRow();
  cocos2d::ui::Widget* upnpRow();
  cocos2d::ui::Layout* buildAlarmTriggerPage();
  cocos2d::ui::Widget* scheduleRow();
  UIEditCellButton* choiceRow(const std::string& title, const std::vector<EditCellOption>& options,
                              const std::string& key, const char* name);
  ItemPopEditBox* editRow(const std::string& title, const std::string& value, const std::string& hint,
                          const char* name);
  static void message(const std::string& text);

  cocos2d::Size size_;
  int cameraId_ = 0;
  int callerKind_ = kFromVideo;
  CameraInfo camera_;
  std::vector<HubChoice> hubChoices_;
  RetainedNode<cocos2d::Node> parentLayout_;
  cocos2d::ui::Layout* formLayout_ = nullptr;  // retained: built once
  cocos2d::ui::ListView* listView_ = nullptr;

  // Each load is taken once; a later reply of the same command (another
  // screen's, or a push) must not change the camera this form edits.
  bool cameraPending_ = false;
  bool hubsPending_ = false;
  bool cameraLoaded_ = false;
  bool hubsAnswered_ = false;
  int donePending_ = 0;  // the save (34) or delete (33) in flight

  ItemPopEditBox* nameRow_ = nullptr;
  ItemPopEditBox* usernameRow_ = nullptr;
  ItemPopEditBox* passwordRow_ = nullptr;
  ItemPopEditBox* ipRow_ = nullptr;
  ItemPopEditBox* portRow_ = nullptr;
  ItemPopEditBox* videoAddressRow_ = nullptr;
  ItemPopEditBox* snapshotUrlRow_ = nullptr;
  ItemPopEditBox* snapshotPortRow_ = nullptr;
  ItemPopEditBox* publicIpRow_ = nullptr;
  ItemPopEditBox* publicPortRow_ = nullptr;
  UIEditCellButton* hubRow_ = nullptr;
  UIEditCellButton* protocolRow_ = nullptr;
  UIEditCellButton* alarmRow_ = nullptr;
  UIEditCellButton* sensorTypeRow_ = nullptr;
  ItemSwitchButtonStd* flipRow_ = nullptr;
  int hubIndex_ = -1;
  int page_ = kPageForm;
  std::unique_ptr<CameraPortForward> portForward_;
};
