// The two hub screens headless: the hub-mode home (its camera rows and their
// live states, the settings page and its save) and the viewer's hub editor
// (the update it sends and to whom, deleting after a confirm), with the
// replies that are not theirs left alone.
#include <set>

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "core/link/SessionState.h"
#include "core/session/CameraAlarmState.h"
#include "core/session/HubData.h"
#include "core/session/ServerRequest.h"
#include "home/EditHubView.h"
#include "home/HubLayout.h"
#include "home/HubListItem.h"
#include "home/HubSettingsForm.h"
#include "home/UpdateCameraInfo.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/widgets/SelectItem.h"

using namespace hometest;

namespace {

// Must match the address of hub 3 in kHubs and of cameras 13 and 31 in kHubCameraList, because the
// address decides which cameras belong to this hub.
constexpr int kOwnAddr = 950;  // this client: the hub "Hall"

// Returns a copy, so a test can index the requests and keep one while the queue itself goes on
// changing.
std::vector<ServerRequest> queued() {
  const auto& list = ServerChangeMgr::getInstance()->getRequests();
  return std::vector<ServerRequest>(list.begin(), list.end());
}

// Changes only the own address and leaves the rest of the session snapshot as it was. The fixtures
// set it back to 0 in TearDown, since the session state is shared by all tests.
void setOwnAddr(int addrId) {
  SessionState::getInstance()->update([addrId](SessionSnapshot& s) { s.ownAddrId = addrId; });
}

// This hub's IP camera and this PC's own camera, and one at another address.
const char* kHubCameraList = R"({"status":1,"list":[
  {"id":13,"name":"Driveway","type":2,"addr_id":950,"ip_address":"192.168.1.20","hub_id":3},
  {"id":31,"name":"Desk PC","type":1,"addr_id":950,"ip_address":""},
  {"id":12,"name":"Garden","type":1,"addr_id":902,"ip_address":""}]})";

}  // namespace

// Zero counts in each form the table lists: the number 0, the text "0" and 0.0. A missing key, a
// null, an array or text that is not JSON leaves the siren on.
TEST(HubSettingsForm, TheSirenIsOnUnlessStoredAsZero) {
  struct Case {
    const char* parameters;
    bool on;
  } cases[] = {{"", true},           {"{}", true},           {R"({"siren":0})", false}, {R"({"siren":1})", true},
               {R"({"siren":"0"})", false}, {R"({"siren":"1"})", true}, {"[1,2]", true}, {"not json", true},
               {R"({"siren":null})", true}, {R"({"siren":0.0})", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    EXPECT_EQ(HubSettingsForm::isSirenOn(c.parameters), c.on);
  }
}

// The parameters travel as JSON text inside the JSON body, so the test parses twice. Passing false
// turns the stored siren 1 into 0, while ftpUrl and the array x come through unchanged.
TEST(HubSettingsForm, AnUpdateKeepsEveryOtherParameter) {
  Json::Value body = HubSettingsForm::updateBody(3, "Hall", R"({"ftpUrl":"10.0.0.2:12101","siren":1,"x":[1]})", false);
  EXPECT_EQ(body["hubId"], 3);
  EXPECT_EQ(body["name"], "Hall");
  ASSERT_TRUE(body["parameters"].isString());
  Json::Value p = stringToJson(body["parameters"].asString());
  EXPECT_EQ(p["siren"], 0);
  EXPECT_EQ(p["ftpUrl"], "10.0.0.2:12101");
  EXPECT_EQ(p["x"][0], 1);
  // Old parameters that cannot be parsed are replaced by a fresh object that holds just the siren.
  EXPECT_EQ(stringToJson(HubSettingsForm::withSiren("not json", true)), stringToJson(R"({"siren":1})"));
}

// The limit is 64 characters, not bytes: 70 accented letters take 140 bytes and are cut to 64
// letters, 128 bytes. The ends are trimmed after the cut as well, so 63 b's, a space and a c
// become 64 characters ending in a space, and then 63 b's.
TEST(HubSettingsForm, NamesAreTrimmedAndCutAtACharacter) {
  std::string long65(65, 'a');
  std::string accented;
  for (int i = 0; i < 70; ++i) accented += "\xC3\xA9";  // e-acute, two bytes each
  // Each stray byte counts as a character of its own, so 64 bytes of the 300 remain.
  std::string stray(300, '\x8e');  // continuation bytes that no lead announced
  // The lead and its first continuation make one character and each further byte counts as one, so
  // 64 characters are 2 + 63 = 65 bytes.
  std::string overlong = "\xC3";
  overlong += std::string(100, '\xA9');  // one lead, far more continuations than it allows
  struct Case {
    std::string typed, kept;
  } cases[] = {{"  Hall \t", "Hall"}, {"   ", ""}, {"", ""}, {long65, std::string(64, 'a')},
               {accented, accented.substr(0, 128)}, {std::string(63, 'b') + " c", std::string(63, 'b')},
               {stray, stray.substr(0, 64)}, {overlong, overlong.substr(0, 65)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(HubSettingsForm::cleanName(c.typed), c.kept);
  }
}

// Of the six elements two remain. Camera 14 has type 0, camera 12 sits at another address, the
// bare 7 is not an object and the last one has no id. The rows keep the order of the list.
TEST(HubLayoutRows, OnlyThisHubsCamerasOfTheCameraTypesAreListed) {
  std::vector<HubLayout::CameraEntry> entries =
      HubLayout::hubCameras(stringToJson(R"([{"id":13,"type":2,"addr_id":950,"name":"Driveway","ip_address":"h"},
        {"id":14,"type":0,"addr_id":950,"name":"Old"}, {"id":12,"type":1,"addr_id":902,"name":"Garden"},
        {"id":31,"type":1,"addr_id":950,"name":"Desk PC"}, 7, {"type":2,"addr_id":950,"name":"no id"}])"),
                            kOwnAddr);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, 13);
  EXPECT_EQ(entries[0].ip_address, "h");
  EXPECT_EQ(entries[1].id, 31);
  // An object where an array is expected gives no rows rather than an error.
  EXPECT_TRUE(HubLayout::hubCameras(stringToJson("{}"), kOwnAddr).empty());
}

// The checks run in order: alarm, then recording, then the idle texts. An alarm gives 330 for this
// PC's own camera unless its motion flag is set, and 329 otherwise. The last three cases differ
// only in hub mode and type: 389 needs both hub mode and type 1, and either one missing gives 393.
TEST(HubLayoutRows, TheStateOfARow) {
  struct Case {
    bool alarm, own, motionFlag, recording, hubMode;
    int type;
    int text;
  } cases[] = {
      {true, false, false, true, true, 2, 329},   // an alarm beats the recording
      {true, true, false, false, true, 1, 330},   // this PC's camera: sound
      {true, true, true, false, true, 1, 329},    // ... unless it saw motion
      {false, false, false, true, true, 1, 392},  // recorded
      {false, false, false, false, true, 1, 389},  // a hub-mode type-1 camera not recorded
      {false, false, false, false, true, 2, 393},
      {false, false, false, false, false, 1, 393},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HubLayout::stateText(c.alarm, c.own, c.motionFlag, c.recording, c.hubMode, c.type), c.text);
  }
}

// Runs the hub-mode home as hub 3 at kOwnAddr. Alarms and recordings come from the two sets below
// instead of real devices, so a test changes a row's state by assigning a set and stepping a
// frame.
class HubLayoutTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    AccountData* data = AccountData::getInstance();
    data->setMode(kModeHub);
    // The record starts with the siren stored as 0 and an ftpUrl beside it, so the save test can
    // tell whether a save drops parameters the page does not show.
    data->getHubData()->parseHubInfo(
        R"({"hubInfo":{"id":3,"account_id":42,"type":1,"name":"Hall","parameters":"{\"siren\":0,\"ftpUrl\":\"h:21\"}","addr_id":950}})");
    setOwnAddr(kOwnAddr);
    HubLayout::Hooks hooks;
    // The hooks look into the sets at each call, so later changes count without setting the hooks
    // again.
    hooks.alarmRunning = [this](int id) { return alarms.count(id) > 0; };
    hooks.recording = [this](int id) { return recorded.count(id) > 0; };
    hooks.linkError = [this](const std::string& body) { linkErrors.push_back(body); };
    HubLayout::setHooks(hooks);
  }
  // The hooks capture this and the address is shared, so both are reset before the base fixture
  // takes down the rest.
  void TearDown() override {
    HubLayout::setHooks({});
    setOwnAddr(0);
    HomeTest::TearDown();
  }
  HubLayout* open() {
    HubLayout* home = HubLayout::create(HomeScreens::screenSize());
    harness.runNode(home);
    harness.step();
    return home;
  }
  // Drops the list request that opening queued, so a test counts only its own requests, then
  // answers it as the server: sender -1, with type 1 marking an answer and type 0 a push.
  HubLayout* withRows() {
    HubLayout* home = open();
    ServerChangeMgr::getInstance()->clearRequests();
    deliver(-1, 36, 1, kHubCameraList);
    return home;
  }
  // Takes the getter as a member pointer, so one helper reads names, subtitles or states, in row
  // order.
  std::vector<std::string> rowTexts(HubLayout* home, std::string (HubListItem::*what)() const) const {
    std::vector<std::string> out;
    for (HubListItem* row : home->rows()) out.push_back((row->*what)());
    return out;
  }
  // Null while no settings page shows the row, so a test asserts it before the first use.
  ItemPopEditBox* nameRow() const { return dynamic_cast<ItemPopEditBox*>(harness.findAnywhere("nameRow")); }
  ItemSwitchButtonStd* sirenRow() const {
    return dynamic_cast<ItemSwitchButtonStd*>(harness.findAnywhere("sirenRow"));
  }
  std::set<int> alarms, recorded;
  std::vector<std::string> linkErrors;
};

// The list names three cameras and all three go into the account store, but only the two at
// address 950 become rows; Garden at 902 does not. A camera without an IP address has "This
// device" as its subtitle here.
TEST_F(HubLayoutTest, TheRowsAreThisHubsCamerasFromTheServersList) {
  HubLayout* home = open();
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].cmd, 36);
  EXPECT_EQ(queued()[0].mode, 0xFE);
  EXPECT_TRUE(home->rows().empty());
  deliver(-1, 36, 1, kHubCameraList);
  EXPECT_EQ(rowTexts(home, &HubListItem::cameraName), (std::vector<std::string>{"Driveway", "Desk PC"}));
  EXPECT_EQ(rowTexts(home, &HubListItem::subtitle), (std::vector<std::string>{"192.168.1.20", "This device"}));
  EXPECT_EQ(harness.findAnywhere("noCamera"), nullptr);
  EXPECT_EQ(AccountData::getInstance()->getCameraList().size(), 3u);

  // A push without a list (or a peer's list) changes nothing.
  deliver(-1, 36, 0, R"({"status":1})");
  deliver(901, 36, 0, R"({"status":1,"list":[]})");
  EXPECT_EQ(home->rows().size(), 2u);
  EXPECT_EQ(AccountData::getInstance()->getCameraList().size(), 3u);
  // The server's own push replaces them.
  deliver(-1, 36, 0, R"({"list":[]})");
  // An empty list is a valid one, unlike a missing list: the rows go and the placeholder takes
  // their place. The push needs no status for this.
  EXPECT_TRUE(home->rows().empty());
  EXPECT_NE(harness.findAnywhere("noCamera"), nullptr);
  EXPECT_TRUE(shows("End-to-end encryption cloud camera hub"));
}

// No message is delivered between the checks. The rows ask for their state again as frames pass,
// so one step after a change is enough.
TEST_F(HubLayoutTest, EachRowShowsItsCamerasLiveState) {
  HubLayout* home = withRows();
  // Makes camera 31 this PC's own, which is why its alarm below reads "Sound" while camera 13
  // shows "Motion".
  AccountData::getInstance()->setLocalCameraInfo(R"({"id":31,"type":1,"addr_id":950})");
  harness.step();
  // Neither is recorded: the type-2 camera is idle, while a type-1 camera in hub mode counts as
  // offline.
  EXPECT_EQ(rowTexts(home, &HubListItem::state), (std::vector<std::string>{"Idle", "Offline"}));
  recorded = {13, 31};
  harness.step();
  EXPECT_EQ(rowTexts(home, &HubListItem::state), (std::vector<std::string>{"Rec", "Rec"}));
  // Both are still in the recorded set, so this also shows that an alarm wins over a recording.
  alarms = {13, 31};
  harness.step();
  EXPECT_EQ(rowTexts(home, &HubListItem::state), (std::vector<std::string>{"Motion", "Sound"}));
}

// Follows one edit from opening the page to the saved record. The record request is looked up at
// the link, the update in the request queue.
TEST_F(HubLayoutTest, SavingTheSettingsKeepsTheOtherParametersAndGoesBackOnItsOwnAnswer) {
  HubLayout* home = withRows();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("RightButton")));
  EXPECT_EQ(home->page(), HubLayout::kPageSettings);
  ASSERT_EQ(link.of(115).size(), 1u);
  EXPECT_EQ(link.of(115)[0].json()["hubId"], 3);
  EXPECT_EQ(link.of(115)[0].mode, 0xFE);
  ASSERT_NE(nameRow(), nullptr);
  // Before any answer the page is filled from the stored hub record, whose siren is 0.
  EXPECT_EQ(nameRow()->getText(), "Hall");
  EXPECT_FALSE(sirenRow()->isOn());

  // The user edits before the record arrives: the late record does not
  // overwrite the typed name.
  nameRow()->setValue("  Front hall ");
  deliver(-1, 115, 1,
          R"({"status":1,"info":{"id":3,"name":"Hall 2","addr_id":950,"type":1,"parameters":"{\"siren\":1,\"ftpUrl\":\"h:21\"}"}})");
  EXPECT_EQ(nameRow()->getText(), "  Front hall ");
  // The user has not touched the switch, so it takes the late record's 1 although the name field
  // keeps the typed text. Each field is guarded separately.
  EXPECT_TRUE(sirenRow()->isOn());
  sirenRow()->onSwitchClicked(nullptr);  // off

  // Empties the queue so that the save is the only request left to look at.
  ServerChangeMgr::getInstance()->clearRequests();
  home->saveHub();
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].cmd, 114);
  EXPECT_EQ(queued()[0].mode, 0xFE);
  EXPECT_EQ(queued()[0].target, -1);
  Json::Value body = stringToJson(queued()[0].body);
  // The name is trimmed when saved, not while typing: the field still held the spaces above.
  EXPECT_EQ(body["name"], "Front hall");
  EXPECT_EQ(stringToJson(body["parameters"].asString()), stringToJson(R"({"siren":0,"ftpUrl":"h:21"})"));

  deliver(901, 114, 1, R"({"status":1})");  // a peer's
  deliver(-1, 114, 0, R"({"status":1})");   // a push
  EXPECT_EQ(home->page(), HubLayout::kPageSettings);
  // The wait ends only when both hold: the sender is the server and the frame is an answer. The
  // two frames before each miss one of them.
  deliver(-1, 114, 1, R"({"status":1})");
  EXPECT_EQ(home->page(), HubLayout::kPageHub);
  // The answer carries nothing but a status, so the new name and siren in the store come from what
  // was sent.
  EXPECT_EQ(AccountData::getInstance()->getHubData()->getName(), "Front hall");
  EXPECT_FALSE(AccountData::getInstance()->getHubData()->isSirenOn());
  EXPECT_EQ(home->topBar->titleText->getString(), "Front hall");
  EXPECT_EQ(home->rows().size(), 2u);

  // The device host's own hub update is answered too: this screen sent
  // nothing and stays.
  deliver(-1, 114, 1, R"({"status":1})");
  EXPECT_NE(harness.findAnywhere(HubLayout::kViewName), nullptr);
  EXPECT_EQ(home->page(), HubLayout::kPageHub);
}

// Goes through the ways the settings page can fail. In each case the stored hub stays as it was
// and the user gets a message.
TEST_F(HubLayoutTest, TheSettingsPageRefusesAnEmptyNameAndShowsFailures) {
  HubLayout* home = withRows();
  home->showSettingsPage();
  deliver(-1, 115, 1, R"({"status":0,"message":"No such hub"})");
  EXPECT_TRUE(shows("No such hub"));
  // The refused record changes nothing in the store, so the page still works from the old one.
  EXPECT_EQ(AccountData::getInstance()->getHubData()->getName(), "Hall");
  PopListView::removeFromScene();
  // Three spaces trim to an empty name, which is refused before anything is queued.
  nameRow()->setValue("   ");
  ServerChangeMgr::getInstance()->clearRequests();
  home->saveHub();
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(shows("Hub Name can't be empty"));
  PopListView::removeFromScene();
  nameRow()->setValue("Hall");
  home->saveHub();
  deliver(-1, 114, 1, R"({"status":0,"message":"Name taken"})");
  EXPECT_TRUE(shows("Name taken"));
  // A refused save leaves the page open for another try.
  EXPECT_EQ(home->page(), HubLayout::kPageSettings);
  PopListView::removeFromScene();

  // Without the link the page does not open.
  harness.pressBack();
  EXPECT_EQ(home->page(), HubLayout::kPageHub);
  // The page needs the hub's record, so when the link does not take the request the hub page stays
  // and text 611 says why.
  link.accepting = false;
  home->showSettingsPage();
  EXPECT_EQ(home->page(), HubLayout::kPageHub);
  EXPECT_TRUE(shows(getLangString(611)));
}

// The same body is delivered from a peer and from the server; the hook gets just the second, as
// the raw text.
TEST_F(HubLayoutTest, LinkErrorsAreTheServersOnly) {
  withRows();
  deliver(901, 0, 0, R"({"code":5})");
  EXPECT_TRUE(linkErrors.empty());
  deliver(-1, 0, 0, R"({"code":5})");
  EXPECT_EQ(linkErrors, std::vector<std::string>{R"({"code":5})"});
}

// The camera's type picks the screen: row 0 is the type-2 Driveway and opens UpdateCameraInfo, row
// 1 is the type-1 Desk PC and opens the camera settings.
TEST_F(HubLayoutTest, ARowOpensItsCamerasScreenWhichComesBackHere) {
  HubLayout* home = withRows();
  struct Case {
    int row;
    const char* screen;
  } cases[] = {{0, UpdateCameraInfo::kViewName}, {1, "CameraSettingView"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    // Stops the test before the index below could run past the rows.
    ASSERT_LT(static_cast<size_t>(c.row), home->rows().size());
    home->openCamera(home->rows()[c.row]);
    harness.step();
    ASSERT_NE(harness.findAnywhere(c.screen), nullptr);
    EXPECT_EQ(harness.findAnywhere(HubLayout::kViewName), nullptr);
    // No record is delivered to the camera's screen here, so its loading overlay is taken away by
    // hand before the back button is tapped.
    LoadingLayer::hide();
    ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
    harness.step();
    // Compares with the first pointer: the same home comes back, not a rebuilt one. It must
    // therefore be kept alive while the camera's screen is up, and the loop relies on that.
    EXPECT_EQ(harness.findAnywhere(HubLayout::kViewName), home);
  }
  // A camera deleted meanwhile opens nothing; its row goes.
  AccountData::getInstance()->removeCamera(13);
  // Row 0 still stands for camera 13, because removing the record from the store does not touch
  // the rows. The lookup when opening finds it gone.
  home->openCamera(home->rows()[0]);
  harness.step();
  EXPECT_EQ(harness.findAnywhere(HubLayout::kViewName), home);
  EXPECT_EQ(rowTexts(home, &HubListItem::cameraName), std::vector<std::string>{"Desk PC"});
}

// Runs the editor as a viewer. Camera 13 is behind hub 3 and none is behind hub 4, so hall() gives
// a hub that cannot be deleted and attic() one that can.
class EditHubViewTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    AccountData::getInstance()->setCameraList(stringToJson(R"([
      {"id":11,"name":"Porch","addr_id":901,"type":1},
      {"id":13,"name":"Driveway","addr_id":950,"type":2,"hub_id":3}])"));
    // Any address other than the hub's would do; at 950 the viewer would be the hub itself and its
    // update would be refused.
    setOwnAddr(700);
  }
  void TearDown() override {
    setOwnAddr(0);
    HomeTest::TearDown();
  }
  // Opens the home first, so that there is a layout for the editor to replace and to return to.
  // Requests queued on the way are dropped, so a test sees only what the editor sends afterwards.
  EditHubView* open(HubInfo hub, int mode = kModeViewer) {
    AccountData::getInstance()->setMode(mode);
    showHome();
    EditHubView* view = EditHubView::create(HomeScreens::screenSize(), hub);
    GlobalMethod::getInstance()->setMainContent(view, EditHubView::kViewName, "EditHub", true);
    harness.advance(0.05f);
    ServerChangeMgr::getInstance()->clearRequests();
    return view;
  }
  // Changes a copy; the stored record keeps its own parameters. The default has no siren key,
  // which counts as on.
  HubInfo hall(const std::string& parameters = R"({"ftpUrl":"h:21"})") {
    HubInfo hub = AccountData::getInstance()->getHubInfoById(3);
    hub.parameters = parameters;
    return hub;
  }
  HubInfo attic() { return AccountData::getInstance()->getHubInfoById(4); }
  // Tells where the user is: "EditHub" while the editor is up, "Home" once it has gone back.
  std::string module() const { return GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(); }
  ItemSwitchButtonStd* sirenRow() const {
    return dynamic_cast<ItemSwitchButtonStd*>(harness.findAnywhere("sirenRow"));
  }
};

TEST_F(EditHubViewTest, TheHomesHubTileOpensTheEditorWithTheHubsCameras) {
  HomeScreens::setHooks(savedHooks);  // the application's own screens
  AccountData::getInstance()->setMode(kModeViewer);
  showHome();
  cocos2d::Node* tile = nullptr;
  for (cocos2d::Node* n : harness.findAll("hub"))
    if (n->getTag() == 3) tile = n;
  ASSERT_NE(tile, nullptr);
  ASSERT_TRUE(harness.tap(tile));
  harness.advance(0.05f);
  auto* view = dynamic_cast<EditHubView*>(harness.findAnywhere(EditHubView::kViewName));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->hub().id, 3);
  std::vector<int> rows;
  // Home tiles share the name "camera". Items of a cocos2d ListView sit in its inner container, so
  // a list row is a node whose grandparent is the list.
  for (cocos2d::Node* row : harness.findAll("camera"))
    if (row->getParent() && dynamic_cast<cocos2d::ui::ListView*>(row->getParent()->getParent())) rows.push_back(row->getTag());
  EXPECT_EQ(rows, std::vector<int>{13});
  EXPECT_EQ(harness.findAnywhere("noCamera"), nullptr);
}

// The saved siren follows the switch, not the old text. Without a stored siren the switch shows on
// and 1 is written; a stored "0" shows off, and toggling it writes the number 1. The ftpUrl must
// survive each time.
TEST_F(EditHubViewTest, TheSirenSwitchAndTheUpdateItSends) {
  struct Case {
    const char* what;
    std::string parameters;
    bool shownOn, toggle;
    int saved;
  } cases[] = {{"no siren", "{\"ftpUrl\":\"h:21\"}", true, false, 1},
               {"switched off", "{\"ftpUrl\":\"h:21\"}", true, true, 0},
               {"stored off", "{\"siren\":0,\"ftpUrl\":\"h:21\"}", false, false, 0},
               {"stored as text", "{\"siren\":\"0\",\"ftpUrl\":\"h:21\"}", false, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(hall(c.parameters));
    ASSERT_NE(sirenRow(), nullptr);
    EXPECT_EQ(sirenRow()->isOn(), c.shownOn);
    if (c.toggle) sirenRow()->onSwitchClicked(nullptr);
    dynamic_cast<EditHubView*>(harness.findAnywhere(EditHubView::kViewName))->save();
    ASSERT_EQ(queued().size(), 1u);
    ServerRequest r = queued()[0];
    EXPECT_EQ(r.cmd, 114);
    EXPECT_EQ(r.mode, 0xFD);  // to the hub itself, as its peer format has it
    EXPECT_EQ(r.target, 950);
    Json::Value p = stringToJson(stringToJson(r.body)["parameters"].asString());
    EXPECT_EQ(p["siren"], c.saved);
    EXPECT_EQ(p["ftpUrl"], "h:21");
    // The save is never answered here, so the overlay is removed before the next case opens its
    // own editor.
    LoadingLayer::hide();
  }
}

// A viewer sends the update to the hub's address; in hub mode it goes to the server, target -1, as
// the hub's own settings page sends it. A viewer whose address equals the hub's, or a hub with
// address 0, has no peer to send to: nothing is queued and text 379 shows. A cryptMode of 0 in the
// table marks these cases.
TEST_F(EditHubViewTest, WhereTheUpdateGoes) {
  struct Case {
    const char* what;
    int mode, hubAddr, ownAddr;
    int cryptMode, target;  // 0: refused with text 379
  } cases[] = {{"viewer", kModeViewer, 950, 700, 0xFD, 950},
               {"viewer at the hub's own address", kModeViewer, 950, 950, 0, 0},
               {"hub that never joined", kModeViewer, 0, 700, 0, 0},
               {"hub mode", kModeHub, 950, 950, 0xFE, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setOwnAddr(c.ownAddr);
    HubInfo hub = hall();
    hub.addr_id = c.hubAddr;
    EditHubView* view = open(hub, c.mode);
    view->save();
    if (c.cryptMode == 0) {
      EXPECT_TRUE(queued().empty());
      EXPECT_TRUE(shows(getLangString(379)));
      PopListView::removeFromScene();
      continue;
    }
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].mode, c.cryptMode);
    EXPECT_EQ(queued()[0].target, c.target);
    LoadingLayer::hide();
  }
}

// The name is typed once and every later save uses it again, so each failure must leave the editor
// and its field as they were. The order matters: each refused save ends its own wait before the
// next begins.
TEST_F(EditHubViewTest, OnlyTheHubsOwnAnswerEndsTheSave) {
  EditHubView* view = open(hall());
  dynamic_cast<ItemPopEditBox*>(harness.findAnywhere("nameRow"))->setValue(" Front hall ");
  view->save();
  // A success from the server does not count here, since the update went to the hub; its refusal
  // further down does end the wait.
  deliver(-1, 114, 1, R"({"status":1})");   // not who it was sent to
  deliver(950, 114, 0, R"({"status":1})");  // not an answer
  EXPECT_EQ(module(), "EditHub");
  // A refusal without a message falls back to the offline text, while the next one shows the hub's
  // own words.
  deliver(950, 114, 1, R"({"status":0})");
  EXPECT_TRUE(shows("You can not update the hub settings because the hub is offline!"));
  PopListView::removeFromScene();
  view->save();
  deliver(950, 114, 1, R"({"status":0,"message":"Siren busy"})");
  EXPECT_TRUE(shows("Siren busy"));
  PopListView::removeFromScene();
  // The server answers for a hub it cannot reach: the wait ends and the
  // user hears that the hub is offline, whatever words the refusal holds.
  view->save();
  deliver(-1, 114, 1, R"({"status":0,"code":37,"message":"The device is offline."})");
  EXPECT_TRUE(shows("You can not update the hub settings because the hub is offline!"));
  // The overlay is gone too, so the user can try again at once.
  EXPECT_EQ(harness.find("loading"), nullptr);
  EXPECT_EQ(module(), "EditHub");
  PopListView::removeFromScene();
  view->save();
  deliver(950, 114, 1, R"({"status":1})");
  harness.advance(0.05f);
  EXPECT_EQ(module(), "Home");
  // The typed spaces are trimmed, and the store has the new name although the answer held only a
  // status.
  EXPECT_EQ(AccountData::getInstance()->getHubInfoById(3).name, "Front hall");
}

// Hub 3 still has camera 13, so it is refused before any question is asked. Hub 4 has none and
// gets as far as the confirm dialog.
TEST_F(EditHubViewTest, DeletingAsksFirstAndOnlyAHubWithoutCameras) {
  EditHubView* view = open(hall());
  view->deleteHub();
  EXPECT_TRUE(shows("Please delete the associated camera"));
  EXPECT_TRUE(queued().empty());
  PopListView::removeFromScene();

  view = open(attic());
  EXPECT_NE(harness.findAnywhere("noCamera"), nullptr);
  view->deleteHub();
  // Nothing is sent while the question is open; the request is queued by the OK button.
  EXPECT_TRUE(queued().empty());
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(shows(ExtraTexts::get(ExtraTexts::kConfirmDeleteHub)));
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].cmd, 113);
  // A delete goes to the server even from a viewer, unlike the update, so the hub's own answer
  // from 951 below must not end it.
  EXPECT_EQ(queued()[0].mode, 0xFE);
  EXPECT_EQ(stringToJson(queued()[0].body), stringToJson(R"({"hubId":4})"));
  deliver(951, 113, 1, R"({"status":1})");
  EXPECT_EQ(module(), "EditHub");
  deliver(-1, 113, 1, R"({"status":0,"message":"The hub has cameras"})");
  EXPECT_TRUE(shows("The hub has cameras"));
  PopListView::removeFromScene();
  // After a refusal the editor stays, and a second try asks again.
  view->deleteHub();
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  deliver(-1, 113, 1, R"({"status":1})");
  harness.advance(0.05f);
  EXPECT_EQ(module(), "Home");
  // A lookup of an unknown hub gives id -1, so this shows that the record has left the store.
  EXPECT_EQ(AccountData::getInstance()->getHubInfoById(4).id, -1);
}

// The screen depends on the type: 1 opens the camera settings, 2 opens UpdateCameraInfo. Both
// cameras are put behind hub 3, because the way back goes by the hub id.
TEST_F(EditHubViewTest, ACameraRowOpensItsSettingsWhichComeBackHere) {
  HomeScreens::setHooks(savedHooks);
  AccountData::getInstance()->setCameraList(stringToJson(R"([
      {"id":11,"name":"Porch","addr_id":950,"type":1,"hub_id":3},
      {"id":13,"name":"Driveway","addr_id":950,"type":2,"hub_id":3}])"));
  struct Case {
    int camera;
    const char* screen;
  } cases[] = {{11, "CameraSettingView"}, {13, UpdateCameraInfo::kViewName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    EditHubView* view = open(hall());
    cocos2d::Node* row = nullptr;
    // More than one node can have this name and tag, as the home's tiles are called "camera" too;
    // isRunning leaves out those that are not on the running scene.
    for (cocos2d::Node* n : harness.findAll("camera"))
      if (n->getTag() == c.camera && n->isRunning()) row = n;
    ASSERT_NE(row, nullptr);
    view->openCameraSettings(row);
    harness.advance(0.05f);
    ASSERT_NE(harness.findAnywhere(c.screen), nullptr);
    // The way back names the hub of the record the screen loaded.
    deliver(-1, 35, 1,
            R"({"status":1,"info":{"id":)" + std::to_string(c.camera) +
                R"(,"type":2,"hub_id":3,"addr_id":950,"name":"x","parameters":"{}"}})");
    deliver(-1, 116, 1, R"({"status":1,"list":[]})");
    LoadingLayer::hide();
    ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
    harness.advance(0.05f);
    // Back leads to the hub's editor here and not to the home.
    EXPECT_EQ(module(), "EditHub");
  }
}

// The hub has no side menu: on its own first page the bar's left holds the
// way to this PC's role choice; on the settings page and under the camera
// screen (which the back button returns to) it does not.
TEST_F(HubLayoutTest, TheRoleChoiceIsOnTheHubsOwnFirstPageOnly) {
  // Replaces the fixture's hooks with a set that holds only the role choice; TearDown clears it
  // like the other.
  HubLayout::Hooks hooks;
  hooks.roleChoice = [this](const cocos2d::Size& size) { return standIn("roles", size); };
  HubLayout::setHooks(hooks);
  // Looks the button up again at each call, because the screen it belongs to changes during the
  // test.
  auto roleButton = [this] { return harness.findAnywhere("roleChoice"); };
  // A node's own flag stays true when an ancestor is hidden, so the whole chain up to the root is
  // checked. A null node would count as shown, hence the check for null before the first use.
  auto shown = [](cocos2d::Node* node) {
    for (; node; node = node->getParent())
      if (!node->isVisible()) return false;
    return true;
  };
  HubLayout* home = open();
  ASSERT_NE(roleButton(), nullptr);
  EXPECT_TRUE(shown(roleButton()));
  home->showSettingsPage();
  harness.step();
  EXPECT_FALSE(shown(roleButton()));
  LoadingLayer::hide();  // no hub record comes here
  home->showHubPage();
  harness.step();
  EXPECT_TRUE(shown(roleButton()));
  ASSERT_TRUE(harness.tap(roleButton()));
  harness.step();
  EXPECT_EQ(opened, std::vector<std::string>{"roles"});
  EXPECT_NE(harness.findAnywhere("standIn:roles"), nullptr);
  // The role choice takes the hub's place on screen rather than lying over it.
  EXPECT_EQ(harness.findAnywhere(HubLayout::kViewName), nullptr);

  // Opened from the camera screen, the hub goes back there instead.
  AccountData::getInstance()->setMode(kModeCamera);
  // A second hub screen, this time with a parent layout to return to. The parent itself is never
  // shown; being set is enough to hide the role button.
  HubLayout* under = HubLayout::create(HomeScreens::screenSize());
  auto* parent = cocos2d::ui::Layout::create();
  under->setParentLayout(parent);
  harness.runNode(under);
  harness.step();
  EXPECT_FALSE(shown(roleButton()));
}
