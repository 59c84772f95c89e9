// One event of the account as an event list shows it: its id for paging,
// the label, the icon of its kind, its time, whether it has a recorded clip
// and when that clip leaves cloud storage. Built from an event object of
// the server's event list; never throws, whatever the object holds. Value
// type; any thread.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

struct EventRow {
  // The account list finds the arming phrases anywhere in the name; a
  // camera's list only at its start, and skips the Z-Wave rules.
  enum class Rules { kAccount, kCamera };

  static constexpr const char* kUnknownIcon = "events-zwave-unknow-icon.png";

  int64_t id = 0;  // the server's id, low 32 bits sign-extended
  std::string label;
  std::string iconFile;
  int64_t time = 0;  // epoch seconds
  bool hasRecording = false;
  int objectId = 0;
  uint64_t expiredTime = 0;  // epoch ms; camera list only

  static EventRow fromEvent(const Json::Value& event, Rules rules);
  static std::string iconFor(const std::string& type, const std::string& name, Rules rules);

  // " TTL:1 day 01 hr 01 min"; "" once the clip has expired.
  static std::string ttlText(uint64_t expiredMs, int64_t nowSeconds);
  bool isExpired(int64_t nowSeconds) const;
};
