#include "home/CameraSettingsForm.h"

#include <gtest/gtest.h>

#include "core/base/JsonText.h"

namespace {

CameraInfo cameraWith(const std::string& parameters, int type = 1) {
  CameraInfo c;
  c.id = 11;
  c.type = type;
  c.name = "Porch";
  c.username = "admin";
  c.password = "secret";
  c.addr_id = 901;
  c.hub_id = 3;
  c.rtsp_port = 554;
  c.http_port = 8080;
  c.parameters = parameters;
  return c;
}

Json::Value savedParameters(const CameraSettingsForm& form, const CameraInfo& camera, bool* reboot = nullptr) {
  Json::Value body = form.body(camera, "aa:bb", reboot);
  return stringToJson(body["parameters"].asString());
}

}  // namespace

// Values the rows cannot show are brought into their choices, so the rows
// never index outside them.
TEST(CameraSettingsForm, StoredIndexesOutsideTheirChoicesAreClamped) {
  struct Case {
    const char* parameters;
    int alarm, sensor, bandwidth, level, motion;
  } cases[] = {
      {R"({"alarm_mode":7,"sensor_type":9,"video_bandwidth":3,"video_level":-1,"motion_sensitivity":40})", 4, 2, 1, 0,
       10},
      {R"({"alarm_mode":-3,"sensor_type":"x","video_bandwidth":null,"video_level":2,"motion_sensitivity":5})", 0, 0, 0,
       2, 5},
      {"not json", 0, 0, 0, 0, 0},
      {R"(["a list"])", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    CameraSettingsForm f = CameraSettingsForm::fromCamera(cameraWith(c.parameters));
    EXPECT_EQ(f.alarmMode, c.alarm);
    EXPECT_EQ(f.sensorType, c.sensor);
    EXPECT_EQ(f.bandwidth, c.bandwidth);
    EXPECT_EQ(f.level, c.level);
    EXPECT_EQ(f.motionSensitivity, c.motion);
  }
}

TEST(CameraSettingsForm, RowsDependOnTheCameraKind) {
  struct Case {
    const char* parameters;
    int type;
    bool videoSizes, torch, motionOn, soundOn;
  } cases[] = {
      {R"({"cameraVideoSizes":["1280:720"]})", 1, true, false, true, true},
      {R"({"cameraVideoSizes":["1280:720"]})", 2, false, false, true, true},
      {R"({"use_back_camera":1,"flash_light":true,"motion_detect":0})", 1, false, true, false, true},
      {R"({"use_back_camera":1,"flash_light":false,"sound_detect":0})", 1, false, false, true, false},
      {R"({"use_back_camera":0,"flash_light":true})", 1, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    CameraSettingsForm f = CameraSettingsForm::fromCamera(cameraWith(c.parameters, c.type));
    EXPECT_EQ(f.hasVideoSizes, c.videoSizes);
    EXPECT_EQ(f.hasTorchRow, c.torch);
    EXPECT_EQ(f.motionDetect, c.motionOn);
    EXPECT_EQ(f.soundDetect, c.soundOn);
  }
}

// A save sends what the rows hold and passes everything else through: no
// storage switch, no PAL/NTSC change and so no reboot unless the user chose it.
TEST(CameraSettingsForm, AnUntouchedSaveChangesNothingTheRowsDoNotHold) {
  struct Case {
    const char* what;
    const char* parameters;
  } cases[] = {
      {"no ntsc_pal stored", R"({"cameraVideoSizes":["1280:720"],"serial_number":"ABC-1"})"},
      {"ntsc_pal 0", R"({"cameraVideoSizes":["1280:720"],"ntsc_pal":0})"},
      {"end-to-end storage", R"({"cameraVideoSizes":["1280:720"],"e2ee_storage":true,"video_save_local":0})"},
      {"cloud storage on a camera without sizes", R"({"e2ee_storage":true,"video_save_local":1,"recording_type":1})"},
      {"manual video", R"({"video_bandwidth":1,"video_level":2,"front_video_size":"640:360","front_video_bitrate":3})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraInfo camera = cameraWith(c.parameters);
    Json::Value stored = stringToJson(c.parameters);
    CameraSettingsForm f = CameraSettingsForm::fromCamera(camera);
    bool reboot = true;
    Json::Value saved = savedParameters(f, camera, &reboot);
    EXPECT_FALSE(reboot);
    for (const char* key : {"ntsc_pal", "e2ee_storage", "video_save_local", "recording_type", "serial_number",
                            "cameraVideoSizes", "front_video_size", "front_video_bitrate"}) {
      EXPECT_EQ(saved.isMember(key), stored.isMember(key)) << key;
      if (stored.isMember(key)) EXPECT_EQ(saved[key], stored[key]) << key;
    }
    EXPECT_EQ(saved["recording"], 2);
    // The same record saved again is still no change.
    camera.parameters = jsonToString(saved);
    CameraSettingsForm::fromCamera(camera).body(camera, "", &reboot);
    EXPECT_FALSE(reboot);
  }
}

TEST(CameraSettingsForm, TheBodyCarriesTheRowsAndTheRecord) {
  CameraInfo camera = cameraWith(R"({"cameraVideoSizes":["1280:720"],"ntsc_pal":1,"video_level":2})");
  CameraSettingsForm f = CameraSettingsForm::fromCamera(camera);
  EXPECT_EQ(f.shownNtscKey, "1");
  f.name = "Front door";
  f.live = true;
  f.alarmMode = 3;
  f.flip = true;
  f.ntscKey = "2";
  f.storageChoice = CameraSettingsForm::kLocalStorage;
  bool reboot = false;
  Json::Value body = f.body(camera, "aa:bb", &reboot);
  EXPECT_TRUE(reboot);
  EXPECT_EQ(body["cameraId"].asInt(), 11);
  EXPECT_EQ(body["name"], "Front door");
  EXPECT_EQ(body["hub_id"].asInt(), 3);
  EXPECT_EQ(body["mac_address"], "aa:bb");
  EXPECT_EQ(body["http_port"], 0);
  EXPECT_EQ(body["rtsp_port"], 554);
  EXPECT_EQ(body["type"], 1);
  Json::Value p = stringToJson(body["parameters"].asString());
  EXPECT_EQ(p["ntsc_pal"], 2);
  EXPECT_EQ(p["is_live"], 1);
  EXPECT_EQ(p["alarm_mode"], 3);
  EXPECT_EQ(p["IsOvertrunCamera"], true);
  EXPECT_EQ(p["video_save_local"], 1);
  EXPECT_EQ(p["e2ee_storage"], false);
  EXPECT_EQ(p["video_level"], 2);
  EXPECT_EQ(p["cameraVideoSizes"][0], "1280:720");

  // A key outside PAL/NTSC never reaches the camera.
  f.ntscKey = "-1";
  f.body(camera, "", &reboot);
  EXPECT_FALSE(reboot);
}
