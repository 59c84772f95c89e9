// Fuzzes the LAN stream server's request parser with whatever a client's
// first receive may hold; the page built from what it parsed must be sound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devicehost/serve/LocalRequest.h"
#include "devicehost/serve/LocalServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  LocalRequest request = LocalRequest::parse(text);
  if (request.kind != LocalRequest::Kind::kHttp) return 0;
  if (request.method.size() > LocalRequest::kMaxMethod || request.path.size() > LocalRequest::kMaxPath ||
      request.user.size() > LocalRequest::kMaxUser || request.password.size() > LocalRequest::kMaxPassword) {
    __builtin_trap();
  }
  // What the client sent reaches the page without markup of its own.
  std::string page = LocalServer::errorPage(404, request.path);
  size_t from = page.find("find the ") + 9;
  size_t to = page.find("<hr>", from);
  if (to == std::string::npos || page.substr(from, to - from).find('<') != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
