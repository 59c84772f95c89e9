#include "gateway/EventLog.h"

#include <ctime>

#include "gateway/PeerJson.h"

namespace gatewaypeer {

Json::Value EventLog::dated(const Json::Value& event) {
  std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  day.tm_mday -= number(event, "daysAgo");
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;
  std::time_t midnight = std::mktime(&day);
  std::tm normal{};
  localtime_r(&midnight, &normal);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &normal);
  Json::Value v = event;
  v.removeMember("daysAgo");
  v.removeMember("secondOfDay");
  v["date"] = date;
  v["unixTimeStamp"] = static_cast<Json::Int64>(midnight + number(event, "secondOfDay"));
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

}  // namespace gatewaypeer
