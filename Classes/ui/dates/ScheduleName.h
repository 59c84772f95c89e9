// A recording schedule's name as the service keeps it: "HH:MM - HH:MM",
// a line break and the codes of its days ("MON,TUE"; Wednesday's code is
// "WEB", as stored), and the same name as the screens show it, each code
// replaced by the day's name in the user's language. Stateless; the shown
// name on the UI thread (it reads the language's texts).
#pragma once

#include <string>

class ScheduleName {
 public:
  // The code of a day, 1 (Monday) to 7 (Sunday); "" for any other.
  static const char* dayCode(int day);
  // The day's name in the user's language, 1 (Monday) to 7 (Sunday).
  static std::string dayText(int day);
  static std::string shown(const std::string& name);
};
