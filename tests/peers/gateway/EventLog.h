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

  // The fixture's newest recordings (minutes old) lie within this before
  // the stand-in's start, and no event recording lasts as long.
  static constexpr int64_t kRecentSpan = 600;

  // The fixture's present (epoch s): when the process first asked for it.
  // Every fixture time of the process is dated from it, so a reply and a
  // test's look-up name the same times.
  static int64_t present();
  // The epoch second of a fixture time: "daysAgo" days before today at
  // "secondOfDay" (local time). Today's times are laid into the part of
  // the day that had passed, in the same order and proportion: they lie in
  // the past at any hour (an event the server logged has happened). That
  // part ends kRecentSpan before the present, so today's events and their
  // recordings stay clear of the newest recordings: one camera records one
  // clip at a time, and two clips that held the same second would leave to
  // the hour which of them a time plays. In the first minutes of a day, too
  // few for that, it runs to the present and the newest recordings lie
  // before midnight instead (newestBase). Earlier days keep their times.
  static int64_t fixtureTime(int daysAgo, int secondOfDay);
  static int64_t fixtureTimeAt(int64_t present, int daysAgo, int secondOfDay);
  // Where recordings dated "so many seconds ago" count back from, for a
  // stand-in started at `started` (not before `present`).
  static int64_t newestBase(int64_t present, int64_t started);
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
