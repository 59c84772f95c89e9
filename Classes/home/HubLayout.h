// The home screen of hub mode (account mode 3), in a scene of its own: page
// 1 shows this hub and a row per camera attached to it with the camera's
// live state; page 2 renames the hub and switches its siren. A row opens
// the camera's settings in a new scene that comes back here. Only replies
// to what this screen asked, from the server, are acted on. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"
#include "ui/frame/RetainedNode.h"

class HubListItem;
class ItemPopEditBox;
class ItemSwitchButtonStd;

class HubLayout : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "HubLayout";
  enum Page { kPageHub = 1, kPageSettings = 2 };

  // What the screen reads of the device host and hands to the shell, set
  // by the application; an unset hook reads as "no" or does nothing.
  struct Hooks {
    std::function<bool(int cameraId)> alarmRunning;  // the camera's alarm countdown runs
    std::function<bool(int cameraId)> recording;     // a relay streams the camera
    std::function<void(const std::string& body)> linkError;  // the server's link error frame
    // This PC's role choice, in a scene of its own: the hub's way to
    // another role (it has no side menu).
    std::function<cocos2d::ui::Layout*(const cocos2d::Size& size)> roleChoice;
  };
  static void setHooks(Hooks hooks);

  // One camera of this hub, from a camera list.
  struct CameraEntry {
    int id = 0;
    int addr_id = 0;
    int type = 0;
    std::string name;
    std::string ip_address;
  };
  // The list's cameras of type 1 or 2 at this client's address, in order.
  static std::vector<CameraEntry> hubCameras(const Json::Value& list, int ownAddrId);
  // The text id of a row's state: an alarm reads Motion (this PC's own
  // camera: Sound unless its motion flag is set), then Rec, then Offline
  // for a type-1 camera in hub mode, else Idle.
  static int stateText(bool alarm, bool ownCamera, bool motionFlag, bool recording, bool hubMode, int type);

  // Autoreleased; null when its initialisation fails.
  static HubLayout* create(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  // The layout to go back to; a null layout is ignored.
  void setParentLayout(cocos2d::ui::Layout* layout);

  void onEnter() override;
  void onExit() override;
  void update(float dt) override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void showHubPage();
  void showSettingsPage();
  void saveHub();
  void openCamera(cocos2d::Ref* sender);
  void openRoleChoice();

  int page() const { return page_; }
  const std::vector<HubListItem*>& rows() const { return rows_; }

 protected:
  HubLayout() = default;

 private:
  void buildHubPage();
  void fillCameraRows();
  void fillSettingsRows();
  // Back on the left of the bar, or (page 1 in hub mode, nothing to go
  // back to) the role choice's button there.
  void showBackButton(bool back);
  void takeCameraList(const Json::Value& reply);
  void onHubInfoReply(const Json::Value& reply);
  void onSaveReply(const Json::Value& reply);
  static void message(const std::string& text);

  cocos2d::Size size_;
  RetainedNode<cocos2d::ui::Layout> parentLayout_;
  cocos2d::ui::ListView* listView_ = nullptr;
  cocos2d::ui::Button* roleButton_ = nullptr;  // child of the top bar; null without the hook
  cocos2d::ui::Layout* rowsContainer_ = nullptr;
  ItemPopEditBox* nameRow_ = nullptr;
  ItemSwitchButtonStd* sirenRow_ = nullptr;
  std::vector<CameraEntry> entries_;
  std::vector<HubListItem*> rows_;
  int page_ = kPageHub;

  bool listPending_ = false;  // the camera list (36)
  bool infoPending_ = false;  // the hub's record (115)
  bool savePending_ = false;  // the hub update (114)
  std::string savedName_;
  std::string savedParameters_;
  // A late record must not overwrite what the user has started to edit.
  bool nameTouched_ = false;
  bool sirenTouched_ = false;
};
