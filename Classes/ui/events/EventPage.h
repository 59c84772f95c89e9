// The day page of an event list: the request for the next events of one
// local day and the sorting of the replies. A reply is this page's only
// when it answers that day with an event list. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

struct EventPage {
  static constexpr int kLimit = 60;

  // {"date", "dir": false, "limit": 60}, with "cameraId" for a camera's list
  // (cameraId > 0) and "eventId" + "compare" when continuing after an event.
  static Json::Value body(const std::string& date, int cameraId, int32_t afterId);
  // The same page of one Z-Wave device's events: "zwaveDeviceId" in place
  // of "cameraId".
  static Json::Value deviceBody(const std::string& date, int zwaveDeviceId, int32_t afterId);

  // The events of a reply for `date` (an array), or false.
  static bool eventsOf(const Json::Value& reply, const std::string& date, Json::Value* events);

 private:
  static Json::Value dayBody(const std::string& date, const char* filterKey, int filterId, int32_t afterId);
};
