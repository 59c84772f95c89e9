// The screens of other rooms that the home screen and the side menu open,
// and what they read of those rooms (the security state, the Z-Wave device
// tiles). The application shell hands them over at start; one that is not
// handed over (its screen is not built yet) opens nothing. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "core/session/CameraInfo.h"
#include "core/session/HubInfo.h"

class HomeScreens {
 public:
  using Factory = std::function<cocos2d::ui::Layout*(const cocos2d::Size&)>;
  using CameraFactory = std::function<cocos2d::ui::Layout*(const cocos2d::Size&, const CameraInfo&)>;
  using RecordingFactory =
      std::function<cocos2d::ui::Layout*(const cocos2d::Size&, const CameraInfo&, int64_t startMs)>;
  using HubFactory = std::function<cocos2d::ui::Layout*(const cocos2d::Size&, const HubInfo&)>;
  // returnTo: the screen its back button returns to in a scene of its own
  // (camera and hub mode); null in viewer mode.
  using SchedulesFactory =
      std::function<cocos2d::ui::Layout*(const cocos2d::Size&, int cameraId, cocos2d::Node* returnTo)>;

  // Screen names the home room asks for.
  static constexpr const char* kSettings = "ContactsScene";
  static constexpr const char* kNotifications = "Notifications";
  static constexpr const char* kSecurity = "SecurityLayer";
  static constexpr const char* kEvents = "EventListScene";
  static constexpr const char* kZWave = "ZWaveControllerList";
  static constexpr const char* kScenes = "SceneListLayout";
  static constexpr const char* kTriggers = "TriggerListLayout";
  static constexpr const char* kAbout = "About";
  static constexpr const char* kUserList = "UserInfoList";
  static constexpr const char* kOwnContact = "UpdateContactInfo";
  static constexpr const char* kTutorial = "TutorialScene";
  static constexpr const char* kCameraSettings = "CameraSettingView";
  static constexpr const char* kCloudStorage = "CloudStorage";
  static constexpr const char* kRoleChoice = "ChangeMode";

  struct Hooks {
    std::map<std::string, Factory> screens;
    CameraFactory video;           // the camera's live video
    RecordingFactory recordedVideo;  // the camera's recordings from a moment on
    CameraFactory cameraSettings;    // the camera's settings screen
    HubFactory hubEditor;
    SchedulesFactory schedules;  // a camera's recording-schedule list
    // The account's cloud-storage screen in a scene of its own that goes
    // back to returnTo (camera and hub mode); the viewer's is
    // screens[kCloudStorage].
    std::function<cocos2d::ui::Layout*(const cocos2d::Size&, cocos2d::Node* returnTo)> cloudStorage;
    std::function<std::string()> securityState;  // "" while unknown
    std::function<void()> showPendingSiren;       // the siren held back since the login
    std::function<std::vector<cocos2d::ui::Widget*>()> deviceTiles;
  };
  static void setHooks(Hooks hooks);
  static Hooks& hooks();

  // Builds the named screen at the window size and shows it as the viewer's
  // main content under (module, view); false when there is none.
  static bool open(const std::string& screen, const std::string& view, const std::string& module);
  static bool openVideo(const CameraInfo& camera);
  static bool openRecordedVideo(const CameraInfo& camera, int64_t startMs);
  static bool openCameraSettings(const CameraInfo& camera);
  static bool openHubEditor(const HubInfo& hub);
  // The camera's schedule list as the viewer's main content under
  // ("SchedulesList", module); false when there is none.
  static bool openSchedules(int cameraId, const std::string& module);
  // The list for a scene of its own that goes back to returnTo; null when
  // there is none.
  static cocos2d::ui::Layout* schedulesReturningTo(int cameraId, cocos2d::Node* returnTo);
  // The cloud-storage screen: in viewer mode the main content under
  // ("CloudStorage", "Cloud Storage"), otherwise in a scene of its own that
  // goes back to `from`. False when there is none.
  static bool openCloudStorage(cocos2d::ui::Layout* from, bool viewerMode);
  static std::string securityState();
  static std::vector<cocos2d::ui::Widget*> deviceTiles();

  // The window size every full screen is built at.
  static cocos2d::Size screenSize();

 private:
  static bool show(cocos2d::ui::Layout* layout, const std::string& view, const std::string& module);
};
