// Readers of hub and server JSON that never throw: a number may come as any
// JSON number kind or as decimal or "0x" hex text (hubs send both), and a
// value out of the asked range is refused rather than cut, because a cut
// address (instance, class, index) would name another value of the device.
// Each returns false and leaves *out unchanged when the value cannot be read.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

namespace zwjson {

bool readInt(const Json::Value& v, int64_t* out);
bool readI32(const Json::Value& v, int32_t* out);
// Unsigned 32-bit; a negative 32-bit number is the same bits read unsigned
// (Z-Wave home ids >= 0x80000000 travel as negative ints from some peers).
bool readU32(const Json::Value& v, uint32_t* out);
bool readU8(const Json::Value& v, uint8_t* out);
// Any number or numeric text ("72.0").
bool readDouble(const Json::Value& v, double* out);
// A JSON boolean, or a number (non-zero is true).
bool readBool(const Json::Value& v, bool* out);
// Hexadecimal text, "0x" optional, read up to the first non-digit; more
// digits than 32 bits hold give 0 ("unknown") instead of a wrapped number.
uint32_t hexText(const std::string& text);

// Members with a default, for records where one bad field must not lose the rest.
int32_t i32(const Json::Value& obj, const char* key, int32_t fallback = 0);
uint32_t u32(const Json::Value& obj, const char* key, uint32_t fallback = 0);
bool flag(const Json::Value& obj, const char* key, bool fallback = false);
std::string text(const Json::Value& obj, const char* key);
// A member that holds JSON either as text or inline (peers write both).
Json::Value embedded(const Json::Value& obj, const char* key);

}  // namespace zwjson
