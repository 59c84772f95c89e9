// The IP camera form: what a save sends for the rows as the user left them
// (stored values no row offers pass through), the ports it refuses, the
// form built whatever order the two loads answer in, replies that are not
// its own left alone, and where it returns.
#include "home/UpdateCameraInfo.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "core/base/GlobalValues.h"
#include "core/session/ServerRequest.h"
#include "home/CameraPortForward.h"
#include "support/ScriptedGateway.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/lists/UIEditInfoCellLayout.h"

using namespace hometest;

namespace {

// Hub 3 has an upload address and hub 5 has none. A save for hub 3 must carry its address, 950, as
// cameraHubSRC.
const std::vector<HubChoice> kHubChoices = {{3, 950, "Hall", "ftp.example:21"}, {5, 955, "Barn", ""}};

// Only a type 2 camera starts with a hub, 3; other types get -1, which means none. Tests that need
// another hub set hub_id afterwards.
CameraInfo ipCamera(int type, const std::string& parameters) {
  CameraInfo c;
  c.id = 11;
  c.type = type;
  c.name = "Porch";
  c.username = "admin";
  c.password = "pw";
  c.ip_address = "192.168.1.20";
  c.rtsp_port = 554;
  c.hub_id = type == 2 ? 3 : -1;
  c.parameters = parameters;
  return c;
}

Json::Value paramsOf(const Json::Value& body) { return stringToJson(body["parameters"].asString()); }

std::string cameraInfoReply(int id, int type, int hubId, const std::string& parameters) {
  Json::Value info;
  info["id"] = id;
  info["camera_handler_id"] = 0;
  info["name"] = "Porch";
  info["username"] = "admin";
  info["password"] = "pw";
  info["parameters"] = parameters;
  info["addr_id"] = 901;
  info["hub_id"] = hubId;
  info["type"] = type;
  info["ip_address"] = "192.168.1.20";
  info["rtsp_port"] = 554;
  info["http_port"] = 0;
  Json::Value reply;
  reply["status"] = 1;
  reply["info"] = info;
  return jsonToString(reply);
}

const char* kTwoHubList =
    R"({"status":1,"list":[{"id":3,"addr_id":950,"name":"Hall","type":1,"parameters":"{\"ftpUrl\":\"h:21\"}"},)"
    R"({"id":4,"addr_id":951,"name":"Old","type":0,"parameters":""}]})";

}  // namespace

// Types 0 and 2 stay as they are, even a type 0 with hub 3. For other types the hub decides: 1
// with -1 is edited as 0, while 1 with hub 3 and 7 with hub 0 are edited as 2, so hub id 0 counts
// as a hub.
TEST(IpCameraForm, ARecordOfAnotherTypeIsEditedByWhetherItHasAHub) {
  struct Case {
    int type, hubId, edited;
  } cases[] = {{0, -1, 0}, {2, 3, 2}, {1, -1, 0}, {1, 3, 2}, {7, 0, 2}, {0, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.hubId));
    EXPECT_EQ(IpCameraForm::formType(c.type, c.hubId), c.edited);
  }
}

TEST(IpCameraForm, OnlyTheAccountsHubsOfTheHubTypeAreOffered) {
  // Hub 4 drops out for its type 2, and 7 and x because they are not objects. Barn stays although
  // its parameters do not parse; it merely has no upload address. A list that is an object and not
  // an array gives no hubs.
  Json::Value reply = stringToJson(
      R"({"status":1,"list":[{"id":3,"addr_id":950,"name":"Hall","type":1,"parameters":"{\"ftpUrl\":\"h:21\"}"},
        {"id":4,"addr_id":951,"name":"Cam","type":2,"parameters":"{}"}, 7, "x",
        {"id":5,"addr_id":955,"name":"Barn","type":1,"parameters":"not json"}]})");
  std::vector<HubChoice> hubs = IpCameraForm::hubChoices(reply);
  ASSERT_EQ(hubs.size(), 2u);
  EXPECT_EQ(hubs[0].id, 3);
  EXPECT_EQ(hubs[0].addr_id, 950);
  EXPECT_EQ(hubs[0].ftp_url, "h:21");
  EXPECT_EQ(hubs[1].name, "Barn");
  EXPECT_EQ(hubs[1].ftp_url, "");
  EXPECT_TRUE(IpCameraForm::hubChoices(stringToJson(R"({"status":1,"list":{}})")).empty());
}

// A save must not change what the user did not: a stored alarm mode or
// type no row offers, an unmatched hub and an unset protocol stay as stored.
TEST(IpCameraForm, ValuesNoRowOffersPassThroughAsStored) {
  // The saved column names just the keys a case is about. In the third case hub 8 is not in
  // kHubChoices, so its id and address 977 pass through, while hub 3 in the first gets 950 from
  // the list. No case stores a video_protocol, so none may appear in the body.
  struct Case {
    const char* what;
    int type;
    std::string parameters;
    std::vector<std::pair<std::string, Json::Value>> saved;  // parameters after the save
    int hubId;
  } cases[] = {
      {"missing choices read as the first", 2, R"({"cameraHubId":3})",
       {{"alarm_mode", 0}, {"sensor_type", 0}, {"cameraHubId", 3}, {"cameraHubSRC", 950}, {"snapshot_port", 80}},
       3},
      {"alarm mode no row offers", 2, R"({"cameraHubId":3,"alarm_mode":5,"sensor_type":9})",
       {{"alarm_mode", 5}, {"sensor_type", 9}}, 3},
      {"hub not among the listed", 2, R"({"cameraHubId":8,"cameraHubSRC":977})",
       {{"cameraHubId", 8}, {"cameraHubSRC", 977}}, 3},
      {"unrelated keys", 0, R"({"serial":"X1","motion_detect":1})",
       {{"serial", "X1"}, {"motion_detect", 1}, {"recording_type", "N/A"}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraInfo camera = ipCamera(c.type, c.parameters);
    camera.hub_id = c.hubId;
    IpCameraForm f = IpCameraForm::fromCamera(camera, kHubChoices);
    f.ip = "192.168.1.20";
    f.port = "554";
    ASSERT_EQ(f.problem(camera), 0);
    Json::Value body = f.body(camera, kHubChoices);
    EXPECT_EQ(body["hub_id"], c.hubId);
    Json::Value p = paramsOf(body);
    for (const auto& [key, value] : c.saved) EXPECT_EQ(p[key], value) << key;
    EXPECT_FALSE(p.isMember("video_protocol"));
  }
}

TEST(IpCameraForm, PortsMustBePortsAndATypeZeroCameraFallsBackToItsLanAddress) {
  // A type 0 camera is sent under its public address only if that is filled in and the public port
  // is neither empty nor 0; otherwise the LAN address and port 554 go out. An empty or zero
  // snapshot port becomes 80, but a zero video port is refused with 396, as are ports such as
  // 70000 in any of the three rows.
  struct Case {
    const char* what;
    std::string port, snapshotPort, publicIp, publicPort;
    int problem;  // 0: saved
    const char* sentIp;
    int sentPort;
    int sentSnapshotPort;
  } cases[] = {
      {"mapped", "554", "80", "203.0.113.9", "8554", 0, "203.0.113.9", 8554, 80},
      {"no public address", "554", "", "", "8554", 0, "192.168.1.20", 554, 80},
      {"public port 0", "554", "0", "203.0.113.9", "0", 0, "192.168.1.20", 554, 80},
      {"public port empty", "554", "8080", "203.0.113.9", "", 0, "192.168.1.20", 554, 8080},
      {"video port 0", "0", "80", "", "", 396, "", 0, 0},
      {"video port 70000", "70000", "80", "", "", 396, "", 0, 0},
      {"video port text", "55x", "80", "", "", 396, "", 0, 0},
      {"snapshot port 70000", "554", "70000", "", "", 396, "", 0, 0},
      {"public port 99999", "554", "80", "203.0.113.9", "99999", 396, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraInfo camera = ipCamera(0, "{}");
    IpCameraForm f = IpCameraForm::fromCamera(camera, {});
    f.ip = "192.168.1.20";
    f.port = c.port;
    f.snapshotPort = c.snapshotPort;
    f.publicIp = c.publicIp;
    f.publicPort = c.publicPort;
    EXPECT_EQ(f.problem(camera), c.problem);
    if (c.problem != 0) continue;
    Json::Value body = f.body(camera, {});
    EXPECT_EQ(body["ip_address"], c.sentIp);
    EXPECT_EQ(body["rtsp_port"], c.sentPort);
    EXPECT_EQ(paramsOf(body)["snapshot_port"], c.sentSnapshotPort);
    // The LAN address is kept in the parameters even when the public one is sent as ip_address.
    EXPECT_EQ(paramsOf(body)["cameraIP"], "192.168.1.20");
  }
  // An empty name gives 384. With the name filled in again, an address of a single space counts as
  // missing and gives 395.
  CameraInfo camera = ipCamera(2, "{}");
  IpCameraForm f = IpCameraForm::fromCamera(camera, {});
  f.name = "";
  EXPECT_EQ(f.problem(camera), 384);
  f.name = "Porch";
  f.ip = " ";
  EXPECT_EQ(f.problem(camera), 395);
}

// Drives the form on a running home: open() shows it, deliver() feeds it frames and the request
// queue shows what it asked for. loaded() is the usual start, with both loads answered.
class UpdateCameraInfoTest : public HomeTest {
 protected:
  UpdateCameraInfo* open(int callerKind = UpdateCameraInfo::kFromVideo) {
    AccountData::getInstance()->setMode(kModeViewer);
    showHome();
    UpdateCameraInfo* form = UpdateCameraInfo::create(HomeScreens::screenSize(), 11, callerKind);
    GlobalMethod::getInstance()->setMainContent(form, UpdateCameraInfo::kViewName, "Camera Setting", true);
    harness.advance(0.05f);
    return form;
  }
  // Returns a copy, so a test can hold a request after the queue itself has been cleared.
  std::vector<ServerRequest> queued() const {
    const auto& list = ServerChangeMgr::getInstance()->getRequests();
    return std::vector<ServerRequest>(list.begin(), list.end());
  }
  std::vector<int> queuedCmds() const {
    std::vector<int> cmds;
    for (const ServerRequest& r : queued()) cmds.push_back(r.cmd);
    return cmds;
  }
  void clearQueue() { ServerChangeMgr::getInstance()->clearRequests(); }
  std::string module() const { return GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(); }
  ItemPopEditBox* row(const char* name) const { return dynamic_cast<ItemPopEditBox*>(harness.findAnywhere(name)); }
  // The hub follows the type, -1 for type 0 and 3 otherwise. Clearing the queue last drops the
  // form's two load requests, so a later check for command 34 alone sees just what the test
  // caused.
  UpdateCameraInfo* loaded(int type = 2, const std::string& parameters = R"({"cameraHubId":3})") {
    UpdateCameraInfo* form = open();
    deliver(-1, 35, 1, cameraInfoReply(11, type, type == 0 ? -1 : 3, parameters));
    deliver(-1, 116, 1, kTwoHubList);
    clearQueue();
    return form;
  }
};

TEST_F(UpdateCameraInfoTest, TheFormIsBuiltWhateverOrderTheLoadsAnswerIn) {
  struct Case {
    const char* what;
    // A failed or empty hub list counts as an answer too: the form must not go on waiting for
    // hubs, and a type 0 camera needs none.
    std::vector<std::pair<int, std::string>> replies;
  } cases[] = {
      {"camera then hubs", {{35, cameraInfoReply(11, 2, 3, "{}")}, {116, kTwoHubList}}},
      {"hubs then camera", {{116, kTwoHubList}, {35, cameraInfoReply(11, 2, 3, "{}")}}},
      {"hub list failed", {{116, R"({"status":0,"message":"busy"})"}, {35, cameraInfoReply(11, 0, -1, "{}")}}},
      {"no hub of the hub type", {{116, R"({"status":1,"list":[]})"}, {35, cameraInfoReply(11, 0, -1, "{}")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateCameraInfo* form = open();
    EXPECT_EQ(queuedCmds(), (std::vector<int>{35, 116}));
    EXPECT_EQ(stringToJson(queued()[0].body)["cameraId"], 11);
    clearQueue();
    for (const auto& [cmd, body] : c.replies) {
      // Checked ahead of each reply, so it also proves that one of the two alone does not build
      // the form.
      EXPECT_FALSE(form->isBuilt());
      deliver(-1, static_cast<uint8_t>(cmd), 1, body);
    }
    EXPECT_TRUE(form->isBuilt());
    ASSERT_NE(row("nameRow"), nullptr);
    EXPECT_EQ(row("nameRow")->getText(), "Porch");
  }
}

TEST_F(UpdateCameraInfoTest, OnlyThisCamerasRecordFromTheServerIsTaken) {
  UpdateCameraInfo* form = open();
  // With the hubs already there only the camera record is missing, so isBuilt() turns true exactly
  // when a record is accepted.
  deliver(-1, 116, 1, kTwoHubList);
  // Each frame misses in one respect: the wrong camera id, a sender other than the server, or info
  // that is text.
  struct Case {
    const char* what;
    int sender;
    std::string body;
  } ignored[] = {
      {"another camera's record", -1, cameraInfoReply(12, 2, 3, "{}")},
      {"a peer's frame", 901, cameraInfoReply(11, 2, 3, "{}")},
      {"info not an object", -1, R"({"status":1,"info":"x"})"},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.what);
    deliver(c.sender, 35, 1, c.body);
    EXPECT_FALSE(form->isBuilt());
  }
  deliver(-1, 35, 1, cameraInfoReply(11, 2, 3, R"({"cameraHubId":3})"));
  ASSERT_TRUE(form->isBuilt());
  // A later record (another screen's load) does not change the edited camera.
  std::string other = cameraInfoReply(11, 2, 3, "{}");
  other.replace(other.find("\"Porch\""), 7, "\"Other\"");
  deliver(-1, 35, 1, other);
  EXPECT_EQ(form->camera().name, "Porch");
  EXPECT_EQ(form->camera().id, 11);
}

TEST_F(UpdateCameraInfoTest, SavingSendsTheRowsAndGoesHomeOnItsOwnAnswer) {
  loaded();
  row("nameRow")->setValue("Front gate");
  row("portRow")->setValue("8554");
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
  ASSERT_EQ(queuedCmds(), std::vector<int>{34});
  ServerRequest r = queued()[0];
  EXPECT_EQ(r.mode, 0xFE);
  Json::Value body = stringToJson(r.body);
  EXPECT_EQ(body["cameraId"], 11);
  EXPECT_EQ(body["name"], "Front gate");
  EXPECT_EQ(body["type"], 2);
  EXPECT_EQ(body["hub_id"], 3);
  EXPECT_EQ(body["rtsp_port"], 8554);
  // Values the test left alone are sent too: the password, and 950, the address of hub 3 from the
  // hub list.
  EXPECT_EQ(body["password"], "pw");
  EXPECT_EQ(paramsOf(body)["cameraHubSRC"], 950);

  // Not this form's answer: a push, a peer's frame, the other command.
  deliver(-1, 34, 0, R"({"status":1})");
  deliver(901, 34, 1, R"({"status":1})");
  deliver(-1, 33, 1, R"({"status":1})");
  EXPECT_NE(harness.findAnywhere(UpdateCameraInfo::kViewName), nullptr);
  // A refusal shows the server's text and keeps the form open, so the user can try again.
  deliver(-1, 34, 1, R"({"status":0,"message":"Camera is busy"})");
  EXPECT_TRUE(shows("Camera is busy"));
  EXPECT_NE(harness.findAnywhere(UpdateCameraInfo::kViewName), nullptr);
  PopListView::removeFromScene();
  clearQueue();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
  deliver(-1, 34, 1, R"({"status":1})");
  harness.advance(0.05f);
  EXPECT_EQ(module(), "Home");
}

TEST_F(UpdateCameraInfoTest, DeletingAsksFirstAndDeletesThisCameraOnly) {
  UpdateCameraInfo* form = loaded();
  form->confirmDelete();
  // The question alone sends nothing; the request appears with the OK tap.
  EXPECT_TRUE(queued().empty());
  ASSERT_NE(dialog(), nullptr);
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queuedCmds(), std::vector<int>{33});
  Json::Value expected;
  expected["cameraId"] = 11;
  // Compared as a whole, so a field beyond cameraId would fail the test.
  EXPECT_EQ(stringToJson(queued()[0].body), expected);
  deliver(-1, 33, 1, R"({"status":1})");
  harness.advance(0.05f);
  EXPECT_EQ(module(), "Home");
}

TEST_F(UpdateCameraInfoTest, BackGoesToTheVideoOnlyWithALoadedCamera) {
  // The camera load fails here, so there is no record to show a video for and back ends at the
  // home. The opened list is emptied before the tap, so it holds just what back opens.
  open();
  deliver(-1, 35, 1, R"({"status":0,"message":"No such camera"})");
  EXPECT_TRUE(shows("No such camera"));
  PopListView::removeFromScene();
  opened.clear();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(module(), "Home");

  loaded();
  opened.clear();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
  EXPECT_EQ(opened, std::vector<std::string>{"video:11"});
}

// The application's own screens: a camera's settings and the way back from
// its schedules open the screen of the camera's type.
TEST_F(UpdateCameraInfoTest, EachCameraTypeGetsItsOwnSettingsScreen) {
  HomeScreens::setHooks(savedHooks);
  AccountData::getInstance()->setCameraList(stringToJson(R"([
    {"id":11,"name":"Porch","addr_id":901,"type":1,"parameters":"{}"},
    {"id":12,"name":"Gate","addr_id":902,"type":2,"hub_id":3,"parameters":"{}"}])"));
  AccountData::getInstance()->setMode(kModeViewer);
  showHome();
  // Type 1 gets CameraSettingView and type 2 the IP camera form. The other screen must be absent
  // as well, so showing both at once would fail.
  struct Case {
    int cameraId;
    const char* screen;
    const char* other;
  } cases[] = {{11, "CameraSettingView", UpdateCameraInfo::kViewName},
               {12, UpdateCameraInfo::kViewName, "CameraSettingView"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_TRUE(HomeScreens::openCameraSettings(AccountData::getInstance()->getCameraInfoById(c.cameraId)));
    harness.advance(0.05f);
    EXPECT_NE(harness.findAnywhere(c.screen), nullptr);
    EXPECT_EQ(harness.findAnywhere(c.other), nullptr);
    LoadingLayer::hide();  // its load is not answered here
    ASSERT_TRUE(HomeScreens::openSchedules(c.cameraId, "SchedulesList"));
    harness.advance(0.05f);
    ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
    harness.advance(0.05f);
    EXPECT_NE(harness.findAnywhere(c.screen), nullptr);
  }
}

TEST(CameraPortForward, TheCameraMustBeOnThisPcsBlockAndTheMappingReal) {
  // A block is the address up to its last dot, so two addresses that differ in the last number
  // alone share one. Two names without a block compare as equal, while an empty local address does
  // not match a camera that has one.
  struct Block {
    const char *camera, *local;
    bool same;
  } blocks[] = {{"192.168.1.20", "192.168.1.5", true},
                {"192.168.1.20", "10.0.0.5", false},
                {"camera", "pc", true},  // neither has a block: the same (none)
                {"192.168.1.20", "", false}};
  for (const Block& b : blocks) EXPECT_EQ(CameraPortForward::onSameBlock(b.camera, b.local), b.same) << b.camera;
  EXPECT_EQ(CameraPortForward::blockOf("192.168.1.20"), "192.168.1");

  // Both ports must be real, so empty, 0 and 70000 are refused, and the camera must be given by a
  // LAN address: a public one or a host name gives no mapping.
  struct Entry {
    const char *ip, *port, *publicPort;
    bool ok;
  } entries[] = {{"192.168.1.20", "554", "8554", true}, {"192.168.1.20", "554", "", false},
                 {"192.168.1.20", "0", "8554", false},  {"192.168.1.20", "554", "70000", false},
                 {"8.8.8.8", "554", "8554", false},     {"cam.lan", "554", "8554", false}};
  for (const Entry& e : entries) {
    PortMappingEntry entry;
    EXPECT_EQ(CameraPortForward::entryFor(e.ip, e.port, e.publicPort, &entry), e.ok) << e.ip << " " << e.publicPort;
    if (!e.ok) continue;
    EXPECT_EQ(entry.internalClient, e.ip);
    EXPECT_EQ(entry.externalPort, e.publicPort);
    EXPECT_EQ(entry.protocol, "TCP");
  }
}

TEST(UpdateCameraInfoPages, WhereTheAlarmUploadsGoAndTheAdminLinkPoints) {
  // These globals are shared with the rest of the program and are cleared at the end. The checks
  // between are EXPECTs, which let the test run on to that point after a mismatch.
  ftpServerHost = "ftp.example.org";
  ftpServerPort = 2121;
  HubChoice withUrl{3, 950, "Hall", "h:21"}, withoutPort{5, 955, "Barn", "h"};
  // Without a hub the global server is shown. A hub's own address is split at the colon, h:21 into
  // h and 21; one without a port leaves both fields empty and does not fall back to the global
  // server.
  struct Ftp {
    const HubChoice* hub;
    std::pair<std::string, std::string> shown;
  } ftps[] = {{nullptr, {"ftp.example.org", "2121"}}, {&withUrl, {"h", "21"}}, {&withoutPort, {"", ""}}};
  for (const Ftp& f : ftps) EXPECT_EQ(UpdateCameraInfo::ftpServerOf(f.hub), f.shown);

  // The address depends on where this PC is: on the camera's block the LAN address, elsewhere or
  // with no local address the public one, and the LAN address again if no public one is stored.
  struct Admin {
    const char *parameters, *local, *address;
  } admins[] = {{R"({"cameraIP":"192.168.1.20","cameraPublicIP":"203.0.113.9"})", "192.168.1.5", "192.168.1.20"},
                {R"({"cameraIP":"192.168.1.20","cameraPublicIP":"203.0.113.9"})", "10.0.0.5", "203.0.113.9"},
                {R"({"cameraIP":"192.168.1.20"})", "10.0.0.5", "192.168.1.20"},
                {R"({"cameraIP":"192.168.1.20","cameraPublicIP":"203.0.113.9"})", "", "203.0.113.9"}};
  for (const Admin& a : admins) EXPECT_EQ(UpdateCameraInfo::adminAddress(a.parameters, a.local), a.address) << a.local;
  ftpServerHost.clear();
  ftpServerPort = 0;
}

// Adds the form's alarm trigger page and the router mapping. The search target is static state
// shared by the tests, so TearDown resets it before the base class clears up.
class IpCameraPagesTest : public UpdateCameraInfoTest {
 protected:
  void TearDown() override {
    CameraPortForward::setSearchTarget("", 0);
    UpdateCameraInfoTest::TearDown();
  }
  UpdateCameraInfo* typeZero() {
    // The public address starts empty, so text found in its row after a mapping comes from the
    // gateway. Port 8554 makes the mapping valid from the start.
    return loaded(0, R"({"cameraIP":"192.168.1.20","cameraPort":554,"cameraPublicIP":"","cameraPublicPort":8554})");
  }
  std::string field(const char* name) const {
    auto* cell = dynamic_cast<UIEditInfoCellLayout*>(harness.findAnywhere(name));
    // The marker keeps a missing field apart from an empty one.
    return cell ? cell->getText() : "<none>";
  }
  bool passwordMasked() const {
    cocos2d::Node* cell = harness.findAnywhere("ftpPassword");
    // Reads the flag of the first edit box in the cell. A missing cell or box also gives false, so
    // the test asks for true first, which proves that the box is there.
    for (cocos2d::Node* child : cell ? cell->getChildren() : cocos2d::Vector<cocos2d::Node*>()) {
      if (auto* box = dynamic_cast<cocos2d::ui::EditBox*>(child))
        return box->getInputFlag() == cocos2d::ui::EditBox::InputFlag::PASSWORD;
    }
    return false;
  }
  // The row sits below the fold: its click as a tap on it would give.
  bool openFtpSettings() {
    auto* row = dynamic_cast<UIEditCellButton*>(harness.findAnywhere("ftpSettingsRow"));
    if (!row) return false;
    row->showCallback(nullptr);
    return true;
  }
  // The mapping runs on its own thread; the screen shows its outcome once
  // it polled it.
  bool waitForOutcome() {
    // Frames are stepped by hand and real time must pass for the other thread, hence the sleep.
    // 3000 rounds of 10 ms give it at least 30 seconds; a dialog ends the wait early.
    for (int i = 0; i < 3000 && !dialog(); ++i) {
      harness.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return dialog() != nullptr;
  }
};

TEST_F(IpCameraPagesTest, TheAlarmTriggerPageShowsTheFtpSettingsAndGoesBackToTheForm) {
  UpdateCameraInfo* form = loaded(2, R"({"cameraHubId":3,"cameraIP":"192.168.1.20","cameraPublicIP":"203.0.113.9"})");
  // On the camera's own block, so the admin link at the end has to use the LAN address and not the
  // public one.
  link.localIp = "192.168.1.5";
  AccountData::getInstance()->setFtpPassword("ftp-secret");
  // Unsaved text, to show that a visit to the other page does not reset the form.
  row("nameRow")->setValue("typed, not saved");
  ASSERT_TRUE(openFtpSettings());
  EXPECT_EQ(form->page(), UpdateCameraInfo::kPageAlarmTrigger);
  EXPECT_EQ(form->topBar->titleText->getString(), "ALARM TRIGGER SETUP");
  EXPECT_FALSE(harness.findAnywhere("Done")->isVisible());
  EXPECT_EQ(field("ftpServer"), "h");  // the camera's hub announces "h:21"
  EXPECT_EQ(field("ftpPort"), "21");
  EXPECT_EQ(field("ftpUser"), "42-11");
  EXPECT_EQ(field("ftpPassword"), "ftp-secret");
  EXPECT_TRUE(passwordMasked()) << "masked until asked";
  ASSERT_TRUE(harness.tap(harness.findAnywhere("showFtpPassword")));
  EXPECT_FALSE(passwordMasked());

  harness.pressBack();
  EXPECT_EQ(form->page(), UpdateCameraInfo::kPageForm);
  EXPECT_TRUE(harness.findAnywhere("Done")->isVisible());
  EXPECT_EQ(row("nameRow")->getText(), "typed, not saved");
  EXPECT_EQ(harness.findAnywhere("alarmTriggerPage"), nullptr);

  // Built again on the next visit, with what holds then.
  AccountData::getInstance()->setFtpPassword("changed");
  ASSERT_TRUE(openFtpSettings());
  EXPECT_EQ(field("ftpPassword"), "changed");
  ASSERT_TRUE(harness.tap(harness.findAnywhere("adminRow")));
  EXPECT_TRUE(browsed.empty()) << "the user sees the address first";
  ASSERT_NE(dialog(), nullptr);
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  EXPECT_EQ(browsed, std::vector<std::string>{"http://192.168.1.20"});
}

TEST_F(IpCameraPagesTest, UpnpRunsOnlyForACameraOnThisLanAndAValidMapping) {
  UpdateCameraInfo* form = loaded(2);
  EXPECT_EQ(harness.findAnywhere("UPnP"), nullptr) << "a hub camera has no router mapping";
  form = typeZero();
  ASSERT_NE(harness.findAnywhere("UPnP"), nullptr);
  // Not on the camera's block, so the mapping stops at a message; the network it names is the
  // camera's block with 0 as the last number.
  link.localIp = "10.0.0.5";
  form->onUpnp();
  EXPECT_TRUE(shows("Please confirm whether the current within the network192.168.1.0"));
  PopListView::removeFromScene();
  link.localIp = "";
  form->onUpnp();
  EXPECT_TRUE(shows("Please confirm whether the current within the network192.168.1.0")) << "link down: no LAN";
  PopListView::removeFromScene();
  link.localIp = "192.168.1.5";
  row("publicPortRow")->setValue("");
  form->onUpnp();
  EXPECT_TRUE(shows("Upnp setting error"));
  PopListView::removeFromScene();
  row("publicPortRow")->setValue("8554");
  // With everything in order the user is asked first, and cancel must leave no loading layer, the
  // sign of a running mapping.
  form->onUpnp();
  EXPECT_TRUE(shows("opens port 8554 of your router"));
  ASSERT_TRUE(harness.tap(dialog()->cancelButton));
  EXPECT_EQ(harness.findAnywhere("loading"), nullptr) << "nothing runs without the user's word";
}

TEST_F(IpCameraPagesTest, TheGatewaysAnswerIsShown) {
  struct Case {
    // An accepted request is not enough. In normal the gateway accepts the mapping but does not
    // list it afterwards, so the form reports an error, though the public address it learned stays
    // in the row; in keeps the mapping is listed and counts as a success.
    const char* mode;  // "": nothing answers the search
    const char* shown;
    const char* publicIp;
  } cases[] = {{"", "No UPnP router was found", ""},
               {"elsewhere", "No UPnP router was found", ""},
               {"fault", "Upnp setting error", ""},
               {"normal", "Upnp setting error", "198.18.0.7"},  // accepted, never listed
               {"keeps", "Upnp setting success", "198.18.0.7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // One gateway per case, so nothing of an earlier mode remains. It has to be started before its
    // udp port is read for the search.
    testsupport::ScriptedGateway gateway;
    if (*c.mode) {
      ASSERT_TRUE(gateway.start(c.mode));
      CameraPortForward::setSearchTarget("127.0.0.1", gateway.udp);
    } else {
      CameraPortForward::setSearchTarget("127.0.0.1", 9);
    }
    UpdateCameraInfo* form = typeZero();
    link.localIp = "192.168.1.5";
    form->onUpnp();
    ASSERT_NE(dialog(), nullptr);
    // The first dialog is the question; the tap closes it, so the next one waitForOutcome() sees
    // is the result.
    ASSERT_TRUE(harness.tap(dialog()->okButton));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(shows(c.shown));
    EXPECT_EQ(row("publicIpRow")->getText(), c.publicIp);
    EXPECT_EQ(harness.findAnywhere("loading"), nullptr);
    PopListView::removeFromScene();
    // Only here is the request itself checked: it must map port 8554 to the camera and not to this
    // PC.
    if (std::string(c.mode) == "keeps") {
      EXPECT_NE(gateway.log().find("<NewInternalClient>192.168.1.20</NewInternalClient>"), std::string::npos);
      EXPECT_NE(gateway.log().find("<NewExternalPort>8554</NewExternalPort>"), std::string::npos);
    }
  }
}
