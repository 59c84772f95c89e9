// Navigation: switches the running scene and forwards to the viewer's
// container; also the input validators of the forms. The screens it opens
// live above the toolkit, so the application shell hands it their factories.
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"
#include "core/session/CameraInfo.h"

class BaseSceneControl;

class GlobalMethod {
 public:
  static GlobalMethod* getInstance();
  virtual bool init() { return true; }

  // Scene changes.
  void goToMainScene();
  void showMain();
  void openCurrentCameraVideo();
  void goToLogin();
  void restartSession();
  // The home of a camera or a hub PC; false when it cannot be built.
  bool goToCameraHome();
  bool goToHubHome();

  // Forwards to the viewer container; nothing while there is none.
  void setMainContent(cocos2d::ui::Layout* layout, const std::string& viewName, const std::string& moduleName,
                      bool animate);
  void showMenuPart(cocos2d::ui::Layout* layout, const std::string& viewName, const std::string& moduleName);
  void hideMenuPart();
  void resetContentPart();
  void slideContentRight();
  void refreshView(const std::string& viewName);

  BaseSceneControl* getCurrentLayout() const { return currentLayout_; }
  // Holds a reference on the new container and drops the old one's.
  void setCurrentLayout(BaseSceneControl* layout);

  // Builds the viewer's home screen for a size (null when it cannot). A
  // factory set here wins over the shell's (tests put a stand-in home).
  using HomeFactory = std::function<cocos2d::ui::Layout*(const cocos2d::Size&)>;
  static void setHomeFactory(HomeFactory factory);

  // The screens the shell builds; a missing one (or a null result) leaves
  // the running scene as it is.
  struct Screens {
    std::function<cocos2d::Scene*()> login;
    std::function<cocos2d::Scene*(int mode, int userId, const std::string& token)> autoLogin;
    HomeFactory viewerHome;
    std::function<cocos2d::Scene*()> cameraHome;
    HomeFactory hubHome;
    // The live video screen of a camera in its call layout.
    std::function<cocos2d::ui::Layout*(const cocos2d::Size&, const CameraInfo&)> cameraCall;
  };
  static void setScreens(Screens screens);
  // What is installed now (tests put stand-ins and restore these).
  static Screens installedScreens() { return screens(); }

  // Each is true when the text is NOT acceptable (whole-text match).
  static bool isInvalidEmail(std::string text);
  static bool isInvalidPassword(std::string text);
  static bool isInvalidUserName(std::string text);

  // Longest texts the validators look at; longer ones are invalid (a valid
  // address has at most 254 characters, and the matcher's recursion grows
  // with the text, so unbounded input could exhaust the stack).
  static constexpr size_t kMaxEmailLength = 254;
  static constexpr size_t kMaxPasswordLength = 1024;
  static constexpr size_t kMaxUserNameLength = 16;

 protected:
  GlobalMethod() = default;
  virtual ~GlobalMethod() = default;

 private:
  static void replaceRunningScene(cocos2d::Scene* scene);
  static Screens& screens();
  cocos2d::ui::Layout* createHome() const;

  BaseSceneControl* currentLayout_ = nullptr;
};
