#include "core/base/JsonFields.h"

#include <json/reader.h>

#include <memory>

namespace jsonfields {

namespace {
const Json::Value& nullValue() {
  static const Json::Value kNull;
  return kNull;
}
}  // namespace

const Json::Value& member(const Json::Value& value, const char* key) {
  if (!value.isObject()) return nullValue();
  const Json::Value* found = value.find(key, key + std::char_traits<char>::length(key));
  return found ? *found : nullValue();
}

bool has(const Json::Value& value, const char* key) {
  return value.isObject() && value.isMember(key);
}

int getInt(const Json::Value& value, const char* key, int fallback) {
  const Json::Value& m = member(value, key);
  return m.isInt() ? m.asInt() : fallback;
}

std::string getText(const Json::Value& value, const char* key, const std::string& fallback) {
  const Json::Value& m = member(value, key);
  return m.isString() ? m.asString() : fallback;
}

bool getBool(const Json::Value& value, const char* key, bool fallback) {
  const Json::Value& m = member(value, key);
  if (m.isBool()) return m.asBool();
  if (m.isInt()) return m.asInt() != 0;
  return fallback;
}

bool isStatusOk(const Json::Value& value) { return getInt(value, "status", 0) == 1; }

bool parse(const std::string& text, Json::Value& out) {
  out = Json::Value();
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &out, &errors)) return true;
  } catch (const std::exception&) {
    // Deeply nested input can make the reader throw; treat it as unreadable.
  }
  out = Json::Value();
  return false;
}

}  // namespace jsonfields
