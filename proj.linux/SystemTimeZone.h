// The system's time-zone name (an IANA name such as "Europe/Paris"), read the
// way the C library and systemd settle it: the TZ variable, /etc/timezone,
// then the target of the /etc/localtime link. Stateless; any thread.
#pragma once

#include <string>

class SystemTimeZone {
 public:
  // The zone of this system; empty when none can be told.
  static std::string name();
  // The same, from a TZ value (null: unset) and a file-system root ("/" on
  // the running system, a folder of its own under test).
  static std::string nameFrom(const char* tz, const std::string& root);
  // A zone name the tz database holds under root: relative, no "." or ".."
  // step, and a file of that name in its zoneinfo folder.
  static bool isKnownZone(const std::string& name, const std::string& root);
};
