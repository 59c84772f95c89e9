// Byte strings written out by hand in tests, one int per byte, so wire
// layouts can be spelled as they are drawn.
#pragma once

#include <initializer_list>
#include <string>

namespace testsupport {

inline std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

}  // namespace testsupport
