// No reply can crash an account screen or leave it deaf: each screen gets
// its recorded replies with every value swapped for each other kind of JSON
// value and for edge numbers (the 64-bit login times among them), and its
// back button must still answer. A screen joins with one row of the table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "account/AddUsers.h"
#include "account/ContactsScene.h"
#include "account/Notifications.h"
#include "account/UpdateAccountInfo.h"
#include "account/UpdateContactInfo.h"
#include "account/UpdateDeviceAuthView.h"
#include "account/UpdatePassword.h"
#include "account/UserInfoList.h"
#include "core/base/FrameCmd.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "support/RecordingLink.h"
#include "support/ScreenTestSetup.h"
#include "support/TempDir.h"
#include "support/TypeSwap.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"

using testsupport::RecordedFrame;
using testsupport::fromServer;
using testsupport::TypeSwapRow;

namespace {

// The height is the design height that the tutorial's placement test uses too.
const cocos2d::Size kSize(640, 853);

// The parameter is an index into kRows, and each index gets a fresh fixture. The row functions
// stand outside the class and reach open, readCode and afterReading through a reference, which is
// why these are public. SetUp puts a recording link where the gateway link would be and a viewer
// container on the running scene; TearDown takes both out of the shared objects again.
class AccountTypeSwap : public ::testing::TestWithParam<size_t> {
 public:
  // As the side menu shows an account screen in the viewer container.
  cocos2d::Node* open(cocos2d::ui::Layout* screen, const char* view, const char* module) {
    // A row hands this function over as its opener, so it can run more than once in a test.
    // Dialogs and requests left by the previous screen are cleared first, or the new screen would
    // start with them.
    PopListView::removeFromScene();
    ServerChangeMgr::getInstance()->clearRequests();
    viewer->setMainContent(screen, view, module, false);
    harness.step();
    return screen;
  }
  // The user reads the security code a reply showed over the screen and
  // closes it with OK (its other button resets the code).
  void readCode(cocos2d::Node* screen) {
    // A swapped reply may show no dialog at all; then the cast gives nullptr and only the step
    // runs. The button tapped is cancelButton, which is the dialog's OK here, because okButton
    // would start a reset.
    auto* dialog = dynamic_cast<PopListView*>(screen->getChildByName(PopListView::kNodeName));
    if (dialog && dialog->cancelButton) harness.tap(dialog->cancelButton);
    harness.step();
  }
  // The frame, after the user closed the code an earlier reply showed.
  RecordedFrame afterReading(RecordedFrame frame) {
    // The frame is a copy, but its callback keeps a pointer to this fixture, so it may only be
    // used while the test runs.
    frame.before = [this](cocos2d::Node* screen) { readCode(screen); };
    return frame;
  }

 protected:
  void SetUp() override {
    // The singletons are reset before anything is installed or filled, so no account data or
    // request of an earlier test remains.
    testsupport::resetScreenState();
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    GatewayLinkPort::install(&link);
    AccountData* data = AccountData::getInstance();
    data->setAccountId(42);
    // User 7 is the signed-in user. The recorded replies rely on it: id 7 is the own record and
    // the owner of both devices, id 8 is somebody else.
    data->setUserId(7);
    testsupport::useStandInHome();
    // A switch that does nothing, so opening a screen has no effect outside the scene.
    BaseSceneControl::setSecuritySwitch([](bool) {});
    viewer = BaseSceneControl::create();
    harness.runNode(viewer);
    // The screens navigate through GlobalMethod, so the container has to be registered there as
    // well as running.
    GlobalMethod::getInstance()->setCurrentLayout(viewer);
  }
  void TearDown() override {
    // The shared objects hold pointers to the viewer and to the link, and both go away with the
    // fixture. They are withdrawn here, before the members are destroyed.
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    GlobalMethod::setHomeFactory(nullptr);
    ServerChangeMgr::getInstance()->clearRequests();
    GatewayLinkPort::install(nullptr);
    LanguageManager::destroyInstance();
  }

  // Declared first and therefore destroyed last, so the writable directory outlasts the link and
  // the scene.
  testsupport::WritableHome home;
  testsupport::RecordingLink link;
  testsupport::SceneHarness harness;
  BaseSceneControl* viewer = nullptr;
};

// The two devices cover different shapes of the same fields: a login time as a number and as a
// string, an IPv4 address mapped into IPv6 and a plain IPv6 one, a name and an empty name,
// activated and not.
const char* const kDevices =
    R"({"status":1,"data":[{"user_id":7,"addr_id":501,"name":"Ada's phone","type":"ios","uuid":"A1",)"
    R"("last_login":1765500000,"last_ip":"::ffff:10.0.0.5","is_activated":1},)"
    R"({"user_id":7,"addr_id":502,"name":"","type":"pc","uuid":"B2","last_login":"1765400000",)"
    R"("last_ip":"2001:db8::1","is_activated":0}]})";
// One user has names but no phone numbers, the other phone numbers but no names, so the list has
// to cope with either being empty.
const char* const kUsers =
    R"({"status":1,"userList":[{"id":7,"role":"admin","first_name":"Ada","last_name":"Lee","username":"ada",)"
    R"("email":"ada@example.org","contact_email":"ada@example.org","phone":"","mobile":"","auth_key":"",)"
    R"("is_activated":1},{"id":8,"role":"user","first_name":"","last_name":"","username":"ben","email":"",)"
    R"("contact_email":"ben@example.org","phone":"555-0102","mobile":"555-0103","auth_key":"","is_activated":1}]})";
// Each option is JSON text inside a JSON string, so its values appear only after a second parse.
const char* const kOptions =
    R"({"status":1,"notification_option":"{\"activated\":1,\"when\":1,\"interval\":10}",)"
    R"("push_option":"{\"motion\":1,\"sound\":0,\"sensor\":1,\"device\":0,\"arm\":1}",)"
    R"("alert_option":"{\"motion\":0,\"sound\":1,\"sensor\":0,\"device\":1,\"arm\":0}"})";
// The smallest successful reply, for requests that are answered with nothing but a status.
const char* const kDone = R"({"status":1})";
// One user's record as request 26 answers it; the auth key is no wrap of
// this session's key, so the code the screen keeps for it goes.
const char* const kUserInfo =
    R"({"status":1,"userInfo":{"id":8,"role":"user","first_name":"Ben","last_name":"Ray","username":"ben",)"
    R"("email":"ben@example.org","contact_email":"ben@example.org","phone":"555-0102","mobile":"555-0103",)"
    R"("auth_key":"AAAA","is_activated":1,"has_password":1}})";
// Unlike the contact's record, this one has an empty auth_key and the id of the signed-in user.
const char* const kOwnInfo =
    R"({"status":1,"userInfo":{"id":7,"role":"admin","first_name":"Ada","last_name":"Lee","username":"ada",)"
    R"("email":"ada@example.org","contact_email":"ada@example.org","phone":"","mobile":"","auth_key":"",)"
    R"("is_activated":1,"has_password":1}})";

// The table exists before any fixture does, so a row holds a function that builds its TypeSwapRow
// from the running test. The name becomes part of the test's name: it has to be unique and may
// hold only letters and digits.
struct Row {
  const char* name;
  std::function<TypeSwapRow(AccountTypeSwap&)> make;
};

// Each row gives a label, the function that opens the screen, the recorded replies in the order
// the screen would get them, and a step that closes the code dialog where a screen can show one.
const Row kRows[] = {
    {"AssociatedDevices",
     [](AccountTypeSwap& t) {
       return TypeSwapRow{"associated devices",
                          [&t] {
                            // User 7 is the signed-in user, so this is the list of the own
                            // devices.
                            return t.open(UpdateDeviceAuthView::create(kSize, 7), "UpdateDeviceAuthView",
                                          "EditDeviceAuth");
                          },
                          {fromServer(FRAME_CMD_DEVICE_LIST, kDevices), fromServer(FRAME_CMD_DEVICE_REMOVE, kDone),
                           fromServer(FRAME_CMD_DEVICE_ACTIVATE, kDone)},
                          {}};
     }},
    {"UserList",
     [](AccountTypeSwap& t) {
       return TypeSwapRow{"user list",
                          [&t] { return t.open(UserInfoList::create(kSize), "UserInfoList", "Contacts"); },
                          {fromServer(FRAME_CMD_USER_GET_LIST, kUsers), fromServer(FRAME_CMD_USER_SET_ACTIVATED, kDone),
                           fromServer(FRAME_CMD_USER_REMOVE, kDone)},
                          {}};
     }},
    {"Notifications",
     [](AccountTypeSwap& t) {
       return TypeSwapRow{"notifications",
                          [&t] { return t.open(Notifications::create(kSize), "Notifications", "Notifications"); },
                          {fromServer(FRAME_CMD_USER_GET_OPTIONS, kOptions),
                           fromServer(FRAME_CMD_USER_SET_OPTIONS, kDone)},
                          {}};
     }},
    {"Settings",
     [](AccountTypeSwap& t) {
       // The same command as for the notifications, but this screen's recorded reply has just the
       // time zone.
       return TypeSwapRow{"settings",
                          [&t] { return t.open(ContactsScene::create(kSize), "ContactsScene", "Settings"); },
                          {fromServer(FRAME_CMD_USER_GET_OPTIONS, R"({"status":1,"timezone":"Europe/Berlin"})")},
                          {}};
     }},
    {"OwnAccount",
     [](AccountTypeSwap& t) {
       // Kept in a variable because backTaps is set afterwards. A confirmed password opens the
       // code dialog, and a new auth key shows a code again, so the last two replies each come
       // after the dialog is closed.
       TypeSwapRow row{"own account",
                          [&t] { return t.open(UpdateAccountInfo::create(kSize), "UpdateAccountInfo", "Contacts"); },
                          // The save last: its success leaves the screen.
                          {fromServer(FRAME_CMD_USER_GET_INFO, kOwnInfo),
                           fromServer(FRAME_CMD_USER_VERIFY_PASSWORD, R"({"status":1,"isVerified":true})"),
                           t.afterReading(fromServer(FRAME_CMD_USER_SET_AUTH_KEY, kDone)),
                           t.afterReading(fromServer(FRAME_CMD_USER_SET_INFO, kDone))},
                          [&t](cocos2d::Node* s) { t.readCode(s); }};
       // A new code shows the password page again: back leads to the form first.
       row.backTaps = 2;
       return row;
     }},
    {"Contact",
     [](AccountTypeSwap& t) {
       // Contact 8 is not the signed-in user. The auth key reply can show a code over the screen,
       // so the save and the removal first close that dialog.
       return TypeSwapRow{"contact",
                          [&t] { return t.open(UpdateContactInfo::create(kSize, 8), "UpdateContactInfo", "Contacts"); },
                          {fromServer(FRAME_CMD_USER_GET_INFO, kUserInfo),
                           fromServer(FRAME_CMD_USER_SET_ACTIVATED, kDone),
                           fromServer(FRAME_CMD_USER_SET_AUTH_KEY, kDone),
                           t.afterReading(fromServer(FRAME_CMD_USER_SET_INFO, kDone)),
                           t.afterReading(fromServer(FRAME_CMD_USER_REMOVE, kDone))},
                          [&t](cocos2d::Node* s) { t.readCode(s); }};
     }},
    {"NewContact",
     [](AccountTypeSwap& t) {
       // Id 0 opens the same screen for a contact that does not exist yet: there is no record to
       // load, and the add reply is the only one recorded.
       return TypeSwapRow{"new contact",
                          [&t] { return t.open(UpdateContactInfo::create(kSize, 0), "UpdateContactInfo", "Contacts"); },
                          {fromServer(FRAME_CMD_USER_ADD, R"({"status":1,"id":9})")},
                          {}};
     }},
    {"AddUser",
     [](AccountTypeSwap& t) {
       return TypeSwapRow{"add user",
                          [&t] { return t.open(AddUsers::create(kSize), "AddUsers", "Contacts"); },
                          {fromServer(FRAME_CMD_USER_ADD, R"({"status":1,"id":9})")},
                          {}};
     }},
    {"PasswordChange",
     [](AccountTypeSwap& t) {
       // The check of the old password comes before the reply to the change, as the screen would
       // see them.
       return TypeSwapRow{"password change",
                          [&t] { return t.open(UpdatePassword::create(kSize, 7), "UpdatePassword", "Contacts"); },
                          {fromServer(FRAME_CMD_USER_VERIFY_PASSWORD, R"({"status":1,"isVerified":true})"),
                           fromServer(FRAME_CMD_USER_SET_PASSWORD, kDone)},
                          {}};
     }},
};

TEST_P(AccountTypeSwap, NoReplyCrashesTheScreenOrLeavesItDeaf) {
  // The row's functions refer to this fixture, so the row is built and used up within the test
  // body.
  testsupport::runTypeSwaps(harness, kRows[GetParam()].make(*this));
}

// The range leaves out its end: nine rows give the indices 0 to 8. A new row is picked up through
// std::size without a change here.
INSTANTIATE_TEST_SUITE_P(Screens, AccountTypeSwap, ::testing::Range<size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(kRows[info.param].name); });

}  // namespace
