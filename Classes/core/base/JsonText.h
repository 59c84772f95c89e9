// JSON values to wire text and back: the program's one JSON writer and one
// JSON reader, used for every frame body, settings value and record. No
// shared state (each thread keeps its own writer and reader); any thread.
#pragma once

#include <string>

#include <json/value.h>

// Compact text, object members in ascending byte order of their keys, bytes of
// strings >= 0x80 written as they are, followed by exactly one "\n".
std::string jsonToString(const Json::Value& value);

// The parsed value (comments allowed). On a parse error the value built so
// far, emptied: an empty object or array when the text opened one, else null,
// so a caller that tests the kind of value sees nothing to read. A caller that
// must tell a broken text from a well-formed one (a truncated login reply must
// change nothing) passes wellFormed, which is set to whether the whole text
// parsed.
Json::Value stringToJson(const std::string& text, bool* wellFormed = nullptr);

// The parsed object when the whole text is one well-formed JSON object, else
// null: a record or reply that does not parse, or is not an object, is
// treated as absent rather than half read.
Json::Value stringToJsonObject(const std::string& text);
