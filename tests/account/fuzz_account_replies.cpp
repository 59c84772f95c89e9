// The account screens' readers of what the server and the browser hand
// back, on arbitrary input (first byte odd: a wrapped device key, else a
// sign-in callback text): no crash, and an unwrapped key is always one of
// the media key's length.
#include <cstddef>
#include <cstdint>
#include <string>

#include "account/AuthKeyPayload.h"
#include "account/OauthLogin.h"

namespace {

// A key of this target's own, for the device-key wrap in its seeds.
const char kPrivateKey[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIICXAIBAAKBgQCxlLETczcLbkr1o7VJ+ie7VBl1RfOsBHtVYq+53xjwWxbPZVg6\n"
    "iEMutk7LsTjuGchdrLo8W7RSn52laEInta5CsiPP2G6CPYAJ/wjXlWzsISyS4Xe1\n"
    "rMweCiGjXH7MT4IEJSxBxS9xRkVCZhGrJudV3cj4OoyEpaxcfSG/rQBdoQIDAQAB\n"
    "AoGAOPNw3sYCjz3t+F1qVLFPcLqF96BZh39gdn/Rz5CHFP6BkD32T79HnIGHP7g0\n"
    "g9fs9G3ixFy8tgrOqi+Hl+iiW+QyvRCdlRXjwZg9B8xPR/y0+yoq10E9vkWPUzNu\n"
    "nZ1e6iZ/xqTNnUzC5CseZF2m4yfNNFl9mUwh9+WrjuEKNWkCQQDok9YRiPQIfaus\n"
    "luOOyQdp2M+galEx2wakD4C4/HCC3MoaPVEACuPiXmkx70s5fi/m/0mhmdKyE8a9\n"
    "222R7163AkEAw3b3hPIzt0CXITrsYomhMK1ijhQr8IQDT2WCtKL2x0FhcKlzoBaF\n"
    "B7iNkMTQX3lDy/VbmB7Tcy29xnF0qlbOZwJADMLv4A5vtXePz+yHl/IX4grveZHb\n"
    "2qx19NKU8ZGIauXKgR4UL7hpQKaFhyPmMMVnw3kGhUN3eCX1pb1Aid1kiQJAChfC\n"
    "gCLheLzlENoyCoSAxjqttBhmjGzEnvzm2tzvUSqXFXIqfkGrbNKivK7s84EXdxic\n"
    "OiadVH0wJ2cEVydUUQJBAM97b6XnKDUvZrLo+T3JZRxuFih3bOalGZEiB7dEVt4i\n"
    "TovNTF2xRlJLtLx3Ec/uQ37+mceEnDfJ3w86oojTUGQ=\n"
    "-----END RSA PRIVATE KEY-----\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    std::string key;
    if (unwrapDeviceKey(in, kPrivateKey, &key) == DeviceKeyResult::kOk && key.size() != kMediaKeyBytes) {
      __builtin_trap();
    }
    return 0;
  }
  OauthLogin::parseCallback(in);
  return 0;
}
