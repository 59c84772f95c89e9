// The start-up and report cases the door sensors' panel and home button
// share: the same node reads the same way in both.
#pragma once

#include <string>
#include <vector>

#include "zwave/ZWaveFixture.h"

namespace zwavetest {

struct ContactStart {
  const char* name;
  std::vector<Entry> entries;
  bool open;
  std::vector<int> reads;  // class * 100 + index, in order
};

inline std::vector<ContactStart> contactStarts() {
  return {
      {"alarm 22 wins over the sensor", {{1, 0x71, 9, 22}, {1, 0x30, 0, false}}, true, {0x71 * 100 + 9}},
      {"alarm 23", {{1, 0x71, 9, 23}}, false, {0x71 * 100 + 9}},
      {"alarm class without 9 nor 48", {{1, 0x71, 0, 0}, {1, 0x20, 0, 255}}, false, {}},
      {"alarm class and binary sensor", {{1, 0x71, 0, 0}, {1, 0x30, 0, true}}, true, {0x30 * 100}},
      {"binary sensor", {{1, 0x30, 0, true}}, true, {0x30 * 100}},
      {"basic 255", {{1, 0x20, 0, 255}}, true, {0x20 * 100}},
      {"basic 7", {{1, 0x20, 0, 7}}, false, {0x20 * 100}},
      {"nothing readable", {{1, 0x80, 0, 50}}, false, {}},
  };
}

// Alarm reports (index, value) in order and whether the sensor shows open after each.
struct ReportStep {
  int classId, index, value;
  bool open;
};
inline std::vector<ReportStep> contactReports() {
  return {
      {0x71, 9, 22, false},  // no type and level before it
      {0x71, 0, 0, false},   {0x71, 1, 0, false}, {0x71, 9, 22, true},
      {0x71, 9, 23, true},   // the redraw asked for type and level again
      {0x71, 0, 0x15, true}, {0x71, 1, 0, false},  // the older form: the state in the level
      {0x71, 0, 0x15, false}, {0x71, 1, 1, true},
      // An index that is no byte is no alarm type: the type stays 0, so a
      // level of 0 changes nothing and the event that follows counts.
      {0x71, 0, 0, true},    {0x71, -1, 0x15, true}, {0x71, 300, 0x15, true}, {0x71, 1, 0, true},
      {0x71, 9, 23, false},  {0x71, 9, 22, false},  // the record was cleared by the redraw
      {0x71, 0, 0, false},   {0x71, 1, 0, false},   {0x71, 9, 22, true},
      {0x30, 0, 0, false},  // the binary sensor
      {0x20, 0, 255, true},  {0x20, 0, 7, true},  {0x20, 0, 0, false},  // Basic: 255 and 0 only
  };
}

}  // namespace zwavetest
