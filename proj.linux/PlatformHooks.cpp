#include "PlatformHooks.h"

#include "SystemTimeZone.h"

#include <algorithm>
#include <fstream>
#include <sstream>

void setNativeText(std::string text) {}

// The sign-in and sign-up requests carry the system's zone name.
std::string getInfoString() { return SystemTimeZone::name(); }

const char* getPushTokenString() { return ""; }

double getScreenBrightness() { return -1.0; }

void setScreenBrightness(double value) {}

float getStatusBarHeight() { return 40.0f; }

// The zone names of the system's tz database, one per country zone of
// zone.tab (third column), sorted; empty when tzdata is not installed.
std::vector<std::string> getNativeStringList() {
  std::ifstream in("/usr/share/zoneinfo/zone.tab");
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string country, coordinates, name;
    if (fields >> country >> coordinates >> name) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}
