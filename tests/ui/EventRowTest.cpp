/*
 * Checks how event pages are requested and recognised, and how one event's JSON becomes a list
 * row. EventPage builds the request body and decides whether a reply belongs to the asked day;
 * EventRow::fromEvent then reads the fields under account or camera rules. The tests are tables of
 * small JSON texts, many of them malformed, because a bad field has to give a default value and
 * not an exception. Times in a row are seconds, while recording expiries are milliseconds.
 */
#include "ui/events/EventRow.h"

#include <gtest/gtest.h>

#include "core/base/JsonText.h"
#include "ui/events/EventPage.h"

using Rules = EventRow::Rules;

// A camera id of 0 leaves out cameraId, and an after of 0 leaves out both compare and eventId. Any
// other after is sent, even -2, so 0 alone means the first page.
TEST(EventPage, BodiesCarryExactlyTheirKeys) {
  struct Case {
    int cameraId;
    int32_t after;
    const char* json;
  } cases[] = {
      {0, 0, R"({"date":"2024-01-05","dir":false,"limit":60})"},
      {11, 0, R"({"cameraId":11,"date":"2024-01-05","dir":false,"limit":60})"},
      {11, 4711, R"({"cameraId":11,"compare":true,"date":"2024-01-05","dir":false,"eventId":4711,"limit":60})"},
      {0, -2, R"({"compare":true,"date":"2024-01-05","dir":false,"eventId":-2,"limit":60})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The whole text is compared, so an extra key fails too. The writer sorts keys by name and
    // ends with a line feed, which the expected text must have as well.
    EXPECT_EQ(jsonToString(EventPage::body("2024-01-05", c.cameraId, c.after)), std::string(c.json) + "\n");
  }
}

TEST(EventPage, ADevicesPageNamesTheDeviceInsteadOfACamera) {
  EXPECT_EQ(jsonToString(EventPage::deviceBody("2024-01-05", 105, 0)),
            "{\"date\":\"2024-01-05\",\"dir\":false,\"limit\":60,\"zwaveDeviceId\":105}\n");
  EXPECT_EQ(jsonToString(EventPage::deviceBody("2024-01-05", 105, 4711)),
            "{\"compare\":true,\"date\":\"2024-01-05\",\"dir\":false,\"eventId\":4711,\"limit\":60,"
            "\"zwaveDeviceId\":105}\n");
}

// A reply is taken when its date equals the asked day and eventList is an array. The bare "[]"
// matters because looking up a key in a JSON array is an error in JsonCpp, so the type must be
// checked first. The null third argument asks for the verdict without the events.
TEST(EventPage, OnlyAnEventListForTheAskedDayIsThePages) {
  struct Case {
    const char* reply;
    bool taken;
  } cases[] = {
      {R"({"date":"2024-01-05","eventList":[]})", true},
      {R"({"date":"2024-01-04","eventList":[]})", false},
      {R"({"tag":"motion","eventList":[]})", false},
      {R"({"date":"2024-01-05","eventList":{}})", false},
      {R"({"date":"2024-01-05"})", false},
      {"[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(EventPage::eventsOf(stringToJson(c.reply), "2024-01-05", nullptr), c.taken);
  }
}

// The two rule sets differ in two ways: camera rules give the unknown icon for zwave events, and
// they do not find "arm stay" behind the word "System". Names overlap, so the order of matching
// counts: "disarm" contains "arm", and "unlocked" contains "locked". An alarm whose name is no
// arming text falls back to the video icon.
TEST(EventRow, IconsFollowTheKindAndTheListsRules) {
  struct Case {
    const char* type;
    const char* name;
    const char* account;
    const char* camera;
  } cases[] = {
      {"arm", "System arm stay", "events-arm-stay-icon.png", "events-zwave-unknow-icon.png"},
      {"arm", "arm stay by Ada", "events-arm-stay-icon.png", "events-arm-stay-icon.png"},
      {"arm", "arm away", "events-arm-away-icon.png", "events-arm-away-icon.png"},
      {"alarm", "disarm by Ada", "events-arm-disarm-icon.png", "events-arm-disarm-icon.png"},
      {"alarm", "Front door", "events-alarm-video-icon.png", "events-alarm-video-icon.png"},
      {"arm", "something else", "events-zwave-unknow-icon.png", "events-zwave-unknow-icon.png"},
      {"motion", "Porch", "events-motion-icon.png", "events-motion-icon.png"},
      {"sound", "Porch", "events-sound-icon.png", "events-sound-icon.png"},
      {"camera online", "Porch", "events-alarm-video-icon.png", "events-alarm-video-icon.png"},
      {"camera offline", "Porch", "events-alarm-video-icon.png", "events-alarm-video-icon.png"},
      {"zwave", "Door unlocked", "events-zwave-unlock-icon.png", "events-zwave-unknow-icon.png"},
      {"zwave", "Door locked", "events-zwave-lock-icon.png", "events-zwave-unknow-icon.png"},
      {"zwave", "Sensor tamper", "events-zwave-unknow-icon.png", "events-zwave-unknow-icon.png"},
      {"zwave", "Lamp is on", "events-zwave-on-icon.png", "events-zwave-unknow-icon.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.name);
    EXPECT_EQ(EventRow::iconFor(c.type, c.name, Rules::kAccount), c.account);
    EXPECT_EQ(EventRow::iconFor(c.type, c.name, Rules::kCamera), c.camera);
  }
}

// Whatever "extra" holds, reading it never throws; a recording is one its
// text names ("files" or "MobileCameraRecording" anywhere in it).
TEST(EventRow, RecordingsAndExpiryComeFromExtraOfAnyShape) {
  // The expiry comes from the first file's expired_time or from the top level of extra, and extra
  // may be an object or a text holding JSON. Anything unusable gives 0; a negative value must not
  // reach the unsigned field, where -5 would turn into a huge time. An arming event has no
  // recording even when its extra names files.
  struct Case {
    const char* what;
    const char* event;
    bool recording;
    uint64_t expires;
  } cases[] = {
      {"text with files", R"({"type":"motion","extra":"{\"files\":[{\"expired_time\":1700000000000}]}"})", true,
       1700000000000},
      {"top-level expiry", R"({"type":"motion","extra":"{\"MobileCameraRecording\":1,\"expired_time\":42000}"})", true,
       42000},
      {"object", R"({"type":"motion","extra":{"files":[{"expired_time":5000}]}})", true, 5000},
      {"number", R"({"type":"motion","extra":7})", false, 0},
      {"files an object", R"({"type":"motion","extra":"{\"files\":{}}"})", true, 0},
      {"files empty", R"({"type":"motion","extra":"{\"files\":[]}"})", true, 0},
      {"file not an object", R"({"type":"motion","extra":"{\"files\":[3]}"})", true, 0},
      {"negative expiry", R"({"type":"motion","extra":"{\"files\":[{\"expired_time\":-5}]}"})", true, 0},
      {"text expiry", R"({"type":"motion","extra":"{\"files\":[{\"expired_time\":\"x\"}]}"})", true, 0},
      {"unparsable, naming files", R"({"type":"motion","extra":"{files"})", true, 0},
      {"the bare mark", R"({"type":"sound","extra":"MobileCameraRecording"})", true, 0},
      {"the mark inside other text", R"({"type":"motion","extra":"clip:MobileCameraRecording:7"})", true, 0},
      {"other text", R"({"type":"motion","extra":"{\"snapshot\":1}"})", false, 0},
      {"empty", R"({"type":"motion","extra":""})", false, 0},
      {"case differs", R"({"type":"motion","extra":"Files"})", false, 0},
      {"missing", R"({"type":"motion"})", false, 0},
      {"an arming event", R"({"type":"arm","extra":"{\"files\":[]}"})", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json::Value event = stringToJson(c.event);
    EventRow camera = EventRow::fromEvent(event, Rules::kCamera);
    EXPECT_EQ(camera.hasRecording, c.recording);
    EXPECT_EQ(camera.expiredTime, c.expires);
    // Account rules find the same recordings but leave the expiry at 0.
    EventRow account = EventRow::fromEvent(event, Rules::kAccount);
    EXPECT_EQ(account.hasRecording, c.recording);
    EXPECT_EQ(account.expiredTime, 0u);
  }
}

TEST(EventRow, FieldsAreReadWithoutThrowing) {
  EventRow row = EventRow::fromEvent(
      stringToJson(R"({"id":4294967295,"object_id":11,"name":"Porch","type":"motion","unixTimeStamp":1704489300})"),
      Rules::kAccount);
  // 4294967295 does not fit a signed 32-bit id; its low 32 bits are all set, which reads as -1.
  // JsonCpp's asInt would throw on it.
  EXPECT_EQ(row.id, -1);
  EXPECT_EQ(row.objectId, 11);
  EXPECT_EQ(row.label, " Porch");
  EXPECT_EQ(row.time, 1704489300);
  EventRow odd = EventRow::fromEvent(stringToJson(R"({"id":"x","object_id":[],"name":3,"unixTimeStamp":"y"})"),
                                     Rules::kCamera);
  EXPECT_EQ(odd.id, 0);
  EXPECT_EQ(odd.time, 0);
  // The label starts with a space, and a name that is not text adds nothing to it.
  EXPECT_EQ(odd.label, " ");
}

// Some servers send the time as text, some in milliseconds; the row and the
// recording's start are in seconds either way.
TEST(EventRow, TimeIsSecondsWhateverItsForm) {
  // 1704489300123 is taken as milliseconds and cut to 1704489300, while the ten-digit 9999999999
  // stays as seconds. Text must be a number throughout: "17x" gives 0, not 17.
  struct Case {
    const char* stamp;
    int64_t seconds;
  } cases[] = {
      {"1704489300", 1704489300},       {"\"1704489300\"", 1704489300},   {"1704489300123", 1704489300},
      {"\"1704489300123\"", 1704489300}, {"\"17x\"", 0},                  {"\"\"", 0},
      {"9999999999", 9999999999},       {"[]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    // The stamp is pasted in unquoted, so the table itself chooses between a JSON number and a
    // JSON string.
    EventRow row = EventRow::fromEvent(stringToJson(std::string(R"({"type":"x","unixTimeStamp":)") + c.stamp + "}"),
                                       Rules::kAccount);
    EXPECT_EQ(row.time, c.seconds);
  }
}

TEST(EventRow, TimeToLiveText) {
  // A fixed now keeps the result independent of the clock.
  const int64_t now = 1700000000;
  // 86400 + 3600 + 61 seconds are 1 day, 1 hour, 1 minute and 1 second; the odd second is dropped.
  // Hours and minutes have two digits, the hours are left out for 59 and 600 seconds, and 0 or
  // less gives no text at all.
  struct Case {
    int64_t ahead;
    const char* text;
  } cases[] = {
      {86400 + 3600 + 61, " TTL:1 day 01 hr 01 min"},
      {2 * 86400 + 12 * 3600, " TTL:2 days 12 hrs 00 min"},
      {59, " TTL:00 min"},
      {600, " TTL:10 mins"},
      {0, ""},
      {-30, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ahead);
    EXPECT_EQ(EventRow::ttlText(static_cast<uint64_t>((now + c.ahead) * 1000), now), c.text);
  }
}
