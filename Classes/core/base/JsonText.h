// JSON values to wire text and back, for frame bodies, settings values and
// records. No shared state (each thread keeps its own writer and reader);
// any thread.
#pragma once

#include <string>

#include <json/value.h>

// Compact text, object members in ascending byte order of their keys, bytes of
// strings >= 0x80 written as they are, followed by exactly one "\n".
std::string jsonToString(const Json::Value& value);

// The parsed value (comments allowed). On a parse error the value built so
// far, emptied: an empty object or array when the text opened one, else null.
Json::Value stringToJson(const std::string& text);
