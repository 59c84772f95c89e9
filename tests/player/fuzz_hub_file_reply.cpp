// Fuzzes what a device sends about its recordings: the input is a run of
// replies [u16 BE length][body]; each body goes through the reply codec and
// its payload into the unit stream (key or chained by a JSON member, or by
// byte 0 when the JSON says nothing), encrypted first when byte 1 of the
// payload is odd so mutations reach the record cutter.
// Invariants: records open with a wire type and match their length field.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/ByteOrder.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/JsonFields.h"
#include "core/media/MediaPacketHeader.h"
#include "player/recorded/HubFileReply.h"
#include "player/recorded/HubUnitStream.h"

namespace {

const std::string kKey = "fuzz-hub-stream!";

void checkRecord(const std::string& r) {
  if (r.size() < MediaPacketHeader::kSize) __builtin_trap();
  MediaPacketHeader h;
  if (!MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(r.data()), &h)) __builtin_trap();
  if (uint64_t{h.size} + MediaPacketHeader::kSize != r.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HubUnitStream stream(kKey);
  size_t pos = 0;
  while (size - pos >= 2) {
    size_t n = byteorder::getBE16(data + pos);
    pos += 2;
    if (n > size - pos) n = size - pos;
    std::string body(reinterpret_cast<const char*>(data) + pos, n);
    pos += n;
    HubFileReply reply;
    if (!HubFileReply::parse(body, &reply)) continue;
    if (reply.payload.size() + 1 > body.size()) __builtin_trap();
    std::string payload = reply.payload;
    bool key = jsonfields::getBool(reply.json, "iskey");
    if (payload.size() > 1 && (payload[1] & 1)) {
      unsigned char iv[16] = {};
      payload = EncodeAESWithIV(kKey, payload, iv);
    }
    key ? stream.keyUnit(payload) : stream.chainedUnit(payload);
    for (std::string r = stream.pop(); !r.empty(); r = stream.pop()) checkRecord(r);
  }
  return 0;
}
