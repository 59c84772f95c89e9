// What the two hub screens (the hub-mode home's settings page and the
// viewer's hub editor) read of a hub's record and send in a hub update: the
// siren switch from the parameters text, the name as the user typed it, and
// the update body, which keeps every other parameter as stored. Value
// helpers; any thread.
#pragma once

#include <string>

#include <json/value.h>

class HubSettingsForm {
 public:
  // A name is cut to this many characters before it is sent.
  static constexpr size_t kMaxNameLength = 64;

  // The switch shows on unless the parameters hold "siren" as 0 (number or
  // text); parameters that are no JSON object count as empty.
  static bool isSirenOn(const std::string& parameters);
  // The parameters with "siren" set to 1 or 0, every other member kept, as
  // compact JSON text.
  static std::string withSiren(const std::string& parameters, bool on);
  // Blanks at either end removed, then cut to kMaxNameLength characters
  // (never inside a multi-byte character); "" when nothing is left.
  static std::string cleanName(const std::string& typed);
  // {"hubId", "name", "parameters"} of the hub update.
  static Json::Value updateBody(int hubId, const std::string& name, const std::string& parameters, bool sirenOn);
};
