// The time-zone name of the clock this program runs on (an IANA name such as
// "Europe/Paris"), read the way the C library and systemd settle it: the TZ
// variable, /etc/timezone, then the target of the /etc/localtime link.
// Stateless; any thread.
#pragma once

#include <string>

class SystemTimeZone {
 public:
  // The zone of this program's clock; empty when it has no name (a POSIX
  // rule in TZ) or none can be told.
  static std::string name();
  // The same, from a TZ value (null: unset) and a file-system root ("/" on
  // the running system, a folder of its own under test).
  static std::string nameFrom(const char* tz, const std::string& root);
  // A zone name the tz database holds under root: relative, no "." or ".."
  // step, a zone file of that name in its zoneinfo folder, and none of the
  // files that stand in for a zone ("localtime", "posixrules", "Factory").
  static bool isKnownZone(const std::string& name, const std::string& root);
  // The zone a name or a path into the database stands for, its "posix/" or
  // "right/" tree cut; empty when it is no known zone.
  static std::string zoneOf(const std::string& named, const std::string& root);
};
