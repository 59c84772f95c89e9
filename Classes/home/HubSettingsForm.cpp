#include "home/HubSettingsForm.h"

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/TextOps.h"

namespace {

Json::Value objectOf(const std::string& text) {
  Json::Value v = stringToJson(text);
  return v.isObject() ? v : Json::Value(Json::objectValue);
}

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// How many continuation bytes the lead byte announces; a byte that is not a
// valid lead announces none.
int continuationsAfter(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b >= 0xC0 && b < 0xE0) return 1;
  if (b >= 0xE0 && b < 0xF0) return 2;
  if (b >= 0xF0 && b < 0xF8) return 3;
  return 0;
}

}  // namespace

bool HubSettingsForm::isSirenOn(const std::string& parameters) {
  const Json::Value p = objectOf(parameters);
  const Json::Value& siren = jsonfields::member(p, "siren");
  if (siren.isNumeric()) return siren.asDouble() != 0;
  if (siren.isString()) return trimSpaces(siren.asString()) != "0";
  return true;
}

std::string HubSettingsForm::withSiren(const std::string& parameters, bool on) {
  Json::Value p = objectOf(parameters);
  p["siren"] = on ? 1 : 0;
  return jsonToString(p);
}

std::string HubSettingsForm::cleanName(const std::string& typed) {
  std::string name = trimmed(typed);
  // A continuation byte belongs to the character before it only when that
  // character's lead announced it; a stray one counts as a character of its
  // own, so no byte sequence slips past the length limit.
  size_t characters = 0;
  int announced = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (isContinuationByte(name[i]) && announced > 0) {
      --announced;
      continue;
    }
    if (characters == kMaxNameLength) return trimmed(name.substr(0, i));
    ++characters;
    announced = continuationsAfter(name[i]);
  }
  return name;
}

Json::Value HubSettingsForm::updateBody(int hubId, const std::string& name, const std::string& parameters,
                                        bool sirenOn) {
  Json::Value body(Json::objectValue);
  body["hubId"] = hubId;
  body["name"] = name;
  body["parameters"] = withSiren(parameters, sirenOn);
  return body;
}
