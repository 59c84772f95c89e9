/*
 * Builds the request for one page of a day's events and accepts a reply only if it names the same
 * day; the two public builders differ just in the filter key they pass to dayBody.
 */
#include "ui/events/EventPage.h"

#include "core/base/JsonFields.h"

Json::Value EventPage::body(const std::string& date, int cameraId, int32_t afterId) {
  return dayBody(date, "cameraId", cameraId, afterId);
}

Json::Value EventPage::deviceBody(const std::string& date, int zwaveDeviceId, int32_t afterId) {
  return dayBody(date, "zwaveDeviceId", zwaveDeviceId, afterId);
}

Json::Value EventPage::dayBody(const std::string& date, const char* filterKey, int filterId, int32_t afterId) {
  Json::Value b(Json::objectValue);
  b["date"] = date;
  if (filterId > 0) b[filterKey] = static_cast<Json::UInt>(filterId);
  b["dir"] = false;
  b["limit"] = kLimit;
  // Only 0 means the first page: EventRow sign-extends ids from 32 bits, so a negative id is valid
  // here.
  if (afterId != 0) {
    b["eventId"] = afterId;
    b["compare"] = true;
  }
  return b;
}

bool EventPage::eventsOf(const Json::Value& reply, const std::string& date, Json::Value* events) {
  const Json::Value& list = jsonfields::member(reply, "eventList");
  if (!list.isArray() || jsonfields::getText(reply, "date") != date || date.empty()) return false;
  if (events) *events = list;
  return true;
}
