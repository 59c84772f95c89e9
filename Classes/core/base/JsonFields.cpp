/*
 * Reads typed members out of JSON values. The getters go through member, which yields a shared
 * null for a non-object or a missing key; their type test then turns that null into the fallback.
 */
#include "core/base/JsonFields.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace jsonfields {

namespace {
const Json::Value& nullValue() {
  // Static because member returns it by reference, so it must outlive the call.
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
  // isInt also checks the range: 2147483648 gives the fallback.
  return m.isInt() ? m.asInt() : fallback;
}

int64_t getInt64(const Json::Value& value, const char* key, int64_t fallback) {
  const Json::Value& m = member(value, key);
  return m.isInt64() ? m.asInt64() : fallback;
}

bool readInt64(const Json::Value& value, const char* key, int64_t* out) {
  const Json::Value& m = member(value, key);
  if (m.isInt64()) {
    *out = m.asInt64();
    return true;
  }
  if (!m.isString()) return false;
  const char* text = m.asCString();
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an older ERANGE would reject a good
  // number.
  errno = 0;
  long long n = std::strtoll(text, &end, 10);
  // An empty text leaves end at text, and "12a" leaves it at the 'a'; both are refused.
  if (end == text || *end != '\0' || errno == ERANGE) return false;
  *out = n;
  return true;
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

// The fallback 0 makes a missing status count as not ok.
bool isStatusOk(const Json::Value& value) { return getInt(value, "status", 0) == 1; }

}  // namespace jsonfields
