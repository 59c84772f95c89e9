// A device's reply about one of its recordings (frames 86 and 93). Stateless
// codec; any thread.
//
//   0      1          1+n
//   +------+----------+------------------+
//   |  n   | JSON (n) | payload (rest)   |
//   +------+----------+------------------+
#pragma once

#include <string>

#include <json/value.h>

struct HubFileReply {
  Json::Value json;
  std::string payload;

  // False for an empty body, a length byte running past it, or JSON that is
  // not an object.
  static bool parse(const std::string& body, HubFileReply* out);
};
