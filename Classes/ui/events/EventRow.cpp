/*
 * Turns one event object from the server into a list row. fromEvent reads the fields through
 * helpers that answer 0 or empty text for a missing or wrongly typed value, then picks the icon
 * from type and name. Events other than arm and alarm are also searched for a recording, and under
 * the camera rules for its expiry. isExpired and ttlText compare that expiry, in milliseconds,
 * with a clock the caller passes in seconds.
 */
#include "ui/events/EventRow.h"

#include <charconv>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "ui/dates/SGTime.h"

namespace {

bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
bool beginsWith(const std::string& text, const char* part) { return text.rfind(part, 0) == 0; }

// The type is tested before each conversion because jsoncpp throws on a value it can't convert.
// Text reads as 0 here, which is why secondsOf parses text itself.
int64_t int64Of(const Json::Value& event, const char* key) {
  const Json::Value& v = jsonfields::member(event, key);
  if (v.isInt64()) return v.asInt64();
  if (v.isUInt64()) return static_cast<int64_t>(v.asUInt64());
  return 0;
}

// The server sends the event time as a number or as decimal text, in
// seconds or (past year 2286 in seconds, so unambiguous) milliseconds; the
// row keeps seconds.
int64_t secondsOf(const Json::Value& event) {
  constexpr int64_t kMillisThreshold = 10000000000LL;  // 1e10
  const Json::Value& v = jsonfields::member(event, "unixTimeStamp");
  int64_t t = int64Of(event, "unixTimeStamp");
  if (v.isString()) {
    const std::string text = v.asString();
    int64_t parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must be a number: "1700000000" is taken, while "1700000000x" leaves t at 0.
    if (error == std::errc() && end == text.data() + text.size()) t = parsed;
  }
  // For example 1700000000000 becomes 1700000000, while 1700000000 is below the threshold and
  // stays as it is.
  return t > kMillisThreshold ? t / 1000 : t;
}

uint64_t millisOf(const Json::Value& v) {
  if (!v.isObject()) return 0;
  const Json::Value& t = v["expired_time"];
  if (t.isUInt64()) return t.asUInt64();
  return 0;  // negative, text or missing: no known expiry
}

// "extra" is a JSON document; older events carry it as text, some as the
// object itself.
Json::Value extraOf(const Json::Value& event) {
  const Json::Value& extra = jsonfields::member(event, "extra");
  if (extra.isObject()) return extra;
  if (extra.isString() && !extra.asString().empty()) {
    Json::Value parsed = stringToJson(extra.asString());
    if (parsed.isObject()) return parsed;
  }
  return Json::Value();
}

// The servers mark a recording by naming it anywhere in "extra": a plain
// substring test on its text, so "MobileCameraRecording" alone counts.
bool recordingIn(const Json::Value& event) {
  const Json::Value& extra = jsonfields::member(event, "extra");
  std::string text = extra.isString() ? extra.asString() : extra.isObject() ? jsonToString(extra) : "";
  return holds(text, "files") || holds(text, "MobileCameraRecording");
}

// The expiry comes from the first entry of "files", or from extra itself when it has no such
// member. A "files" that is empty or no array gives 0 without falling back to extra.
uint64_t expiryIn(const Json::Value& extra) {
  if (!extra.isObject()) return 0;
  if (!extra.isMember("files")) return millisOf(extra);
  const Json::Value& files = extra["files"];
  if (!files.isArray() || files.empty()) return 0;
  return millisOf(files[0u]);
}

// Zero takes the singular, as in "00 hr ".
const char* unitOf(int64_t value, const char* many, const char* one) { return value > 1 ? many : one; }

}  // namespace

std::string EventRow::iconFor(const std::string& type, const std::string& name, Rules rules) {
  auto phrase = [&](const char* part) { return rules == Rules::kAccount ? holds(name, part) : beginsWith(name, part); };
  if (type == "arm" || type == "alarm") {
    if (phrase("arm stay")) return "events-arm-stay-icon.png";
    if (phrase("arm away")) return "events-arm-away-icon.png";
    if (phrase("disarm")) return "events-arm-disarm-icon.png";
    if (type == "alarm") return "events-alarm-video-icon.png";
    return kUnknownIcon;
  }
  if (type == "motion") return "events-motion-icon.png";
  if (type == "sound") return "events-sound-icon.png";
  if (type == "camera offline" || type == "camera online") return "events-alarm-video-icon.png";
  if (rules == Rules::kCamera) return kUnknownIcon;
  // The first match wins, so "unlocked" must stand before "locked", which it contains; swapped,
  // every unlock event would get the lock icon.
  static const std::pair<const char*, const char*> kZWave[] = {
      {"open", "events-zwave-open-icon.png"},           {"closed", "events-zwave-close-icon.png"},
      {"motion detected", "events-zwave-motion-icon.png"}, {"motion restore", "events-zwave-stop-icon.png"},
      {"unlocked", "events-zwave-unlock-icon.png"},     {"locked", "events-zwave-lock-icon.png"},
      {"is on", "events-zwave-on-icon.png"},            {"is off", "events-zwave-off-icon.png"},
  };
  for (const auto& [part, icon] : kZWave)
    if (holds(name, part)) return icon;
  return kUnknownIcon;
}

EventRow EventRow::fromEvent(const Json::Value& event, Rules rules) {
  EventRow row;
  row.objectId = jsonfields::getInt(event, "object_id");
  // Keeps the low 32 bits and reads them as signed, so 3000000000 becomes -1294967296. The id then
  // fits the int32_t that the page request continues from.
  row.id = static_cast<int32_t>(static_cast<uint32_t>(int64Of(event, "id")));
  row.time = secondsOf(event);
  std::string name = jsonfields::getText(event, "name");
  std::string type = jsonfields::getText(event, "type");
  row.label = " " + name;
  row.iconFile = iconFor(type, name, rules);
  // Arming and alarm rows stop here, so they keep hasRecording false and expiredTime 0 even if
  // "extra" names a recording.
  if (type == "arm" || type == "alarm") return row;
  row.hasRecording = recordingIn(event);
  if (rules == Rules::kCamera) row.expiredTime = expiryIn(extraOf(event));
  return row;
}

// Compares whole seconds, and the second of expiry itself already counts as expired. An unknown
// expiry of 0 therefore reads as expired on any present-day clock.
bool EventRow::isExpired(int64_t nowSeconds) const {
  return static_cast<int64_t>(expiredTime / 1000) - nowSeconds <= 0;
}

// With 90060 seconds left, minutes is 1501, hours 25 and days 1, all totals; taking off 24 hours
// and then 1500 minutes leaves 1 hour and 1 minute.
std::string EventRow::ttlText(uint64_t expiredMs, int64_t nowSeconds) {
  int64_t d = static_cast<int64_t>(expiredMs / 1000) - nowSeconds;
  if (d <= 0) return "";
  int64_t minutes = d / 60, hours = minutes / 60, days = hours / 24;
  std::string text = " TTL:";
  if (days > 0) text += std::to_string(days) + unitOf(days, " days ", " day ");
  // Tests the total hours, so exactly two days still shows its zero hours: " TTL:2 days 00 hr 00
  // min".
  if (hours > 0) {
    int64_t h = hours - 24 * days;
    text += SGTime::toTwoDigits(static_cast<uint16_t>(h)) + unitOf(h, " hrs ", " hr ");
  }
  int64_t m = minutes - 60 * hours;
  return text + SGTime::toTwoDigits(static_cast<uint16_t>(m)) + unitOf(m, " mins", " min");
}
