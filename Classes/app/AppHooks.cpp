#include "app/AppHooks.h"

#include "account/AutoLogin.h"
#include "account/LoginScene.h"
#include "app/PlatformSecretStore.h"
#include "cocos2d.h"
#include "core/link/LinuxNetLanSink.h"
#include "core/session/AccountData.h"
#include "core/session/CameraAlarmState.h"
#include "core/session/ServerChangeMgr.h"
#include "devicehost/CameraMain.h"
#include "devicehost/HubContral.h"
#include "home/HubLayout.h"
#include "home/Main.h"
#include "security/SecurityData.h"
#include "ui/BaseSceneControl.h"
#include "ui/GlobalMethod.h"
#include "ui/PopEditBox.h"

void AppHooks::install() {
  installSecretStore();
  installScreens();
  installSecurity();
  installDeviceHost();
  installSession();
}

void AppHooks::installSecretStore() {
  // Never freed: link threads may read secrets while the process ends.
  static PlatformSecretStore* store = new PlatformSecretStore();
  SecretStore::setPlatformStore(store);
}

void AppHooks::installScreens() {
  GlobalMethod::Screens screens;
  screens.login = [] { return LoginScene::createScene(); };
  screens.autoLogin = [](int mode, int userId, const std::string& token) {
    return AutoLogin::createScene(mode, userId, token);
  };
  screens.viewerHome = [](const cocos2d::Size& size) -> cocos2d::ui::Layout* { return Main::create(size); };
  screens.cameraHome = [] { return CameraMain::createScene(); };
  screens.hubHome = [](const cocos2d::Size& size) -> cocos2d::ui::Layout* { return HubLayout::create(size); };
  GlobalMethod::setScreens(std::move(screens));
  PopEditBox::setEditBoxFactory(
      [](const std::string& placeholder, bool password) { return LoginScene::createEditBox(placeholder, password); });
}

void AppHooks::installSecurity() {
  AccountData::SecurityHooks hooks;
  hooks.panelState = [](int armLevel, int armStatus) { SecurityData::getInstance()->updateState(armLevel, armStatus); };
  hooks.signedOut = [] { SecurityData::getInstance()->reset(); };
  AccountData::setSecurityHooks(std::move(hooks));
  BaseSceneControl::setSecuritySwitch([](bool on) {
    SecurityData* model = SecurityData::getInstance();
    model->setEnabled(on);
    if (on) model->requestStatus();
  });
}

void AppHooks::installDeviceHost() {
  // Runs on the detecting thread, as the hub control's alarm calls did.
  CameraAlarmState::getInstance()->setAlarmListener([](int cameraId, int type) {
    HubContral* hub = HubContral::getInstance();
    hub->raiseAlarm(cameraId);
    if (type == CameraAlarmState::kTypeMotion) hub->onMotionAlarm();
    if (type == CameraAlarmState::kTypeFace) hub->onFaceAlarm();
    if (type == CameraAlarmState::kTypeSound) hub->onSoundAlarm();
  });
}

void AppHooks::installSession() {
  LinuxNetLanSink::setHandler(
      [](uint8_t command, uint8_t type, const std::string& payload, const std::string& address) {
        AccountData::getInstance()->parseLanDatagram(command, type, payload, address);
      });
  ServerChangeMgr::Hooks hooks;
  hooks.refreshView = [](const std::string& view) { GlobalMethod::getInstance()->refreshView(view); };
  hooks.restartSession = [] { GlobalMethod::getInstance()->restartSession(); };
  hooks.goToLogin = [] { GlobalMethod::getInstance()->goToLogin(); };
  hooks.openURL = [](const std::string& url) {
    if (cocos2d::Application* app = cocos2d::Application::getInstance()) app->openURL(url);
  };
  ServerChangeMgr::setHooks(std::move(hooks));
}
