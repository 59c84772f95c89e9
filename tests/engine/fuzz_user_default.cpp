// The settings file's reader on arbitrary bytes: no crash, and whatever it
// reads is written and read back to the same values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/UserDefaultXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cocos2d::UserDefaultXml::Values values;
  if (!cocos2d::UserDefaultXml::read(reinterpret_cast<const char*>(data), size, &values, nullptr)) return 0;
  std::string written = cocos2d::UserDefaultXml::write(values);
  cocos2d::UserDefaultXml::Values back;
  if (!cocos2d::UserDefaultXml::read(written.data(), written.size(), &back, nullptr) || back != values) {
    __builtin_trap();
  }
  return 0;
}
