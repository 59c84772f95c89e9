/*
 * Checks how a camera's stored record becomes editable settings rows and how the rows become the
 * request that saves them. Each test builds a camera around a JSON parameters string, reads it
 * with fromCamera, may edit the form as a user would, and inspects the result of body. The camera
 * goes into both calls, because body merges the rows into the stored parameters instead of
 * rebuilding them. Most tests loop over a table of cases, so one failing case does not hide the
 * others.
 */
#include "home/CameraSettingsForm.h"

#include <gtest/gtest.h>

#include "core/base/JsonText.h"

namespace {

// Builds a full record whose fixed fields the body test compares against; only the parameters text
// and the type vary between cases.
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

// The parameters travel as JSON text inside the JSON body, so they need a second parse before keys
// can be compared. The reboot pointer may be null, and body has to accept that.
Json::Value savedParameters(const CameraSettingsForm& form, const CameraInfo& camera, bool* reboot = nullptr) {
  Json::Value body = form.body(camera, "aa:bb", reboot);
  return stringToJson(body["parameters"].asString());
}

}  // namespace

// Values the rows cannot show are brought into their choices, so the rows
// never index outside them.
TEST(CameraSettingsForm, StoredIndexesOutsideTheirChoicesAreClamped) {
  // The expected numbers show the limits: 7 becomes alarm 4, 9 becomes sensor 2, 3 becomes
  // bandwidth 1 and 40 becomes motion 10, while negatives become 0. Text or null in a number's
  // place also reads as 0. The array case is valid JSON, but jsoncpp does not allow lookup by name
  // on an array, so the form must cope with a root that is not an object.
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
    // Adds the case's input to the failure message, since the cases share the same assertion
    // lines.
    SCOPED_TRACE(c.parameters);
    CameraSettingsForm f = CameraSettingsForm::fromCamera(cameraWith(c.parameters));
    EXPECT_EQ(f.alarmMode, c.alarm);
    EXPECT_EQ(f.sensorType, c.sensor);
    EXPECT_EQ(f.bandwidth, c.bandwidth);
    EXPECT_EQ(f.level, c.level);
    EXPECT_EQ(f.motionSensitivity, c.motion);
  }
}

// A size list counts for type 1 but not for type 2. The torch row needs both use_back_camera and
// flash_light set. Motion and sound detection read as on when their keys are absent, so only a
// stored 0 turns them off.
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
    // Starts as true so that the check fails unless body itself writes false.
    bool reboot = true;
    Json::Value saved = savedParameters(f, camera, &reboot);
    EXPECT_FALSE(reboot);
    for (const char* key : {"ntsc_pal", "e2ee_storage", "video_save_local", "recording_type", "serial_number",
                            "cameraVideoSizes", "front_video_size", "front_video_bitrate"}) {
      // Presence is compared before value: a key absent from the record must stay absent, not
      // appear with a default. The guard on the next check also matters, because the non-const
      // lookup in jsoncpp would insert a null member into saved, which is serialized again below.
      EXPECT_EQ(saved.isMember(key), stored.isMember(key)) << key;
      if (stored.isMember(key)) EXPECT_EQ(saved[key], stored[key]) << key;
    }
    EXPECT_EQ(saved["recording"], 2);
    // The same record saved again is still no change.
    camera.parameters = jsonToString(saved);
    // Reading back the form's own output must be stable, so that keys added by the first save do
    // not look like a user's change.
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
  // The record holds 1, so choosing 2 is a real change and must raise the reboot flag. The key is
  // text in the form but is saved as the number 2.
  f.ntscKey = "2";
  f.storageChoice = CameraSettingsForm::kLocalStorage;
  bool reboot = false;
  Json::Value body = f.body(camera, "aa:bb", &reboot);
  EXPECT_TRUE(reboot);
  EXPECT_EQ(body["cameraId"].asInt(), 11);
  EXPECT_EQ(body["name"], "Front door");
  EXPECT_EQ(body["hub_id"].asInt(), 3);
  EXPECT_EQ(body["mac_address"], "aa:bb");
  // The record has port 8080, yet the body carries 0, whereas the RTSP port passes through
  // unchanged.
  EXPECT_EQ(body["http_port"], 0);
  EXPECT_EQ(body["rtsp_port"], 554);
  EXPECT_EQ(body["type"], 1);
  Json::Value p = stringToJson(body["parameters"].asString());
  EXPECT_EQ(p["ntsc_pal"], 2);
  EXPECT_EQ(p["is_live"], 1);
  EXPECT_EQ(p["alarm_mode"], 3);
  // The flip row is saved under this key as a boolean, while is_live is saved as a number. The
  // distinction counts, because jsoncpp treats true and 1 as unequal.
  EXPECT_EQ(p["IsOvertrunCamera"], true);
  EXPECT_EQ(p["video_save_local"], 1);
  EXPECT_EQ(p["e2ee_storage"], false);
  EXPECT_EQ(p["video_level"], 2);
  EXPECT_EQ(p["cameraVideoSizes"][0], "1280:720");

  // A key outside PAL/NTSC never reaches the camera.
  f.ntscKey = "-1";
  // The flag is still true from the first save, so this also shows that body resets it.
  f.body(camera, "", &reboot);
  EXPECT_FALSE(reboot);
}

// The manual video rows edit the keys of the camera's kind; stored indexes
// outside their choices and size-list elements that are no text never
// reach the rows.
TEST(CameraSettingsForm, ManualVideoRowsReadTheKeysOfTheCameraKind) {
  using Keys = CameraSettingsForm::VideoKeys;
  // The presence of cameraVideoSizes selects kCamera, even when its value is not a list; otherwise
  // use_back_camera decides between kBack and kFront. In the mixed list only one size survives,
  // but resolution is 1, its position in the stored list, not 0, its place among the rows. For the
  // size "wide" the stored bitrate 3 reads as 0.
  struct Case {
    const char* parameters;
    Keys keys;
    size_t sizes;
    int resolution;
    const char* size;
    int bitrate, frameRate;
  } cases[] = {
      {R"({"cameraVideoSizes":["1280:720","640:360"],"video_quality":1,"video_size":"640:360","video_bitrate":4,)"
       R"("video_framerate":14})",
       Keys::kCamera, 2, 1, "640:360", 4, 14},
      {R"({"use_back_camera":1,"backVideoSizes":["1920:1080"],"back_video_index":0,"back_video_size":"1920:1080",)"
       R"("back_video_bitrate":2,"frontVideoSizes":["320:240"]})",
       Keys::kBack, 1, 0, "1920:1080", 2, 0},
      {R"({"frontVideoSizes":["640:480"],"front_video_size":"640:480","front_video_framerate":9})", Keys::kFront, 1,
       0, "640:480", 0, 9},
      {R"({"cameraVideoSizes":["1280:720"],"video_quality":5,"video_size":"1280:720","video_bitrate":9,)"
       R"("video_framerate":40})",
       Keys::kCamera, 1, 0, "1280:720", 6, 24},
      {R"({"cameraVideoSizes":[7,"1280:720",{"w":1}],"video_quality":2,"video_size":"1280:720","video_bitrate":-2})",
       Keys::kCamera, 1, 1, "1280:720", 0, 0},
      {R"({"cameraVideoSizes":"1280:720","video_size":"wide","video_bitrate":3,"video_framerate":-1})", Keys::kCamera,
       0, -1, "wide", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    CameraSettingsForm f = CameraSettingsForm::fromCamera(cameraWith(c.parameters));
    EXPECT_EQ(f.videoKeys, c.keys);
    EXPECT_EQ(f.videoSizes.size(), c.sizes);
    EXPECT_EQ(f.resolution, c.resolution);
    EXPECT_EQ(f.videoSize, c.size);
    EXPECT_EQ(f.bitrate, c.bitrate);
    EXPECT_EQ(f.frameRate, c.frameRate);
  }
}

TEST(CameraSettingsForm, AResolutionPickedStartsFromThatSizesDefaults) {
  struct Case {
    int index;
    int bitrate;
    const char* size;
  } cases[] = {{0, 1, "1280:720"}, {1, 3, "640:360"}, {2, 3, "320:x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CameraSettingsForm f = CameraSettingsForm::fromCamera(
        cameraWith(R"({"cameraVideoSizes":["1280:720","640:360","320:x"],"video_bitrate":5,"video_framerate":20})"));
    // Picking a size replaces the stored bitrate 5 and frame rate 20. The new bitrate depends on
    // the size: 1 for 1280:720, 3 for 640:360 and also 3 for 320:x, whose height is not a number.
    f.chooseResolution(c.index);
    EXPECT_EQ(f.resolution, c.index);
    EXPECT_EQ(f.videoSize, c.size);
    EXPECT_EQ(f.bitrate, c.bitrate);
    EXPECT_EQ(f.frameRate, 9);
  }
  CameraSettingsForm f = CameraSettingsForm::fromCamera(cameraWith(R"({"cameraVideoSizes":["1280:720"]})"));
  // An index past the list clears the selection instead of clamping to the last size, so callers
  // of chosenSize must handle null.
  f.chooseResolution(4);
  EXPECT_EQ(f.resolution, -1);
  EXPECT_EQ(f.chosenSize(), nullptr);
}

TEST(CameraSettingsForm, MonthlyUsageFollowsTheBitrate) {
  // The same bitrate index means different rates for different sizes. The figures fit a 30-day
  // month in units of 1024, rounded down: 512 * 1024 / 8 bytes times 2592000 seconds is about
  // 158.2 GB, giving 158. A size that cannot be read gives -1.
  struct Case {
    const char* size;
    int bitrate;
    int gigabytes;
  } cases[] = {
      {"1280:720", 2, 158},  // 512k
      {"640:360", 4, 158},   // 512k on the lowest ladder
      {"1920:1080", 6, 632},  // 2048k
      {"640:360", 9, 19},    // outside: the first choice, 64k
      {"640:360", -1, 19},
      {"wide", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " " + std::to_string(c.bitrate));
    EXPECT_EQ(CameraSettingsForm::monthlyGigabytes(c.size, c.bitrate), c.gigabytes);
  }
}

// Manual writes the four values of the camera's kind and leaves the level;
// Auto writes the level and leaves the four.
TEST(CameraSettingsForm, TheVideoColumnSavesOnlyTheChosenMode) {
  const char* stored =
      R"({"frontVideoSizes":["1280:720","640:360"],"front_video_index":0,"front_video_size":"1280:720",)"
      R"("front_video_bitrate":2,"front_video_framerate":14,"video_level":2,"video_bandwidth":0})";
  CameraInfo camera = cameraWith(stored);
  CameraSettingsForm f = CameraSettingsForm::fromCamera(camera);
  f.bandwidth = 1;
  // Must come before the frame rate edit, because choosing a size resets the frame rate to 9. It
  // also sets the bitrate to 3, which is the value expected in the save below.
  f.chooseResolution(1);
  f.frameRate = 4;
  Json::Value manual = savedParameters(f, camera);
  EXPECT_EQ(manual["video_bandwidth"], 1);
  EXPECT_EQ(manual["front_video_size"], "640:360");
  EXPECT_EQ(manual["front_video_index"], 1);
  EXPECT_EQ(manual["front_video_bitrate"], 3);
  EXPECT_EQ(manual["front_video_framerate"], 4);
  EXPECT_EQ(manual["video_level"], 2);
  EXPECT_FALSE(manual.isMember("back_video_size"));
  EXPECT_FALSE(manual.isMember("video_size"));

  // The form still holds 640:360 and frame rate 4 from the manual edit, but camera is unchanged,
  // so the automatic save must show the record's 1280:720, 2 and 14.
  f.bandwidth = 0;
  f.level = 1;
  Json::Value automatic = savedParameters(f, camera);
  EXPECT_EQ(automatic["video_bandwidth"], 0);
  EXPECT_EQ(automatic["video_level"], 1);
  EXPECT_EQ(automatic["front_video_size"], "1280:720");
  EXPECT_EQ(automatic["front_video_bitrate"], 2);
  EXPECT_EQ(automatic["front_video_framerate"], 14);

  // Manual on a camera that lists no sizes: its stored size stays.
  CameraInfo bare = cameraWith(R"({"front_video_size":"weird","front_video_index":3,"front_video_bitrate":5})");
  CameraSettingsForm g = CameraSettingsForm::fromCamera(bare);
  // With no size list there is no resolution to pick, so switching to manual must leave the stored
  // index 3 and bitrate 5 as they are.
  g.bandwidth = 1;
  Json::Value kept = savedParameters(g, bare);
  EXPECT_EQ(kept["front_video_size"], "weird");
  EXPECT_EQ(kept["front_video_index"], 3);
  EXPECT_EQ(kept["front_video_bitrate"], 5);
}
