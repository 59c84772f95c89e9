/*
 * Turns loosely typed JSON values into C++ numbers, flags and nested objects, reporting failure by
 * return value. The integer readers go through readInt, which accepts the different encodings and
 * yields 64 bits; the narrower ones then check their own range before casting. The keyed helpers
 * at the end look up a member and put a fallback in place of a failed read.
 */
#include "zwave/store/ZWaveJson.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace zwjson {

namespace {

// Takes an optional minus, an optional "0x" and then digits alone: "-0x10" gives -16 and "010"
// gives 10, not octal 8. The characters are checked first because strtoull would accept leading
// spaces or a sign and stop quietly at the first bad one, reading "12a" as 12.
bool parseIntText(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 24) return false;
  const char* begin = text.c_str();
  bool negative = begin[0] == '-';
  const char* digits = negative ? begin + 1 : begin;
  int base = 10;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits += 2;
  }
  if (*digits == '\0') return false;
  for (const char* c = digits; *c; ++c) {
    bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(*c)) : std::isdigit(static_cast<unsigned char>(*c));
    if (!ok) return false;
  }
  errno = 0;
  unsigned long long magnitude = std::strtoull(digits, nullptr, base);
  // Holding the magnitude to the int64 maximum keeps the negation below from overflowing; the
  // int64 minimum itself is therefore refused.
  if (errno == ERANGE || magnitude > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) return false;
  *out = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool parseRealText(const std::string& text, double* out) {
  if (text.empty() || text.size() > 40) return false;
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, so "72.0F" fails; the finite check refuses "inf" and "nan",
  // which strtod accepts.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(d)) return false;
  *out = d;
  return true;
}

}  // namespace

bool readInt(const Json::Value& v, int64_t* out) {
  if (v.isInt64()) {
    *out = v.asInt64();
    return true;
  }
  if (v.isUInt64()) return false;  // beyond int64
  if (v.isDouble()) {
    double d = v.asDouble();
    // Doubles hold each whole number exactly only up to 2^53, about 9.007e15, hence the limit;
    // 72.5 fails the floor test.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e15) return false;
    *out = static_cast<int64_t>(d);
    return true;
  }
  if (v.isString()) return parseIntText(v.asString(), out);
  return false;
}

bool readI32(const Json::Value& v, int32_t* out) {
  int64_t n = 0;
  if (!readInt(v, &n) || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    return false;
  *out = static_cast<int32_t>(n);
  return true;
}

bool readU32(const Json::Value& v, uint32_t* out) {
  int64_t n = 0;
  // The lower bound is the signed 32-bit one so that -2 passes and the cast makes it 0xFFFFFFFE.
  if (!readInt(v, &n) || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<uint32_t>::max())
    return false;
  *out = static_cast<uint32_t>(n);
  return true;
}

bool readU8(const Json::Value& v, uint8_t* out) {
  int64_t n = 0;
  if (!readInt(v, &n) || n < 0 || n > 255) return false;
  *out = static_cast<uint8_t>(n);
  return true;
}

bool readDouble(const Json::Value& v, double* out) {
  if (v.isNumeric() && !v.isBool()) {
    double d = v.asDouble();
    if (!std::isfinite(d)) return false;
    *out = d;
    return true;
  }
  if (v.isString()) return parseRealText(v.asString(), out);
  return false;
}

bool readBool(const Json::Value& v, bool* out) {
  if (v.isBool()) {
    *out = v.asBool();
    return true;
  }
  double d = 0;
  // The isNumeric test keeps text out, since readDouble alone would accept "1".
  if (v.isNumeric() && readDouble(v, &d)) {
    *out = d != 0;
    return true;
  }
  return false;
}

uint32_t hexText(const std::string& text) {
  size_t i = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
  uint64_t value = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    char c = text[i];
    int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Checked after each digit, so value stays below 2^36 and the 64-bit sum cannot wrap before
    // the test.
    if (value > std::numeric_limits<uint32_t>::max()) return 0;
  }
  return static_cast<uint32_t>(value);
}

int32_t i32(const Json::Value& obj, const char* key, int32_t fallback) {
  int32_t n = fallback;
  return readI32(jsonfields::member(obj, key), &n) ? n : fallback;
}

uint32_t u32(const Json::Value& obj, const char* key, uint32_t fallback) {
  uint32_t n = fallback;
  return readU32(jsonfields::member(obj, key), &n) ? n : fallback;
}

bool flag(const Json::Value& obj, const char* key, bool fallback) {
  bool b = fallback;
  return readBool(jsonfields::member(obj, key), &b) ? b : fallback;
}

std::string text(const Json::Value& obj, const char* key) { return jsonfields::getText(obj, key); }

Json::Value embedded(const Json::Value& obj, const char* key) {
  const Json::Value& m = jsonfields::member(obj, key);
  if (m.isString()) {
    bool wellFormed = false;
    Json::Value parsed = stringToJson(m.asString(), &wellFormed);
    return wellFormed ? parsed : Json::Value();
  }
  if (m.isObject() || m.isArray()) return m;
  return Json::Value();
}

}  // namespace zwjson
