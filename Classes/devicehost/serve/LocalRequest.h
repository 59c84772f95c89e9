// One request on the LAN stream server's port, as its first receive holds
// it: the raw stream request "GET_VIDEO", or an HTTP request line whose query
// carries the camera's user name and the MD5 of its password as its first
// two values (under any key names). Stateless parser; any thread.
#pragma once

#include <cstddef>
#include <string>

struct LocalRequest {
  static constexpr const char* kStreamRequest = "GET_VIDEO";
  // Longest method, path and values accepted; a longer one makes the
  // request unusable and the connection is closed without an answer.
  static constexpr size_t kMaxMethod = 4;
  static constexpr size_t kMaxPath = 49;
  static constexpr size_t kMaxUser = 49;
  static constexpr size_t kMaxPassword = 199;
  static constexpr size_t kMaxContentLengthLine = 99;

  enum class Kind { kInvalid, kStream, kHttp };

  Kind kind = Kind::kInvalid;
  std::string method;
  std::string path;
  std::string user;
  std::string password;
  // POST only: the value of its "Content-Length" line; -1 when absent.
  long contentLength = -1;

  static LocalRequest parse(const std::string& text);
};
