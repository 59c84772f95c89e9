// Reads of single JSON values from scene and trigger records that never
// throw: the server's ids, types and values come as numbers of any kind,
// texts or nothing, and jsoncpp's asUInt() throws on a negative or a text.
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

namespace automationjson {

// A whole number within int range (a real with a whole value counts);
// fallback for anything else.
int toInt(const Json::Value& v, int fallback = 0);
// An id: a whole number from 0 up; -1 for anything else.
int toId(const Json::Value& v);
// An address part of a value key (0..255); -1 for anything else.
int toByte(const Json::Value& v);
// Any number (a boolean as 0 or 1); fallback for anything else.
float toFloat(const Json::Value& v, float fallback = 0);
// As toFloat, and also a text that is wholly a number ("21.5"): devices and
// older clients write values as numeric text.
float toNumber(const Json::Value& v, float fallback = 0);
// A boolean, or a number (non-zero = true).
bool toBool(const Json::Value& v);
// Texts as they are, numbers and booleans written out, "" otherwise.
std::string toText(const Json::Value& v);
// A member of an object (null for anything else).
const Json::Value& at(const Json::Value& v, const char* key);
// An element of an array (null for anything else).
const Json::Value& at(const Json::Value& v, Json::ArrayIndex i);

}  // namespace automationjson
