/*
 * Converts jsoncpp values by testing the type before each read, so an unexpected type gives a
 * fallback instead of an exception. toId and toByte narrow toInt, and toNumber widens toFloat.
 * Both at overloads return references, with a shared null for a miss, so lookups can be chained.
 */
#include "security/AutomationJson.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace automationjson {

namespace {

const Json::Value& nullValue() {
  static const Json::Value none;
  return none;
}

}  // namespace

int toInt(const Json::Value& v, int fallback) {
  if (v.isInt()) return v.asInt();
  // 3000000000 fits an unsigned but not an int, so it gives the fallback rather than wrapping to a
  // negative.
  if (v.isUInt()) return v.asUInt() <= static_cast<unsigned>(INT_MAX) ? static_cast<int>(v.asUInt()) : fallback;
  if (v.isInt64() || v.isUInt64()) return fallback;
  if (v.isDouble()) {
    double d = v.asDouble();
    // 5.0 gives 5 and 5.5 the fallback. The range is tested before the cast, which is undefined
    // for a value int cannot hold.
    if (std::isfinite(d) && d == std::floor(d) && d >= INT_MIN && d <= INT_MAX) return static_cast<int>(d);
  }
  return fallback;
}

int toId(const Json::Value& v) {
  int n = toInt(v, -1);
  return n >= 0 ? n : -1;
}

int toByte(const Json::Value& v) {
  int n = toInt(v, -1);
  return n >= 0 && n <= 255 ? n : -1;
}

float toFloat(const Json::Value& v, float fallback) {
  if (v.isBool()) return v.asBool() ? 1.0f : 0.0f;
  if (!v.isNumeric()) return fallback;
  double d = v.asDouble();
  return std::isfinite(d) && std::fabs(d) <= FLT_MAX ? static_cast<float>(d) : fallback;
}

float toNumber(const Json::Value& v, float fallback) {
  if (!v.isString()) return toFloat(v, fallback);
  const char* text = v.asCString();
  char* end = nullptr;
  double d = strtod(text, &end);
  // "21.5" leaves end at the terminator; "21.5C" stops at the C, and a text without a number
  // leaves end at its start.
  if (end == text || *end != '\0' || !std::isfinite(d) || std::fabs(d) > FLT_MAX) return fallback;
  return static_cast<float>(d);
}

bool toBool(const Json::Value& v) {
  if (v.isBool()) return v.asBool();
  if (v.isNumeric()) return v.asDouble() != 0;
  return false;
}

std::string toText(const Json::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isBool()) return v.asBool() ? "true" : "false";
  if (v.isIntegral()) return v.isInt64() ? std::to_string(v.asInt64()) : std::to_string(v.asUInt64());
  if (v.isDouble()) {
    char buffer[32];
    // %g keeps six significant digits: 1234.5678 becomes "1234.57".
    snprintf(buffer, sizeof buffer, "%g", v.asDouble());
    return buffer;
  }
  return "";
}

const Json::Value& at(const Json::Value& v, const char* key) {
  if (!v.isObject()) return nullValue();
  // find adds no member for a missing key; it returns a null pointer.
  const Json::Value* found = v.find(key, key + strlen(key));
  return found ? *found : nullValue();
}

const Json::Value& at(const Json::Value& v, Json::ArrayIndex i) {
  return v.isArray() && i < v.size() ? v[i] : nullValue();
}

}  // namespace automationjson
