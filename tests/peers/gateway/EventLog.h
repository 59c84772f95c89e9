// The server's event log as the stand-in serves it (request 66): fixture
// events dated relative to today, the day page after a given event, and a
// camera's events of some types within a time range. Stateless; any thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <ctime>

namespace gatewaypeer {

struct EventLog {
  static constexpr int kPage = 60;

  // The epoch second of a fixture time: "daysAgo" days before today at
  // "secondOfDay" (local time). Today's times are laid into the part of
  // the day that had passed when the process first dated one, in the same
  // order and proportion: they lie in the past at any hour (an event the
  // server logged has happened), and a recording stays where its event is.
  // Earlier days keep their times.
  static int64_t fixtureTime(int daysAgo, int secondOfDay);
  // The event with its day fixed: "daysAgo" and "secondOfDay" become "date"
  // (YYYY-MM-DD) and "unixTimeStamp", so a person who runs the program sees
  // today's and yesterday's events whenever that is. An event that names
  // its "unixTimeStamp" keeps it.
  static Json::Value dated(const Json::Value& event);
  // A day-form body the server takes: an object with a non-empty "date".
  static bool isDayRequest(const Json::Value& body);
  // The reply to a day-form body: {"date", "eventList"} with the day's
  // events after "eventId" (when "compare" is true), 60 at most.
  static Json::Value dayPage(const Json::Value& events, const Json::Value& body);
  // A range-form body the server takes: "cameraId", "from" <= "to" (epoch
  // s), "type" a non-empty list of texts, "dir" true/false, an optional
  // "Limit" of 1..1200.
  static bool isRangeRequest(const Json::Value& body);
  // The reply to a range-form body: the camera's events of those types
  // within [from, to], oldest first when "dir" is true, echoing "cameraId",
  // "tag", "from" and "to".
  static Json::Value rangePage(const Json::Value& events, const Json::Value& body);
};

}  // namespace gatewaypeer
