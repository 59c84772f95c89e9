// The options reply (53) of the notification screen: a JSON body whose
// members are JSON texts of their own. On arbitrary bodies: no crash, what
// is read stays within what the screen's rows show, and it does not change
// when the body is written out and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "account/Notifications.h"
#include "core/base/JsonText.h"

namespace {

bool same(const Notifications::Options& a, const Notifications::Options& b) {
  return a.activated == b.activated && a.when == b.when && a.interval == b.interval && a.push == b.push &&
         a.email == b.email;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool wellFormed = false;
  Json::Value reply = stringToJson(std::string(reinterpret_cast<const char*>(data), size), &wellFormed);
  if (!wellFormed) return 0;
  Notifications::Options options = Notifications::readOptions(reply);
  if (options.when < 0 || options.when > 1 || options.interval < 0 || options.interval > Notifications::kMaxInterval) {
    __builtin_trap();
  }
  bool again = false;
  Json::Value back = stringToJson(jsonToString(reply), &again);
  if (!again || !same(Notifications::readOptions(back), options)) __builtin_trap();
  return 0;
}
