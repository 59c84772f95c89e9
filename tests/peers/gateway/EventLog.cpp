/*
 * Serves stored fixture events with times worked out from one moment, the first call of present()
 * in the process. Each event goes through dated(), which turns a day offset and a second of the
 * day into an epoch second and a local date, or uses the time the event carries. dayPage then
 * selects by date, and rangePage by camera, type and time. A body should have passed isDayRequest
 * or isRangeRequest first, since the page methods rely on those fields' types.
 */
#include "gateway/EventLog.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "gateway/PeerJson.h"

namespace gatewaypeer {

namespace {

std::time_t midnightOf(std::time_t t, int daysAgo) {
  std::tm day{};
  localtime_r(&t, &day);
  // mktime carries a day below 1 into the month before, so 1 March less one day becomes the last
  // of February. The -1 for tm_isdst makes it work out summer time for that day afresh.
  day.tm_mday -= daysAgo;
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  return std::mktime(&day);
}

// Twice the span of the newest recordings: a day younger than this keeps
// its events up to the present, so they stay spread apart (in proportion
// over a span of at least kRecentSpan otherwise).
constexpr int64_t kYoungDay = 2 * EventLog::kRecentSpan;

}  // namespace

int64_t EventLog::present() {
  static const int64_t at = static_cast<int64_t>(std::time(nullptr));
  return at;
}

int64_t EventLog::fixtureTime(int daysAgo, int secondOfDay) { return fixtureTimeAt(present(), daysAgo, secondOfDay); }

int64_t EventLog::fixtureTimeAt(int64_t present, int daysAgo, int secondOfDay) {
  const int64_t midnight = static_cast<int64_t>(midnightOf(static_cast<std::time_t>(present), daysAgo));
  if (daysAgo > 0) return midnight + secondOfDay;
  const int64_t passed = present - midnight;
  const int64_t span = passed < kYoungDay ? passed : passed - kRecentSpan;
  // Two hours' worked case, for noon (43200): at 01:00, 3600 s have passed, the span is 3000 and
  // noon lands 1500 s after midnight; at 00:10 the span is the full 600 and it lands at 300. The
  // product can exceed 32 bits, hence the cast.
  return midnight + static_cast<int64_t>(secondOfDay) * span / 86'400;
}

int64_t EventLog::newestBase(int64_t present, int64_t started) {
  const int64_t midnight = static_cast<int64_t>(midnightOf(static_cast<std::time_t>(present), 0));
  return present - midnight < kYoungDay ? std::min(started, midnight) : started;
}

Json::Value EventLog::dated(const Json::Value& event) {
  const std::time_t at =
      event.isMember("unixTimeStamp")
          ? static_cast<std::time_t>(event["unixTimeStamp"].asInt64())
          : static_cast<std::time_t>(fixtureTime(number(event, "daysAgo"), number(event, "secondOfDay")));
  std::tm local{};
  localtime_r(&at, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  Json::Value v = event;
  v.removeMember("daysAgo");
  v.removeMember("secondOfDay");
  v["date"] = date;
  v["unixTimeStamp"] = static_cast<Json::Int64>(at);
  return v;
}

bool EventLog::isDayRequest(const Json::Value& body) {
  return body.isObject() && body["date"].isString() && !body["date"].asString().empty();
}

Json::Value EventLog::dayPage(const Json::Value& events, const Json::Value& body) {
  std::string date = body["date"].asString();
  bool after = body["compare"].isBool() && body["compare"].asBool() && body["eventId"].isIntegral();
  int afterId = after ? body["eventId"].asInt() : 0;
  Json::Value v;
  v["date"] = date;
  v["eventList"] = Json::Value(Json::arrayValue);
  // With "compare" set, the day's events up to and including eventId are skipped in stored order.
  // An id that is not among that day's events leaves the list empty.
  bool passed = !after;
  for (const Json::Value& stored : events) {
    Json::Value event = dated(stored);
    if (text(event, "date") != date) continue;
    if (!passed) {
      passed = number(event, "id") == afterId;
      continue;
    }
    if (v["eventList"].size() >= static_cast<Json::ArrayIndex>(kPage)) break;
    event.removeMember("date");
    v["eventList"].append(event);
  }
  return v;
}

bool EventLog::isRangeRequest(const Json::Value& body) {
  if (!body.isObject() || !body["cameraId"].isInt() || !body["from"].isIntegral() || !body["to"].isIntegral() ||
      !body["dir"].isBool() || !body["type"].isArray() || body["type"].empty())
    return false;
  for (const Json::Value& t : body["type"])
    if (!t.isString()) return false;
  if (body.isMember("Limit") && (!body["Limit"].isInt() || body["Limit"].asInt() < 1 || body["Limit"].asInt() > 1200))
    return false;
  return body["from"].asInt64() <= body["to"].asInt64();
}

Json::Value EventLog::rangePage(const Json::Value& events, const Json::Value& body) {
  const int64_t from = body["from"].asInt64(), to = body["to"].asInt64();
  std::vector<Json::Value> found;
  for (const Json::Value& stored : events) {
    if (number(stored, "object_id") != body["cameraId"].asInt()) continue;
    bool wanted = false;
    for (const Json::Value& t : body["type"]) wanted = wanted || t.asString() == text(stored, "type");
    if (!wanted) continue;
    Json::Value event = dated(stored);
    const int64_t at = event["unixTimeStamp"].asInt64();
    if (at < from || at > to) continue;
    event.removeMember("date");
    found.push_back(event);
  }
  const bool forward = body["dir"].asBool();
  std::sort(found.begin(), found.end(), [forward](const Json::Value& a, const Json::Value& b) {
    return forward ? a["unixTimeStamp"].asInt64() < b["unixTimeStamp"].asInt64()
                   : a["unixTimeStamp"].asInt64() > b["unixTimeStamp"].asInt64();
  });
  // The cut follows the sort, so "dir" decides which end is kept: of times 10, 20 and 30 with a
  // Limit of 2, true gives 10, 20 and false gives 30, 20.
  const size_t limit = body.isMember("Limit") ? body["Limit"].asUInt() : found.size();
  Json::Value v;
  v["status"] = 1;
  v["cameraId"] = body["cameraId"];
  v["tag"] = body["tag"];
  v["from"] = body["from"];
  v["to"] = body["to"];
  if (body.isMember("Limit")) v["Limit"] = body["Limit"];
  v["eventList"] = Json::Value(Json::arrayValue);
  for (size_t i = 0; i < found.size() && i < limit; ++i) v["eventList"].append(found[i]);
  return v;
}

}  // namespace gatewaypeer
