// Type-checked reads of JSON members from server replies and pushes. A member
// that is missing or of another JSON type reads as the default, never throws
// (jsoncpp's asInt() throws on a string). Texts become values through
// stringToJson (JsonText.h). Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

namespace jsonfields {

// The member, or null when value is no object or lacks it.
const Json::Value& member(const Json::Value& value, const char* key);
bool has(const Json::Value& value, const char* key);

// Integral numbers (and reals with an integral value) within int range.
int getInt(const Json::Value& value, const char* key, int fallback = 0);
// Integral numbers within int64 range (epoch milliseconds, ids).
int64_t getInt64(const Json::Value& value, const char* key, int64_t fallback = 0);
// A whole number within int64 range, or a text that is wholly such a number
// in decimal (quotas and login times come either way); false, leaving out
// untouched, for anything else.
bool readInt64(const Json::Value& value, const char* key, int64_t* out);
// Text members only; numbers are not turned into text.
std::string getText(const Json::Value& value, const char* key,
                    const std::string& fallback = "");
// true/false, or a number (non-zero = true).
bool getBool(const Json::Value& value, const char* key, bool fallback = false);
// The "status" member is the number 1.
bool isStatusOk(const Json::Value& value);

}  // namespace jsonfields
