/*
 * Turns the text of a first receive into a LocalRequest by plain searches; whatever breaks a limit
 * comes back as a default, kInvalid request.
 */
#include "devicehost/serve/LocalRequest.h"

#include <cstdlib>

namespace {

bool endsValue(char c, bool stopAtAmpersand) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\0' || (stopAtAmpersand && c == '&');
}

// The value after the next "=" at or after *at; *at moves past it.
std::string nextValue(const std::string& line, size_t* at, bool stopAtAmpersand) {
  size_t eq = line.find('=', *at);
  // With no "=" left the value is empty and the position goes to the end, so a later call finds
  // nothing either.
  if (eq == std::string::npos) {
    *at = line.size();
    return "";
  }
  size_t end = eq + 1;
  while (end < line.size() && !endsValue(line[end], stopAtAmpersand)) ++end;
  *at = end;
  return line.substr(eq + 1, end - eq - 1);
}

long contentLengthOf(const std::string& text) {
  static const std::string kKey = "Content-Length";
  size_t at = text.find(kKey);
  if (at == std::string::npos) return -1;
  size_t lineEnd = text.find('\n', at);
  std::string line = text.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
  if (line.size() > LocalRequest::kMaxContentLengthLine) return -1;
  size_t colon = line.find(':');
  if (colon == std::string::npos) return -1;
  char* end = nullptr;
  // Text without digits gives 0, and a negative number counts as absent.
  long value = strtol(line.c_str() + colon + 1, &end, 10);
  return value < 0 ? -1 : value;
}

}  // namespace

LocalRequest LocalRequest::parse(const std::string& text) {
  LocalRequest request;
  // The whole text must match: with a line end added, "GET_VIDEO" is read as a 9-character method,
  // over the limit of 4, and is invalid.
  if (text == kStreamRequest) {
    request.kind = Kind::kStream;
    return request;
  }
  // Only the request line counts; the query values end at its end.
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  size_t space = line.find(' ');
  request.method = line.substr(0, space);
  if (space != std::string::npos) {
    size_t end = line.find_first_of(" ?", space + 1);
    request.path = line.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
    // For "GET /a?u=ann&p=0cc1 HTTP/1.1" the search starts at "?": the first call gives "ann" and
    // stops at "&", the second gives "0cc1" and stops at the space.
    size_t at = end == std::string::npos ? line.size() : end;
    request.user = nextValue(line, &at, true);
    request.password = nextValue(line, &at, false);
  }
  if (request.method.empty() || request.method.size() > kMaxMethod || request.path.size() > kMaxPath ||
      request.user.size() > kMaxUser || request.password.size() > kMaxPassword) {
    return LocalRequest{};
  }
  if (request.method == "POST") request.contentLength = contentLengthOf(text);
  request.kind = Kind::kHttp;
  return request;
}
