// One recording schedule of a camera. Plain value; copies go to any thread.
#pragma once

#include <cstdint>
#include <string>

struct ScheduleInfo {
  int id = -1;  // -1 marks the empty record
  int account_id = 0;
  int camera_id = 0;
  std::string name;
  std::string from;  // "hhmm"
  std::string to;    // "hhmm", up to "2400"
  uint16_t schedule_mask = 0;  // bit n-1 = weekday n, Monday = 1
};
