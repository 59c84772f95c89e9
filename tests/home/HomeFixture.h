// The viewer's home without a server: a session store seeded with the
// fixture account's records, a gateway link that records what is sent, the
// other rooms' screens replaced by named stand-ins that record each opening,
// and a browser that records addresses. The test thread is the UI thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "core/base/AppValues.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "home/HomeScreens.h"
#include "home/Main.h"
#include "support/RecordingLink.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/ExternalLink.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace hometest {

using testsupport::RecordingLink;
using testsupport::RecordedSend;

// Two cameras (one with a firmware model the server lists), an active and
// an inactive hub, an admin user of account 42.
inline const char* kCameras = R"([
  {"id":11,"name":"Porch","addr_id":901,"type":1,
   "parameters":"{\"serial_number\":\"ABC-0001\",\"firmware\":\"002.002.026\"}"},
  {"id":12,"name":"Garden","addr_id":902,"type":1,
   "parameters":"{\"serial_number\":\"XYZ-0002\",\"firmware\":\"3.1.0\"}"}])";
inline const char* kHubs = R"([
  {"id":3,"name":"Hall","is_activated":1,"addr_id":950},
  {"id":4,"name":"Attic","is_activated":0,"addr_id":951}])";

// Base of the home suites. Much of what the screens read is process-wide (the account store, the
// request queue, the link port, the hooks, globals such as versionInfo), so SetUp rebuilds it for
// each test and TearDown takes out whatever points into this object.
class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetScreenState();
    leftPartWidth = 320;
    writablePath = home.path() + "/";
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    GatewayLinkPort::install(&link);
    BaseSceneControl::setSecuritySwitch([](bool) {});
    // Kept before installStandIns replaces the whole set. TearDown puts them back, and a test that
    // needs the application's own screens can do so earlier.
    savedHooks = HomeScreens::hooks();
    installStandIns();
    // Captures this, as the screen hooks do, so TearDown must clear it before the fixture is
    // destroyed.
    ExternalLink::setOpener([this](const std::string& url) {
      browsed.push_back(url);
      return true;
    });
    askLatestMessage = false;
    versionInfo = Json::Value();
    // The text form of the account id set below; both have to name account 42.
    accountIdText = "42";

    AccountData* data = AccountData::getInstance();
    data->setAccountId(42);
    UserInfo user;
    user.id = 7;
    user.role = "admin";
    data->setUserInfo(user);
    // The same id as the user record above, so the session belongs to the admin user.
    data->setSessionUserId(7);
    data->setCameraList(stringToJson(kCameras));
    data->setHubList(stringToJson(kHubs));
  }

  // Lets go of the current layout first, then of the hooks, opener and link, all of which lead
  // back to members of this fixture.
  void TearDown() override {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    HomeScreens::setHooks(savedHooks);
    ExternalLink::setOpener(nullptr);
    GatewayLinkPort::install(nullptr);
    versionInfo = Json::Value();
    askLatestMessage = false;
    LanguageManager::destroyInstance();
  }

  // Replaces every screen the home can open with one that only records its name. The id goes into
  // the name, so opening the settings of camera 11 records "settings:11".
  void installStandIns() {
    HomeScreens::Hooks hooks;
    for (const char* name : {HomeScreens::kSettings, HomeScreens::kNotifications, HomeScreens::kSecurity,
                             HomeScreens::kAbout, HomeScreens::kUserList, HomeScreens::kOwnContact,
                             HomeScreens::kTutorial, HomeScreens::kRoleChoice}) {
      // Copied and captured by value, because the hook runs long after this loop and its variable
      // have ended.
      std::string key = name;
      hooks.screens[key] = [this, key](const cocos2d::Size& size) { return standIn(key, size); };
    }
    hooks.video = [this](const cocos2d::Size& size, const CameraInfo& camera) {
      return standIn("video:" + std::to_string(camera.id), size);
    };
    hooks.cameraSettings = [this](const cocos2d::Size& size, const CameraInfo& camera) {
      return standIn("settings:" + std::to_string(camera.id), size);
    };
    hooks.hubEditor = [this](const cocos2d::Size& size, const HubInfo& hub) {
      return standIn("hub:" + std::to_string(hub.id), size);
    };
    // Reads the member at each call, so a test can change securityState after the hooks are in
    // place.
    hooks.securityState = [this] { return securityState; };
    HomeScreens::setHooks(std::move(hooks));
  }

  // Records the opening and returns a blank layout of the asked size. With the name "video:11" the
  // node is called "standIn:video:11", which a test can look up. The layout is autoreleased, so
  // the caller has to attach it.
  cocos2d::ui::Layout* standIn(const std::string& name, const cocos2d::Size& size) {
    opened.push_back(name);
    auto* layout = cocos2d::ui::Layout::create();
    layout->setContentSize(size);
    layout->setName("standIn:" + name);
    return layout;
  }

  // Signs in to the home as a mode-1 login does, past the delayed tile build.
  Main* showHome() {
    GlobalMethod::getInstance()->goToMainScene();
    harness.advance(0.2f);
    return shownHome();
  }
  // Null when no home is on screen, since the cast of a null node is null too.
  Main* shownHome() const { return dynamic_cast<Main*>(harness.findAnywhere("Main")); }

  void deliver(int sender, uint8_t cmd, uint8_t type, const std::string& body) {
    testsupport::deliverFrame(harness, sender, cmd, type, body);
  }

  std::vector<cocos2d::Node*> tiles(const std::string& name) const { return harness.findAll(name); }
  // A tile's tag is its record's id, so the tags tell which records are shown and in what order.
  std::vector<int> tileTags(const std::string& name) const {
    std::vector<int> tags;
    for (cocos2d::Node* n : harness.findAll(name)) tags.push_back(n->getTag());
    return tags;
  }
  cocos2d::Node* cameraTile(int id) const {
    for (cocos2d::Node* tile : harness.findAll("camera"))
      if (tile->getTag() == id) return tile;
    return nullptr;
  }
  PopListView* dialog() const { return harness.findAs<PopListView>(PopListView::kNodeName); }
  bool shows(const std::string& part) const { return testsupport::showsText(harness, part); }
  // Gives an empty text when the home, its bar or the title is missing, so a wrong state fails a
  // comparison instead of crashing.
  std::string title() const {
    Main* main = shownHome();
    return main && main->topBar && main->topBar->titleText ? main->topBar->titleText->getString() : "";
  }

  // Puts a real picture where Main computes the camera's thumbnail path. Overwriting lets a test
  // call it twice for one camera; a failed copy throws.
  void writeThumbnail(const CameraInfo& camera) {
    std::filesystem::copy_file(std::string(ORVENDALE_SOURCE_DIR) + "/resources/pagicon6.png",
                               Main::thumbnailPath(camera), std::filesystem::copy_options::overwrite_existing);
  }

  // Declared first and so destroyed last: the writable directory outlives the harness and its
  // nodes. The link, declared after the harness, dies before it, which is why TearDown takes it
  // out of the port.
  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  RecordingLink link;
  HomeScreens::Hooks savedHooks;
  std::vector<std::string> opened;
  std::vector<std::string> browsed;
  std::string securityState;
};

}  // namespace hometest
