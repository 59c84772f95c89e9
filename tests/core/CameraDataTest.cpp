// This PC's own camera and hub records: what the login reply fills in, the
// defaults and the generated password of the local stream, and every report
// a change sends to the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeGatewayLink.h"
#include "core/RequestSeals.h"
#include "core/base/JsonText.h"
#include "core/session/AccountData.h"
#include "core/session/CameraData.h"
#include "core/session/HubData.h"

namespace {

constexpr int kCameraEdit = 34;
constexpr int kLiveState = 39;

// Wraps a camera record the way parseCameraInfo expects it, under cameraInfo.
std::string modeInfo(const std::string& camera) { return R"({"cameraInfo":)" + camera + "}"; }

// The parameters field is JSON text inside the JSON body, so it takes two parses to reach a value.
Json::Value parametersOf(const SentFrame& f) { return stringToJson(stringToJson(f.body)["parameters"].asString()); }

class CameraDataTest : public ::testing::Test {
 protected:
  // The session is shared by the process, so it starts fresh; the link's local address is what a
  // parsed camera record takes as ip_address.
  void SetUp() override {
    AccountData::resetInstanceForTest();
    link.localIp = "192.168.1.20";
  }
  FakeGatewayLink link;
  CameraData data;
};

TEST_F(CameraDataTest, LoginRecordGetsDefaultsAndIsSentBack) {
  // The stored parameters hold only is_live, so the other values in the report below are defaults
  // filled in while parsing.
  data.parseCameraInfo(modeInfo(
      R"({"id":7,"name":"Desk","username":"ada","password":"pw","addr_id":5,"parameters":"{\"is_live\":1}"})"));
  CameraInfo c = data.getCameraInfo();
  EXPECT_EQ(c.id, 7);
  EXPECT_EQ(c.username, "ada");
  EXPECT_EQ(c.password, "pw");
  EXPECT_TRUE(c.is_live);
  EXPECT_TRUE(c.motion_detect);  // absent counts as on
  EXPECT_TRUE(c.sound_detect);
  EXPECT_EQ(c.ip_address, "192.168.1.20");
  EXPECT_EQ(c.rtsp_port, CameraData::kRtspPort);
  ASSERT_EQ(link.frames.size(), 1u);
  const SentFrame& f = link.frames[0];
  EXPECT_EQ(f.cmd, kCameraEdit);
  EXPECT_EQ(f.mode, kAes);
  EXPECT_EQ(f.target, -1);
  Json::Value sent = stringToJson(f.body);
  EXPECT_EQ(sent["cameraId"].asInt(), 7);
  Json::Value p = parametersOf(f);
  EXPECT_EQ(p["video_save_local"].asInt(), 0);
  EXPECT_EQ(p["video_framerate"].asInt(), 9);
  EXPECT_EQ(p["video_bitrate"].asInt(), 4);
  EXPECT_EQ(p["torch_mode"].asInt(), 1);
  EXPECT_FALSE(p["flash_light"].asBool());
  EXPECT_EQ(p["is_live"].asInt(), 1);
  // The session's copy follows: the detectors read it.
  EXPECT_EQ(AccountData::getInstance()->getLocalCameraInfo().id, 7);
  EXPECT_TRUE(AccountData::getInstance()->getLocalCameraInfo().is_live);
}

TEST_F(CameraDataTest, RecordWithoutPasswordGetsTheDefaultNameAndAFreshPassword) {
  // Without a password the given user name is dropped too: ada gives way to the default name, and
  // the new pair is sent back at once.
  data.parseCameraInfo(modeInfo(R"({"id":7,"username":"ada","parameters":"{}"})"));
  CameraInfo first = data.getCameraInfo();
  EXPECT_EQ(first.username, CameraData::kDefaultUserName);
  EXPECT_EQ(first.password.size(), CameraData::kPasswordLength);
  Json::Value sent = stringToJson(link.frames.at(0).body);
  EXPECT_EQ(sent["username"].asString(), CameraData::kDefaultUserName);
  EXPECT_EQ(sent["password"].asString(), first.password);
  // A second such record must get a different password, so a constant would fail here.
  CameraData other;
  other.parseCameraInfo(modeInfo(R"({"id":7,"parameters":"{}"})"));
  EXPECT_NE(other.getCameraInfo().password, first.password);
}

TEST_F(CameraDataTest, ModeInfoWithoutCameraChangesNothing) {
  // One text has no cameraInfo and the other is no JSON; both leave the id at 0 and send no
  // report.
  data.parseCameraInfo(R"({"hubInfo":{}})");
  data.parseCameraInfo("not json");
  EXPECT_EQ(data.getCameraInfo().id, 0);
  EXPECT_TRUE(link.frames.empty());
}

TEST_F(CameraDataTest, EditTakesTheIdFromCameraIdWhenIdIsMissing) {
  // Here the record stands bare, without the cameraInfo wrapper. A missing sound_detect counts as
  // on, while motion_detect 0 turns motion off.
  data.updateCameraInfo(R"({"cameraId":12,"name":"Hall","parameters":"{\"motion_detect\":0,\"video_save_local\":1}"})");
  CameraInfo c = data.getCameraInfo();
  EXPECT_EQ(c.id, 12);
  EXPECT_EQ(c.name, "Hall");
  EXPECT_FALSE(c.motion_detect);
  EXPECT_TRUE(c.sound_detect);
  EXPECT_TRUE(data.isSaveLocally());
  EXPECT_TRUE(link.frames.empty());  // an edit from the server is not echoed
}

TEST_F(CameraDataTest, LiveStateGoesToTheServerAndTheOtherDevices) {
  data.updateCameraInfo(R"({"id":7,"parameters":"{\"is_live\":1}"})");
  // The record text is taken before the switch, because setIsLive changes the parsed record and
  // the session's copy but leaves this text as it was.
  const std::string textBefore = data.getCameraText();
  data.setIsLive(false);
  EXPECT_FALSE(data.getCameraInfo().is_live);
  EXPECT_FALSE(AccountData::getInstance()->getLocalCameraInfo().is_live);
  ASSERT_EQ(link.frames.size(), 2u);
  EXPECT_EQ(link.frames[0].cmd, kCameraEdit);
  EXPECT_EQ(link.frames[0].target, -1);
  EXPECT_EQ(link.frames[1].cmd, kLiveState);
  EXPECT_EQ(link.frames[1].target, -2);
  // Both frames carry one body, under different commands and targets.
  EXPECT_EQ(link.frames[0].body, link.frames[1].body);
  EXPECT_EQ(parametersOf(link.frames[0])["is_live"].asInt(), 0);
  EXPECT_EQ(stringToJson(link.frames[0].body)["cameraId"].asInt(), 7);
  EXPECT_EQ(data.getCameraText(), textBefore);
}

TEST_F(CameraDataTest, FirstSizeListChoosesTheSmallestHeight) {
  data.updateCameraInfo(R"({"id":7,"parameters":"{}"})");
  // Heights are 1080, 720 and 480, so index 2 is chosen for the back camera. The empty front list
  // leaves the front size out.
  data.setVideoSizes({"1920:1080", "1280:720", "640:480"}, {});
  ASSERT_EQ(link.frames.size(), 1u);
  Json::Value p = parametersOf(link.frames[0]);
  EXPECT_EQ(p["back_video_size"].asString(), "640:480");
  EXPECT_EQ(p["back_video_index"].asInt(), 2);
  EXPECT_EQ(p["back_video_bitrate"].asInt(), 4);
  EXPECT_EQ(p["back_video_framerate"].asInt(), 9);
  EXPECT_FALSE(p.isMember("front_video_size"));
  EXPECT_EQ(p["backVideoSizes"].size(), 3u);
  // A stored choice stays; an empty back list changes nothing.
  data.setVideoSizes({"320:240"}, {"320:240"});
  // In the second report the new back list lacks 640:480 and the choice still stands, while the
  // front camera meets its first list and gets 320:240.
  p = parametersOf(link.frames[1]);
  EXPECT_EQ(p["back_video_size"].asString(), "640:480");
  EXPECT_EQ(p["front_video_size"].asString(), "320:240");
  data.setVideoSizes({}, {"1:1"});
  EXPECT_EQ(link.frames.size(), 2u);
}

// Skipped entries still count in the index: after bad and 1:2:3 the first usable size, 320:240, is
// index 2. With nothing usable the result is 0.
TEST(CameraDataSizes, DefaultIndexSkipsMalformedEntries) {
  struct Case {
    std::vector<std::string> sizes;
    int index;
  } cases[] = {
      {{"1920:1080", "1280:720", "640:480"}, 2},
      {{"640:480", "720:480"}, 0},  // first on ties
      {{"bad", "1:2:3", "320:240"}, 2},
      {{"bad"}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CameraData::defaultSizeIndex(c.sizes), c.index);
}

TEST_F(CameraDataTest, BackCameraChoiceIsStoredAndSent) {
  data.updateCameraInfo(R"({"id":7,"parameters":"{\"use_back_camera\":1}"})");
  data.setUseBackCamera(false);
  ASSERT_EQ(link.frames.size(), 1u);
  EXPECT_EQ(parametersOf(link.frames[0])["use_back_camera"].asInt(), 0);
  // Unlike the live state, this choice is also written into the record text.
  EXPECT_EQ(stringToJson(stringToJson(data.getCameraText())["parameters"].asString())["use_back_camera"].asInt(), 0);
}

// The three updates differ in shape: parseHubInfo reads under hubInfo, updateNameAndSiren reads
// the fields bare, and updateInfo reads under info.
TEST(HubData, SirenFollowsTheRecordOnlyWhenItSaysSo) {
  HubData hub;
  EXPECT_TRUE(hub.isSirenOn());
  hub.parseHubInfo(R"({"hubInfo":{"id":3,"name":"Home","addr_id":4,"parameters":"{}"}})");
  EXPECT_TRUE(hub.isSirenOn());  // no "siren": unchanged
  EXPECT_EQ(hub.getHubInfo().id, 3);
  EXPECT_EQ(hub.getName(), "Home");
  hub.updateNameAndSiren(R"({"name":"Cabin","parameters":"{\"siren\":0}"})");
  EXPECT_FALSE(hub.isSirenOn());
  EXPECT_EQ(hub.getName(), "Cabin");
  // The edit carries no id, so the one from the first record stays.
  EXPECT_EQ(hub.getHubInfo().id, 3);
  hub.updateInfo(R"({"info":{"id":3,"name":"Cabin","parameters":"{\"siren\":1}"}})");
  EXPECT_TRUE(hub.isSirenOn());
  hub.updateInfo(R"({"noinfo":1})");
  EXPECT_EQ(hub.getName(), "Cabin");
}

}  // namespace
