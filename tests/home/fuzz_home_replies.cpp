// The home screens' readers of server and camera replies on arbitrary bytes:
// system-message lists, device-command replies and firmware-version offers.
// Whatever the bytes, no crash or throw, and an offer that is made is
// always well formed. Input: byte 0 picks the reader, the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/JsonText.h"
#include "home/DeviceCommand.h"
#include "home/FirmwareOffer.h"
#include "home/SystemMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      for (const SystemMessage& m : SystemMessage::listFrom(stringToJson(body))) {
        if (m.title.size() > body.size()) __builtin_trap();
      }
      break;
    }
    case 1: {
      DeviceCommand::Reply reply;
      DeviceCommand::parseReply(body, &reply);
      DeviceCommand::sdCardText(reply.message, "?");
      break;
    }
    case 2: {
      FirmwareOffer offer;
      if (FirmwareOffer::fromReply(stringToJson(body), -1, "ABC", &offer)) {
        if (offer.url.rfind("https://", 0) != 0 || offer.md5.size() != 32) __builtin_trap();
        if (!FirmwareOffer::isVersionText(offer.version)) __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
