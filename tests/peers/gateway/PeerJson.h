// JSON and hex helpers shared by the stand-in gateway's request handlers.
// Pure functions; any thread.
#pragma once

#include <json/json.h>

#include <string>

namespace gatewaypeer {

// One line, no indentation: what the client's parser sees on the wire.
std::string compact(const Json::Value& value);
// A null value when the text is not JSON.
Json::Value parse(const std::string& text);
// The string or int field of an object, "" / 0 when missing or of another type.
std::string text(const Json::Value& v, const char* key);
int number(const Json::Value& v, const char* key);
std::string toHex(const std::string& bytes);
// "" when the text is not an even count of hex digits.
std::string fromHex(const std::string& hex);
std::string md5Hex(const std::string& data);
// A session token: 32 hex digits.
bool isTokenHex(const std::string& token);
// The reply that refuses a request: status 0 and the reason.
Json::Value refusal(const std::string& message);

}  // namespace gatewaypeer
