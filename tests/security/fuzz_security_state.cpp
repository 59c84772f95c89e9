// The security readers of server bytes: a pushed or replied panel state and
// the delay parameters. Whatever the bytes, no crash or throw; a state is
// only ever two integers, and a delay length is never negative.
// Input: byte 0 picks the reader, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "security/SecurityData.h"
#include "security/SecuritySettingLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    auto state = SecurityData::parseState(text);
    if (state) SecurityData::nameOf(state->first, state->second);
  } else {
    SecuritySettingLayer::Delays d = SecuritySettingLayer::parseDelays(text);
    if (d.exitTime < 0 || d.entryTime < 0) __builtin_trap();
  }
  return 0;
}
