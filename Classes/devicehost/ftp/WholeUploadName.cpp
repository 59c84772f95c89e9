/*
 * Joins three numbers and an upload's own name into one file name, and splits the numbers out
 * again. The own name comes last, so dashes inside it do no harm.
 */
#include "devicehost/ftp/WholeUploadName.h"

#include <cstring>

namespace {

// A whole decimal number of at most maxDigits digits, or -1.
int64_t decimal(const std::string& text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string WholeUploadName::of(const std::string& uploadName) const {
  return kPrefix + std::to_string(accountId) + "-" + std::to_string(cameraId) + "-" + std::to_string(time) + "-" +
         uploadName;
}

bool WholeUploadName::parse(const std::string& fileName, WholeUploadName* out) {
  if (fileName.rfind(kPrefix, 0) != 0) return false;
  size_t at = std::strlen(kPrefix);
  int64_t fields[3] = {};
  for (int i = 0; i < 3; ++i) {
    size_t dash = fileName.find('-', at);
    if (dash == std::string::npos) return false;
    // Nine digits fit an int and eighteen an int64_t, so neither decimal's sum nor the casts below
    // overflow.
    const int64_t value = decimal(fileName.substr(at, dash - at), i == 2 ? 18 : 9);
    if (value <= 0) return false;
    fields[i] = value;
    at = dash + 1;
  }
  // An empty own name is refused; out stays untouched unless every check passed.
  if (at >= fileName.size()) return false;
  out->accountId = static_cast<int>(fields[0]);
  out->cameraId = static_cast<int>(fields[1]);
  out->time = fields[2];
  return true;
}
