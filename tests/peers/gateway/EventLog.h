// The server's event log as the stand-in serves it (request 66, day form):
// fixture events dated relative to today, and the day page after a given
// event. Stateless; any thread.
#pragma once

#include <json/value.h>

namespace gatewaypeer {

struct EventLog {
  static constexpr int kPage = 60;

  // The event with its day fixed: "daysAgo" and "secondOfDay" (local time)
  // become "date" (YYYY-MM-DD) and "unixTimeStamp", so a person who runs
  // the program sees today's and yesterday's events whenever that is.
  static Json::Value dated(const Json::Value& event);
  // A day-form body the server takes: an object with a non-empty "date".
  static bool isDayRequest(const Json::Value& body);
  // The reply to a day-form body: {"date", "eventList"} with the day's
  // events after "eventId" (when "compare" is true), 60 at most.
  static Json::Value dayPage(const Json::Value& events, const Json::Value& body);
};

}  // namespace gatewaypeer
