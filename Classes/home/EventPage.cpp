/*
 * Builds the request for one page of a day's events and checks that a reply belongs to that day
 * before handing out its list.
 */
#include "home/EventPage.h"

#include "core/base/JsonFields.h"

Json::Value EventPage::body(const std::string& date, int cameraId, int32_t afterId) {
  Json::Value b(Json::objectValue);
  b["date"] = date;
  if (cameraId > 0) b["cameraId"] = static_cast<Json::UInt>(cameraId);
  b["dir"] = false;
  b["limit"] = kLimit;
  // With afterId 0 both fields are left out; 57 sends "eventId" 57 and "compare" true.
  if (afterId != 0) {
    b["eventId"] = afterId;
    b["compare"] = true;
  }
  return b;
}

bool EventPage::eventsOf(const Json::Value& reply, const std::string& date, Json::Value* events) {
  const Json::Value& list = jsonfields::member(reply, "eventList");
  // Refuses a reply for another day, such as one that comes after the user has moved on. The empty
  // test keeps a reply without "date" from matching an empty date.
  if (!list.isArray() || jsonfields::getText(reply, "date") != date || date.empty()) return false;
  if (events) *events = list;
  return true;
}
