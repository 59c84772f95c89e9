/*
 * Feeds AccountData with login replies, list pushes, LAN datagrams and time steps, then checks the
 * state it holds, the frames it sends and what it stores. FakeGatewayLink records outgoing frames
 * and LAN messages, and a temporary home holds the settings, so both can be inspected. Time moves
 * when a test calls updateData() or the engine's scheduler, and the LAN tests add a clock of their
 * own. Part of the state lives outside the instance, in globals such as accountIdText and
 * versionInfo and in SessionState, so it has to be reset along with the instance.
 */
#include "core/session/AccountData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeGatewayLink.h"
#include "cocos2d.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/base/SecretSettings.h"
#include "core/link/SessionState.h"
#include "security/SecurityData.h"
#include "support/TempDir.h"

namespace {

// The panel status and the camera parameters are JSON text inside JSON strings and need a second
// parse. Many tests below rest on these numbers: user 7, account 42, own camera 500, cameras 11
// and 12, hub 3, arm level 2.
const char* const kLoginReply = R"({
  "status": 1, "message": "", "socketId": "sock-9", "mode": 1,
  "token": "00112233445566778899aabbccddeeff", "userId": 7, "ftp_port": 2121,
  "accountInfo": {"id": 42, "server_key": "0a0b0c", "ftp_password": "ftp-secret",
                  "region": "us", "recording_type": "b2"},
  "userInfo": {"id": 7, "account_id": 42, "auth_key": "abcd", "is_activated": 1,
               "role": "admin", "first_name": "Ada", "last_name": "Lee", "username": "ada",
               "mobile": "1", "phone": "2", "email": "ada@example.org",
               "contact_email": "c@example.org", "is_verify": 1, "password": 1},
  "panel": {"status": "{\"arm_status\":4,\"arm_level\":2}"},
  "modeInfo": {
    "cameraInfo": {"id": 500, "name": "this pc", "parameters": "{\"recording_type\":1}"},
    "hubInfo": {"id": 600, "name": "this hub"},
    "cameraList": [
      {"id": 11, "name": "porch", "addr_id": 1011, "hub_id": 3,
       "parameters": "{\"serial_number\":\"MODEL-1\",\"recording_type\":1}"},
      {"id": 12, "name": "yard", "addr_id": 1012, "parameters": "{}"}],
    "hubList": [{"id": 3, "account_id": 42, "name": "hall", "addr_id": 2003}]},
  "pushInfo": null, "authInfo": null
})";

// The home and the link are members, so they are in place before SetUp builds the AccountData
// instance that uses them.
class AccountDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionState::getInstance()->reset();
    // A string instead of an object stands for no version information received yet.
    versionInfo = Json::Value("");
    accountIdText.clear();
    AccountData::resetInstanceForTest();
    data = AccountData::getInstance();
    // Cleared last, so the recorded commands begin with those the test itself causes.
    link.clear();
  }

  testsupport::WritableHome home;
  FakeGatewayLink link;
  AccountData* data = nullptr;
};

Json::Value json(const std::string& text) { return stringToJson(text); }

// --- Login reply ---------------------------------------------------------------

TEST_F(AccountDataTest, CompleteLoginReplyFillsSessionAccountAndLists) {
  data->parseLoginResponse(kLoginReply);

  EXPECT_EQ(data->getSocketId(), "sock-9");
  EXPECT_EQ(data->getUserId(), 7);
  EXPECT_EQ(data->getSessionUserId(), 7);
  EXPECT_EQ(data->getToken(), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(data->getAccountId(), 42);
  // The key arrives as hex text and is kept as raw bytes: "0a0b0c" becomes three bytes.
  EXPECT_EQ(data->getServerKey(), std::string("\x0a\x0b\x0c"));
  EXPECT_EQ(data->getFtpPassword(), "ftp-secret");
  EXPECT_EQ(data->getRegion(), "us");
  EXPECT_EQ(data->getRecordingType(), kRecordingB2);
  EXPECT_EQ(data->getAuthKey(), "abcd");
  // The port and the account id text are globals filled by the parser, not fields read through the
  // instance.
  EXPECT_EQ(ftpServerPort, 2121);
  EXPECT_EQ(accountIdText, "42");

  UserInfo user = data->getUserInfo();
  EXPECT_EQ(user.username, "ada");
  EXPECT_EQ(user.role, "admin");
  EXPECT_TRUE(user.has_password);

  EXPECT_EQ(SecurityData::getInstance()->getArmLevel(), 2);
  EXPECT_EQ(SecurityData::getInstance()->getArmStatus(), 4);

  EXPECT_EQ(data->getLocalCameraInfo().id, 500);
  // The flag comes from recording_type 1 inside the camera's own parameters text, not from the
  // account's recording_type "b2".
  EXPECT_TRUE(data->getLocalCameraInfo().motion_detect);
  EXPECT_NE(data->getHubInfoJson().find("this hub"), std::string::npos);
  ASSERT_EQ(data->getCameraList().size(), 2u);
  EXPECT_EQ(data->getCameraInfoById(11).addr_id, 1011);
  // The serial number is found inside the parameters text of camera 11.
  EXPECT_EQ(data->getCameraInfoBySerial("MODEL-1").id, 11);
  EXPECT_EQ(data->getHubInfoById(3).name, "hall");

  cocos2d::UserDefault* ud = cocos2d::UserDefault::getInstance();
  EXPECT_EQ(ud->getIntegerForKey("Mode"), 1);
  EXPECT_EQ(ud->getIntegerForKey("UserId"), 7);
  // The token is kept in the secret store. The lookup of "Token" with the default "absent" shows
  // that the plain settings have no such key.
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(ud->getStringForKey("Token", "absent"), "absent");

  // This PC's camera record goes back with its defaults first; signed out
  // before the reply, then schedules and versions only.
  EXPECT_EQ(link.commands(), (std::vector<int>{34, 102, 8}));
  // The first frame sent, command 34, names this PC's camera.
  EXPECT_EQ(stringToJson(link.frames.front().body)["cameraId"].asInt(), 500);
}

// A second reply laid over a complete login, with the values expected afterwards. A number that
// stays at 7, 42 or 2 was kept, and a 0 was read as the default.
struct ReplyCase {
  const char* name;
  const char* reply;
  int userId;
  int accountId;
  size_t cameras;  // after a complete login filled two
  int armLevel;  // a panel that does not read as two integers keeps the last state
};

// The cases separate three outcomes. Text that is not a JSON object changes nothing. An object
// without userId sets the user to 0, while a missing accountInfo keeps account 42. A value of the
// wrong type is not converted: the text "7" reads as 0.
TEST_F(AccountDataTest, OddLoginRepliesNeverThrowAndReadDefaults) {
  const ReplyCase cases[] = {
      {"not json", "{\"userId\": ", 7, 42, 2, 2},
      {"array", "[1,2]", 7, 42, 2, 2},
      {"empty object", "{}", 0, 42, 2, 2},
      {"userId as text", R"({"userId":"7","accountInfo":{"id":"42"}})", 0, 0, 2, 2},
      {"accountInfo as text", R"({"userId":8,"accountInfo":"x","modeInfo":{"cameraList":[]}})",
       8, 42, 0, 2},
      {"lists of wrong type", R"({"userId":9,"modeInfo":{"cameraList":{"id":1},"hubList":7}})",
       9, 42, 2, 2},
      {"panel not json", R"({"userId":3,"panel":{"status":"{oops"}})", 3, 42, 2, 2},
      {"panel as object", R"({"userId":3,"panel":{"status":{"arm_level":2}}})", 3, 42, 2, 2},
      {"panel level as text", R"({"userId":3,"panel":{"status":"{\"arm_level\":\"3\",\"arm_status\":0}"}})", 3, 42, 2,
       2},
      {"panel readable", R"({"userId":3,"panel":{"status":"{\"arm_level\":3,\"arm_status\":0}"}})", 3, 42, 2, 3},
      {"camera entries of wrong type", R"({"modeInfo":{"cameraList":[1,"a",null,{"id":5}]}})",
       0, 42, 1, 2},
      {"modeInfo as array", R"({"modeInfo":[1]})", 0, 42, 2, 2},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The full reply is parsed again before each case, so every case starts from two cameras and
    // arm level 2 whatever the one before it did.
    data->parseLoginResponse(kLoginReply);
    data->parseLoginResponse(c.reply);
    EXPECT_EQ(data->getUserId(), c.userId);
    EXPECT_EQ(data->getAccountId(), c.accountId);
    // An empty array empties the list, but an object in its place is ignored and leaves two. From
    // [1,"a",null,{"id":5}] only the object is taken, giving one.
    EXPECT_EQ(data->getCameraList().size(), c.cameras);
    EXPECT_EQ(SecurityData::getInstance()->getArmLevel(), c.armLevel);
  }
}

TEST_F(AccountDataTest, UnknownRecordingTypeKeepsThePreviousOne) {
  data->parseLoginResponse(kLoginReply);
  // "tape" is no known type, so the value from the earlier login stays; the two known names after
  // it do replace it.
  data->parseLoginResponse(R"({"accountInfo":{"id":42,"recording_type":"tape"}})");
  EXPECT_EQ(data->getRecordingType(), kRecordingB2);
  data->parseLoginResponse(R"({"accountInfo":{"id":42,"recording_type":"s3_local"}})");
  EXPECT_EQ(data->getRecordingType(), kRecordingS3Local);
  data->parseLoginResponse(R"({"accountInfo":{"id":42,"recording_type":"google_drive"}})");
  EXPECT_EQ(data->getRecordingType(), kRecordingGoogleDrive);
}

// Entering camera mode after a login adds commands 36 and 177 to the three the login sent. The
// second half repeats the login with camera mode already set.
TEST_F(AccountDataTest, FirstLoginInCameraModeStillAsksForCloudCredentialsOnce) {
  data->parseLoginResponse(kLoginReply);
  data->setMode(kModeCamera);
  EXPECT_EQ(link.commands(), (std::vector<int>{34, 102, 8, 36, 177}));
  // The last frame is command 177 and carries the id of this PC's own camera from the login reply.
  EXPECT_EQ(link.frames.back().body, "{\"cameraId\":500}\n");
  EXPECT_EQ(link.p2pIndex, 1);

  // A relogin in camera mode asks from the parser; setMode must not repeat it.
  link.clear();
  data->parseLoginResponse(kLoginReply);
  data->setMode(kModeCamera);
  // Over both calls, 177 appears once although 36 appears twice, so the request for credentials
  // was not doubled.
  EXPECT_EQ(link.commands(), (std::vector<int>{34, 102, 8, 36, 177, 36}));
}

// Viewer mode uses index 0 where camera mode uses 1, and sends no frames when there has been no
// login. Signing out stops the peer-to-peer side.
TEST_F(AccountDataTest, ViewerModeAndSignOutSetTheP2PSide) {
  data->setMode(kModeViewer);
  EXPECT_EQ(link.p2pIndex, 0);
  EXPECT_TRUE(link.commands().empty());
  data->setMode(kModeSignedOut);
  EXPECT_TRUE(link.p2pStopped);
  EXPECT_EQ(data->getMode(), kModeSignedOut);
}

// --- Lists and pushes ---------------------------------------------------------------

TEST_F(AccountDataTest, EmptyRecordsAndListOperations) {
  // A failed lookup returns an empty record instead of failing, but the marks differ: id 0 for a
  // camera, -1 for a hub or a schedule. Callers have to test for the right one.
  EXPECT_EQ(data->getCameraInfoById(99).id, 0);
  EXPECT_TRUE(data->getCameraInfoById(99).name.empty());
  EXPECT_EQ(data->getHubInfoById(99).id, -1);
  EXPECT_EQ(data->getScheduleById(99).id, -1);

  data->setCameraList(json(R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])"));
  data->setCameraList(json(R"({"id":3})"));  // an object is no list
  EXPECT_EQ(data->getCameraList().size(), 2u);

  // Updates go by id: 2 is known and is replaced in place, 3 is new and is appended, so two
  // cameras become three.
  data->updateCamera(json(R"({"id":2,"name":"b2","addr_id":77})"));
  data->updateCamera(json(R"({"id":3,"name":"c"})"));
  EXPECT_EQ(data->getCameraInfoById(2).name, "b2");
  EXPECT_EQ(data->getCameraList().size(), 3u);
  // Address 77 arrived with the update of camera 2, so the check reads the current records.
  EXPECT_FALSE(data->isCameraAddrIdUnused(77));
  EXPECT_TRUE(data->isCameraAddrIdUnused(78));
  data->removeCamera(1);
  EXPECT_EQ(data->getCameraInfoById(1).id, 0);

  data->parseHubListReply(R"({"status":1,"list":[{"id":5,"name":"h"}]})");
  // The list names a hub's key "id", while an update names it "hubId"; both must lead to the same
  // hub. Hub 5 is renamed and hub 6 is added.
  data->updateHub(json(R"({"hubId":5,"name":"h2"})"));
  data->updateHub(json(R"({"hubId":6,"name":"h3"})"));
  EXPECT_EQ(data->getHubInfoById(5).name, "h2");
  data->removeHub(5);
  EXPECT_EQ(data->getHubList().size(), 1u);

  data->setScheduleList(R"({"status":1,"data":[{"id":1,"camera_id":2,"from":"0800","to":"0900","schedule_mask":1}]})");
  data->updateSchedule(json(R"({"id":1,"camera_id":2,"from":"0700"})"));  // no mask: ignored
  EXPECT_EQ(data->getScheduleById(1).from, "0800");
  // A camera_id of 0 counts as not given, so cameraId supplies the 9.
  data->updateSchedule(json(R"({"id":2,"camera_id":0,"cameraId":9,"schedule_mask":3})"));
  EXPECT_EQ(data->getScheduleById(2).camera_id, 9);
  EXPECT_TRUE(data->hasScheduleForCamera(9));
  data->removeSchedule(2);
  EXPECT_FALSE(data->hasScheduleForCamera(9));
  // A reply with status 0 is a failure, and its empty data must not wipe the list; schedule 1 is
  // still there.
  data->setScheduleList(R"({"status":0,"data":[]})");
  EXPECT_EQ(data->getScheduleList().size(), 1u);
}

// Covers four sources: the PC's own camera, which is not in the list; a listed camera with
// recording_type 1; one whose parameters are empty; and an id nobody has. The last two count as
// off.
TEST_F(AccountDataTest, CameraRecordingFlagComesFromItsParameters) {
  data->parseLoginResponse(kLoginReply);
  EXPECT_TRUE(data->isCameraRecordingOn(500));  // this PC's own camera
  EXPECT_TRUE(data->isCameraRecordingOn(11));
  EXPECT_FALSE(data->isCameraRecordingOn(12));
  EXPECT_FALSE(data->isCameraRecordingOn(999));
}

// weekday runs from 1 to 7 and matches bit weekday - 1 of mask; minute counts from midnight.
struct ScheduleCase {
  const char* name;
  const char* from;
  const char* to;
  int mask;
  int weekday;
  int minute;
  bool expected;
};

// "0800" is minute 480 and "0900" is 540, so 510 is inside and 541 is outside. The end minute
// belongs to the window: from 0800 to 0800 still covers 480 but not 481. Mask 1 << 6 is weekday 7,
// and an end of 2400 covers 23:59. A time that is not four digits makes the schedule match
// nothing.
TEST_F(AccountDataTest, CameraInScheduleWindowsAndMalformedTimes) {
  const ScheduleCase cases[] = {
      {"inside", "0800", "0900", 1, 1, 8 * 60 + 30, true},
      {"other weekday", "0800", "0900", 1, 2, 8 * 60 + 30, false},
      {"after the end", "0800", "0900", 1, 1, 9 * 60 + 1, false},
      {"same minute window at 08:00", "0800", "0800", 1, 1, 8 * 60, true},
      {"same minute window at 08:01", "0800", "0800", 1, 1, 8 * 60 + 1, false},
      {"end 2400", "0000", "2400", 1 << 6, 7, 23 * 60 + 59, true},
      {"short from", "8", "0900", 1, 1, 8 * 60 + 30, false},
      {"empty to", "0800", "", 1, 1, 8 * 60 + 30, false},
      {"letters", "08a0", "0900", 1, 1, 8 * 60 + 30, false},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value schedule;
    schedule["id"] = 1;
    schedule["camera_id"] = 4;
    schedule["from"] = c.from;
    schedule["to"] = c.to;
    schedule["schedule_mask"] = c.mask;
    // Each case reuses schedule id 1, so it replaces the one before and camera 4 has a single
    // schedule at a time.
    data->updateSchedule(schedule);
    EXPECT_EQ(data->isCameraInScheduleAt(4, c.weekday, c.minute), c.expected);
  }
  EXPECT_TRUE(data->isCameraInScheduleAt(5, 1, 0));  // no schedule: always
  // This call takes no time of day; the result is the same at any hour because camera 5 has no
  // schedule.
  EXPECT_TRUE(data->isCameraInSchedule(5));
}

// One thread reads while the other updates, removes and clears. Each record ties two of its fields
// together, so a record caught between two writes shows as a mismatch.
TEST_F(AccountDataTest, PushesAndReadersNeverSeeAHalfWrittenList) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      for (const CameraInfo& c : data->getCameraList()) {
        // Every record the writer makes names its own id.
        ASSERT_EQ(c.name, "cam" + std::to_string(c.id));
      }
      // The writer sets camera_id to ten times the id, which gives schedules the same kind of
      // check as the camera names.
      for (const ScheduleInfo& s : data->getScheduleList()) ASSERT_EQ(s.camera_id, s.id * 10);
      // The result is not checked, since camera 3 comes and goes; the call only adds lookups by id
      // to the contention.
      data->getCameraInfoById(3);
    }
  });
  // Eight ids over 300 rounds make most updates hit an existing record, while the removals and the
  // clearing make the list shrink under the reader.
  for (int round = 0; round < 300; ++round) {
    int id = round % 8;
    Json::Value camera;
    camera["id"] = id;
    camera["name"] = "cam" + std::to_string(id);
    data->updateCamera(camera);
    Json::Value schedule;
    schedule["id"] = id;
    schedule["camera_id"] = id * 10;
    schedule["schedule_mask"] = 1;
    data->updateSchedule(schedule);
    if (round % 5 == 0) data->removeCamera(id);
    if (round % 7 == 0) data->setCameraList(Json::Value(Json::arrayValue));
  }
  // Set before the join, or the reader's loop would never end and the join would wait for good.
  stop = true;
  reader.join();
}

// Pairs 1, 23 and 12, 3 have the same digits in a row. Only the underscore between them keeps the
// names apart, so removing the first picture must leave the second.
TEST_F(AccountDataTest, SnapshotNamesOfTwoCamerasDoNotCollide) {
  accountIdText = "42";
  std::string dir = cocos2d::FileUtils::getInstance()->getWritablePath();
  std::string a = dir + "42_pub_1_23.png";
  std::string b = dir + "42_pub_12_3.png";
  ASSERT_TRUE(testsupport::writeFile(a, "x"));
  ASSERT_TRUE(testsupport::writeFile(b, "y"));
  data->removeCameraSnapshot(1, 23);
  EXPECT_FALSE(cocos2d::FileUtils::getInstance()->isFileExist(a));
  EXPECT_TRUE(cocos2d::FileUtils::getInstance()->isFileExist(b));
  EXPECT_EQ(AccountData::cameraSnapshotPath(12, 3), b);
  // The account id becomes part of a file name: digits only.
  for (const char* account : {"", "4/2", "../42", "42 "}) {
    accountIdText = account;
    // Any other account text gives an empty path, including "../42", which would climb out of the
    // folder, and "42 " with its trailing space.
    EXPECT_EQ(AccountData::cameraSnapshotPath(12, 3), "") << account;
  }
  accountIdText = "42";
}

TEST_F(AccountDataTest, RegionsFromServerInfo) {
  data->setStorageRegions(json(R"([{"region":"us","name":"US"},{"region":"eu","name":"Europe"}])"));
  // An object is no list and leaves the two regions as they were. The server's "region" becomes
  // value and its "name" becomes text.
  data->setStorageRegions(json(R"({"region":"x"})"));
  auto regions = data->getStorageRegions();
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[1].value, "eu");
  EXPECT_EQ(regions[1].text, "Europe");
}

// --- Versions and picture ---------------------------------------------------------------

TEST_F(AccountDataTest, OnlyANewerLatestVersionIsOffered) {
  // The expected number says which part of the version grew: 1 for the first, 2 for the second, 3
  // for the third, 0 for no offer. Parts are compared from the left and the first difference
  // decides: 1.1.0 over 1.0.26 gives 2 although 0 is less than 26, and 0.9.0 gives 0 although 9 is
  // more than 0.
  struct Case {
    const char* latest;
    const char* current;
    int expected;
  } cases[] = {
      {"1.1.0", "1.0.26", 2}, {"2.0.0", "1.9.9", 1}, {"1.0.27", "1.0.26", 3},
      {"1.0.26", "1.0.26", 0}, {"1.0.25", "1.0.26", 0}, {"0.9.0", "1.0.26", 0},
      {"1.0", "1.0.26", 0},  // unreadable latest: no offer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latest);
    versionInfo = Json::Value(Json::objectValue);
    versionInfo["MODEL"] = c.latest;
    EXPECT_EQ(data->compareWithLatestVersion(c.current, "MODEL"), c.expected);
  }
  // An empty current version is unreadable too and gets no offer.
  EXPECT_EQ(data->compareWithLatestVersion("", "MODEL"), 0);
  // Without version information there is nothing to look the model up in, and the answer has to be
  // 0 rather than an exception.
  versionInfo = Json::Value("");
  EXPECT_EQ(data->compareWithLatestVersion("1.0.0", "MODEL"), 0);

  // The bound is inclusive, so equal versions pass; an empty version fails.
  EXPECT_TRUE(data->isVersionAtLeast("1.0.26", "1.0.26"));
  EXPECT_TRUE(data->isVersionAtLeast("1.1.0", "1.0.26"));
  EXPECT_FALSE(data->isVersionAtLeast("1.0.25", "1.0.26"));
  EXPECT_FALSE(data->isVersionAtLeast("", "1.0.0"));
}

TEST_F(AccountDataTest, SnapshotMustMatchItsDimensions) {
  // Two by three pixels at four bytes each make 24 bytes. One byte less, 23, is refused.
  std::string pixels(2 * 3 * 4, '\x7f');
  EXPECT_FALSE(data->setSnapshotData(reinterpret_cast<const unsigned char*>(pixels.data()),
                                     pixels.size() - 1, 2, 3));
  // 65536 * 65536 * 4 is 2 to the power 34, which wraps to 0 in 32 bits and would then match the
  // length 0 given here. The size has to be worked out in a wider type or be bounded.
  EXPECT_FALSE(data->setSnapshotData(nullptr, 0, 65536, 65536));
  ASSERT_TRUE(data->setSnapshotData(reinterpret_cast<const unsigned char*>(pixels.data()),
                                    pixels.size(), 2, 3));
  uint32_t w = 0, h = 0;
  // The size comes back through the two reference arguments, together with the bytes.
  EXPECT_EQ(data->getSnapshotData(w, h), pixels);
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 3u);
}

// --- Persistence, delayed calls, logout --------------------------------------------------

TEST_F(AccountDataTest, FirstStartAndUpgradeShiftTheVersionCodes) {
  // SetUp has already created the instance on an empty home, so these are the values a first start
  // writes. version_0 holds the newest code, and higher numbers hold older ones.
  cocos2d::UserDefault* ud = cocos2d::UserDefault::getInstance();
  EXPECT_EQ(ud->getStringForKey("VERSION"), "1.0.26");
  EXPECT_EQ(ud->getIntegerForKey("VERSIONCODE"), 1000000);
  EXPECT_EQ(ud->getIntegerForKey("version_0"), 1000000);
  EXPECT_EQ(ud->getIntegerForKey("version_1"), 0);

  AccountData::resetInstanceForTest();  // same build again: nothing moves
  EXPECT_EQ(ud->getIntegerForKey("version_1"), 0);

  // Makes the settings look as if two older builds had run. The next start must move each code
  // down one place before writing its own: 999998 goes to version_2, 999999 to version_1, and
  // 1000000 into version_0.
  ud->setIntegerForKey("version_0", 999999);
  ud->setIntegerForKey("version_1", 999998);
  AccountData::resetInstanceForTest();
  EXPECT_EQ(ud->getIntegerForKey("version_0"), 1000000);
  EXPECT_EQ(ud->getIntegerForKey("version_1"), 999999);
  EXPECT_EQ(ud->getIntegerForKey("version_2"), 999998);
}

TEST_F(AccountDataTest, DelayedCallsRunOnTimeAndMayChangeTheList) {
  std::vector<std::string> ran;
  // A call without a function is refused and reported with false.
  EXPECT_FALSE(data->addDelayedCall("empty", nullptr, 0));
  data->addDelayedCall("quarter", [&] { ran.push_back("quarter"); }, 0.25f);
  data->addDelayedCall("now", [&] { ran.push_back("now"); }, 0);
  // A delay of 0 runs on the next update, not inside addDelayedCall. The call due at 0.25 s waits
  // for the third step, when 0.3 s have passed, and the second step runs nothing.
  data->updateData(0.1f);
  EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
  data->updateData(0.1f);
  EXPECT_EQ(ran.size(), 1u);
  data->updateData(0.1f);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "quarter"}));

  // A callback that cancels and adds delayed calls must not deadlock.
  data->addDelayedCall("victim", [&] { ran.push_back("victim"); }, 0.5f);
  // This function changes the list of calls while updateData() is working through it, so no lock
  // on the list may be held while a callback runs.
  data->addDelayedCall("canceller", [&] {
    data->cancelDelayedCall("victim");
    data->addDelayedCall("added", [&] { ran.push_back("added"); }, 0);
  }, 0);
  data->updateData(0.1f);
  data->updateData(0.1f);
  // With the two updates above this makes 1.2 s, well past the 0.5 s of "victim", so its absence
  // shows the cancel and not a short wait.
  for (int i = 0; i < 10; ++i) data->updateData(0.1f);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "quarter", "added"}));

  // Two calls of one name: cancel takes the first only.
  data->addDelayedCall("twin", [&] { ran.push_back("twin1"); }, 0);
  data->addDelayedCall("twin", [&] { ran.push_back("twin2"); }, 0);
  data->cancelDelayedCall("twin");
  data->updateData(0.1f);
  // The last entry is twin2: the later call of the same name survived and ran.
  EXPECT_EQ(ran.back(), "twin2");
}

// Nothing here calls updateData() directly; the engine's scheduler has to reach it. Up to three
// ticks are allowed, and the loop stops once the call has run.
TEST_F(AccountDataTest, TheEngineSchedulerRunsTheJob) {
  bool ran = false;
  data->addDelayedCall("soon", [&] { ran = true; }, 0);
  cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
  for (int i = 0; i < 3 && !ran; ++i) scheduler->update(0.1f);
  EXPECT_TRUE(ran);
}

TEST_F(AccountDataTest, UserAuthKeysAreKeptPerAccountAndUser) {
  data->setUserAuthKey(7, "1234");  // before login: account 0
  // The key is the account id, a dash and the user id. Before a login the account is 0, so the
  // same user's code moves from "0-7" to "42-7" once account 42 is known.
  EXPECT_EQ(SecretSettings::load("0-7"), "1234");
  data->parseLoginResponse(kLoginReply);
  data->setUserAuthKey(7, "5678");
  EXPECT_EQ(SecretSettings::load("42-7"), "5678");
  EXPECT_EQ(data->getUserAuthKey(7), "5678");
  // User 8 never had a code, and the answer is empty rather than the code of another user.
  EXPECT_EQ(data->getUserAuthKey(8), "");
  // Codes never touch the settings store.
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("42-7", "absent"), "absent");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("0-7", "absent"), "absent");
}

TEST_F(AccountDataTest, CredentialsKeepTheUserNameButNeverThePassword) {
  // A password already in the settings must be emptied by the save, not just left alone.
  cocos2d::UserDefault::getInstance()->setStringForKey("Password", "bGVnYWN5");
  data->saveCredentials("ada@example.org", "hunter2");
  cocos2d::UserDefault::destroyInstance();  // read back from the file
  // The pointer is fetched again because destroying the instance ends the old one.
  cocos2d::UserDefault* ud = cocos2d::UserDefault::getInstance();
  EXPECT_EQ(ud->getStringForKey("Username"), "ada@example.org");
  EXPECT_EQ(ud->getStringForKey("Password"), "");
  // Searches the raw file, so the password would be found under any key.
  EXPECT_EQ(testsupport::readFile(ud->getXMLFilePath()).find("hunter2"), std::string::npos);
}

// Fills every kind of state first, from the login, the keys, the storage access, the LAN list, the
// schedules and the server address, so that each check after logout() tests something that was
// really there. A new per-account field needs a line in both halves.
TEST_F(AccountDataTest, LogoutLeavesNothingOfTheAccountBehind) {
  cocos2d::UserDefault* ud = cocos2d::UserDefault::getInstance();
  data->parseLoginResponse(kLoginReply);
  data->setMode(kModeViewer);
  data->setAESKey("0123456789abcdef");
  data->setDeviceKey("media-key-16byte");
  data->setS3SecretAccessKey("s3-secret");
  data->setS3AccessKeyId("AKID");
  data->setS3Bucket("bucket");
  data->setStorageRegions(json(R"([{"region":"us","name":"US"}])"));
  data->addOrRefreshLanDevice(LanDeviceInfo{"192.168.1.50", "", 1, "SN1"});
  data->setScheduleList(R"({"status":1,"data":[{"id":1,"camera_id":11,"schedule_mask":1}]})");
  ud->setStringForKey("AppserverIp", "127.0.0.1");
  ud->setIntegerForKey("AppserverPort", 18005);

  data->logout();

  EXPECT_EQ(data->getUserId(), 0);
  // The session's user becomes -1 while the account's user id becomes 0; the two marks for nobody
  // are different.
  EXPECT_EQ(data->getSessionUserId(), -1);
  EXPECT_EQ(data->getAccountId(), 0);
  EXPECT_EQ(data->getMode(), 0);
  EXPECT_EQ(data->getAESKey(), "");
  EXPECT_EQ(data->getToken(), "");
  EXPECT_EQ(data->getSocketId(), "");
  EXPECT_EQ(data->getDeviceKey(), "");
  EXPECT_EQ(data->getFtpPassword(), "");
  EXPECT_EQ(data->getAuthKey(), "");
  EXPECT_EQ(data->getServerKey(), "");
  EXPECT_EQ(data->getRecordingType(), kRecordingUnknown);
  EXPECT_EQ(data->getUserInfo().username, "");
  EXPECT_EQ(data->getS3SecretAccessKey(), "");
  EXPECT_EQ(data->getS3AccessKeyId(), "");
  EXPECT_EQ(data->getS3Bucket(), "");
  EXPECT_EQ(data->getLocalCameraInfo().id, 0);
  EXPECT_EQ(accountIdText, "");
  EXPECT_TRUE(data->getStorageRegions().empty());
  EXPECT_TRUE(data->getCameraList().empty());
  EXPECT_TRUE(data->getHubList().empty());
  EXPECT_TRUE(data->getScheduleList().empty());
  EXPECT_TRUE(data->getLanDeviceList().empty());
  // -1 means no known arm level, which sets it apart from a level the panel reported.
  EXPECT_EQ(SecurityData::getInstance()->getArmLevel(), -1);

  // Reloading from the file shows that the cleared values were written out and not only changed in
  // memory.
  cocos2d::UserDefault::destroyInstance();
  ud = cocos2d::UserDefault::getInstance();
  // The default of -1 tells a stored 0 from a missing key. In the same way, "absent" below shows
  // that the token has no key at all.
  EXPECT_EQ(ud->getIntegerForKey("Mode", -1), 0);
  EXPECT_EQ(ud->getStringForKey("Token", "absent"), "absent");
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "");
  EXPECT_EQ(ud->getIntegerForKey("UserId", -1), 0);
  EXPECT_EQ(ud->getStringForKey("AppserverIp", "x"), "");
  EXPECT_EQ(ud->getIntegerForKey("AppserverPort", -1), 0);

  // A second account whose reply carries no account details inherits nothing.
  data->parseLoginResponse(R"({"userId":8,"token":"ff","userInfo":{"id":8}})");
  EXPECT_EQ(data->getServerKey(), "");
  EXPECT_EQ(data->getRecordingType(), kRecordingUnknown);
  EXPECT_EQ(data->getS3SecretAccessKey(), "");
  EXPECT_EQ(data->getAuthKey(), "");
}

// --- LAN registry ---------------------------------------------------------------------

class LanRegistryTest : public AccountDataTest {
 protected:
  // The base SetUp has to come first: it replaces the AccountData instance, and the clock must be
  // set on the new one.
  void SetUp() override {
    AccountDataTest::SetUp();
    data->setClockForTest([this] { return now; });
  }
  // Builds a detection broadcast, command 2 of type 3, by joining strings. Nothing is escaped, so
  // the name and the serial must not contain quotes or backslashes.
  void detect(const std::string& address, const std::string& serial,
              const std::string& name = "quillmarsh_camera-mode_3") {
    data->parseLanDatagram(2, 3, R"({"name":")" + name + R"(","serial_number":")" + serial +
                                     R"(","publickey":"","association":true})",
                           address);
  }
  // The job ages the registry once a second.
  void advance(int64_t ms) {
    // The clock and the job's own time move together in steps of 100 ms, so ageing happens at the
    // pace it would have in use. One large step would give the job a single chance to run.
    for (int64_t t = 0; t < ms; t += 100) {
      now += 100;
      data->updateData(0.1f);
    }
  }
  // Starts high enough that going back 60,000 ms stays above zero.
  int64_t now = 1'000'000;
};

// Follows one entry: at 6.5 s it is fresh, at 8 s it is stale but still listed, and at 11 s it is
// removed.
TEST_F(LanRegistryTest, EntriesStayFreshForSevenSecondsAndGoAfterTen) {
  detect("192.168.1.20", "SN1");
  LanDeviceInfo info = data->getLanDeviceBySerial("SN1");
  EXPECT_TRUE(info.fresh);
  EXPECT_EQ(info.kind, kLanDeviceCameraMode3);
  // The JSON value true is stored as the integer 1.
  EXPECT_EQ(info.association, 1);

  advance(6500);
  EXPECT_TRUE(data->getLanDeviceBySerial("SN1").fresh);
  advance(1500);  // 8 s
  EXPECT_FALSE(data->getLanDeviceBySerial("SN1").fresh);
  EXPECT_EQ(data->getLanDeviceList().size(), 1u);
  advance(3000);  // 11 s
  EXPECT_TRUE(data->getLanDeviceList().empty());

  detect("192.168.1.20", "SN1");
  now -= 60'000;  // the clock went back: the entry counts as old
  // Only 4 s pass here, less than either limit, so it is the backward jump that removes the entry
  // and not its age.
  advance(2000);
  advance(2000);
  EXPECT_TRUE(data->getLanDeviceList().empty());
}

// The serial number identifies a device, so a second broadcast from a new address updates the
// entry instead of adding one. Without a serial the address takes that part.
TEST_F(LanRegistryTest, ARefreshFollowsTheDevicesNewAddress) {
  detect("192.168.1.20", "SN1");
  detect("192.168.1.21", "SN1");
  ASSERT_EQ(data->getLanDeviceList().size(), 1u);
  EXPECT_EQ(data->getLanDeviceBySerial("SN1").address, "192.168.1.21");

  detect("192.168.1.30", "");  // no serial: matched by address
  detect("192.168.1.30", "");
  // The two entries are SN1 and the device without a serial, which was sent twice but listed once.
  EXPECT_EQ(data->getLanDeviceList().size(), 2u);
  EXPECT_EQ(data->getLanDeviceByAddress("192.168.1.30").kind, kLanDeviceCameraMode3);
}

TEST_F(LanRegistryTest, IgnoredDatagrams) {
  // The address is the one the fake link gives as this PC's own.
  detect(link.localIp, "OWN");              // this PC itself
  detect("192.168.1.40", "X", "toaster");   // unknown name
  detect("192.168.43.1", "HOTSPOT");        // a camera's set-up network
  data->parseLanDatagram(2, 1, R"({"name":"quillmarsh_appletv","serial_number":"T"})",
                         "192.168.1.41");   // not a detection broadcast
  // Unreadable and empty bodies are dropped without an exception.
  data->parseLanDatagram(2, 3, "not json", "192.168.1.42");
  data->parseLanDatagram(2, 3, "", "192.168.1.43");
  EXPECT_TRUE(data->getLanDeviceList().empty());
  // An accepted broadcast through the same helper shows that the empty list above came from the
  // filters and not from a broken datagram.
  detect("192.168.1.44", "TV", "quillmarsh_googletv");
  EXPECT_EQ(data->getLanDeviceBySerial("TV").kind, kLanDeviceGoogleTv);
  EXPECT_EQ(data->getLanDeviceBySerial("none").address, "");
}

// Opens the conditions one at a time: pairing mode on, state 1, and a reply whose status is 1.
// With any of them missing, nothing is sent.
TEST_F(LanRegistryTest, PairingRepliesAreAnsweredOnlyInTheirState) {
  const std::string ok = R"({"status":1})";
  data->parseLanDatagram(1, 2, ok, "192.168.1.60");  // pairing mode off
  EXPECT_TRUE(link.lanMessages.empty());

  data->setLanPairingMode(true);
  data->parseLanDatagram(1, 2, ok, "192.168.1.60");  // state is not 1
  EXPECT_TRUE(link.lanMessages.empty());

  data->setLanPairingState(1);
  data->parseLanDatagram(1, 2, R"({"status":0})", "192.168.1.60");
  EXPECT_TRUE(link.lanMessages.empty());
  data->parseLanDatagram(1, 2, ok, "192.168.1.60");
  // A single good reply is answered with three messages; the first is checked for its content and
  // the last for its address.
  ASSERT_EQ(link.lanMessages.size(), 3u);
  EXPECT_EQ(link.lanMessages[0].cmd, 1);
  EXPECT_EQ(link.lanMessages[0].type, 2);
  EXPECT_EQ(link.lanMessages[0].mode, 0xFD);
  EXPECT_EQ(link.lanMessages[0].body, "{}");
  EXPECT_EQ(link.lanAddresses[2], "192.168.1.60");
  // The answer moves the state from 1 to 2, and the command 4 reply that follows is handled in
  // that state.
  EXPECT_EQ(data->getLanPairingState(), 2);

  data->parseLanDatagram(4, 2, ok, "192.168.1.61");
  // Only one message is added this time, and it carries command 4 back.
  ASSERT_EQ(link.lanMessages.size(), 4u);
  EXPECT_EQ(link.lanMessages[3].cmd, 4);
}

}  // namespace
