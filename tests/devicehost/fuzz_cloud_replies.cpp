// Fuzzes what the cloud uploads read back: the store's answer header lines
// (the input split at newlines) and a spooled segment's facts file (the
// whole input). Neither may crash, and a parsed ETag header keeps the name
// lower-case whatever case the store sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "devicehost/cloud/CloudHttp.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/SpoolFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> headers;
  std::istringstream lines(input);
  std::string line;
  while (std::getline(lines, line)) CloudHttp::parseHeaderLine(line + "\r\n", &headers);
  for (const auto& [name, value] : headers) {
    for (char c : name) {
      if (c >= 'A' && c <= 'Z') abort();
    }
  }
  CloudSegment segment;
  if (spoolfiles::parseFacts(input, &segment) && segment.objectName.empty()) abort();
  return 0;
}
