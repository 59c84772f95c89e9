// Any text given to stringToJson yields a value without crashing, and what
// jsonToString writes of that value reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <json/json.h>

#include "core/base/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value value = stringToJson(text);
  std::string written = jsonToString(value);
  if (written.empty() || written.back() != '\n') abort();
  Json::Value again = stringToJson(written);
  // Reals may lose their last digit on the way; compare the written texts.
  if (jsonToString(again) != written) abort();
  return 0;
}
