/*
 * Writes and reads the fixed header in front of a gateway frame body, and cuts out the payload
 * behind it.
 */
#include "core/link/FrameBodyHeader.h"

#include "core/base/ByteOrder.h"
#include "core/base/CNetData.h"

// The order of the puts is the wire layout, 4+4+4+1+1+4 = 18 bytes, and must match the offsets in
// parse().
std::string FrameBodyHeader::buildBody(uint32_t seq, int32_t sender, int32_t target, uint8_t cmd,
                                       uint8_t type, const std::string& payload) {
  unsigned char head[kSize];
  CNetData writer;
  writer.init(head, sizeof head);
  writer.putInt(static_cast<int32_t>(seq));
  writer.putInt(sender);
  writer.putInt(target);
  writer.putByte(cmd);
  writer.putByte(type);
  writer.putInt(static_cast<int32_t>(payload.size()));
  std::string body(reinterpret_cast<const char*>(head), kSize);
  body += payload;
  return body;
}

bool FrameBodyHeader::parse(const std::string& body, FrameBodyHeader* out) {
  if (body.size() < kSize || !out) return false;
  const char* p = body.data();
  out->seq = byteorder::getBE32(p);
  out->sender = static_cast<int32_t>(byteorder::getBE32(p + 4));
  // The cast restores the sign: FF FF FF FF reads as -1.
  out->target = static_cast<int32_t>(byteorder::getBE32(p + 8));
  out->cmd = static_cast<uint8_t>(p[12]);
  out->type = static_cast<uint8_t>(p[13]);
  out->payloadLength = byteorder::getBE32(p + 14);
  return true;
}

std::string FrameBodyHeader::payloadOf(const std::string& body) {
  // A body shorter than the header also gives "", so only parse() can tell it from an empty
  // payload.
  return body.size() > kSize ? body.substr(kSize) : std::string();
}
