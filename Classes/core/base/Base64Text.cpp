/*
 * Decodes base64 through the engine and copies the result into a string.
 */
#include "core/base/Base64Text.h"

#include <cstdlib>

#include "cocos2d.h"

std::string decodeBase64Text(const std::string& text) {
  if (text.empty()) return "";
  unsigned char* decoded = nullptr;
  int n = cocos2d::base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<unsigned int>(text.size()), &decoded);
  std::string value;
  if (decoded && n > 0) value.assign(reinterpret_cast<const char*>(decoded), static_cast<size_t>(n));
  // The engine allocates the buffer with malloc; it is released even when decoding failed.
  free(decoded);
  return value;
}
