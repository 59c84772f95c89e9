/*
 * Turns day numbers and stored day codes into texts, relying on the seven day texts having
 * consecutive ids from Monday on.
 */
#include "ui/dates/ScheduleName.h"

#include "ui/texts/LanguageManager.h"

namespace {

constexpr int kTextMonday = 178;  // the day texts follow, to Sunday
const char* const kDayCodes[] = {"MON", "TUE", "WEB", "THU", "FRI", "SAT", "SUN"};

}  // namespace

const char* ScheduleName::dayCode(int day) { return day >= 1 && day <= 7 ? kDayCodes[day - 1] : ""; }

std::string ScheduleName::dayText(int day) { return getLangString(kTextMonday + day - 1); }

std::string ScheduleName::shown(const std::string& name) {
  std::string out = name;
  for (int day = 0; day < 7; ++day) {
    size_t at = out.find(kDayCodes[day]);
    // Each code is three characters long. Only its first occurrence is replaced, and a code that
    // is absent is skipped.
    if (at != std::string::npos) out.replace(at, 3, getLangString(kTextMonday + day));
  }
  return out;
}
