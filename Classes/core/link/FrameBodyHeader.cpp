#include "core/link/FrameBodyHeader.h"

#include "core/base/CNetData.h"

namespace {

uint32_t readU32(const std::string& bytes, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

}  // namespace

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
  out->seq = readU32(body, 0);
  out->sender = static_cast<int32_t>(readU32(body, 4));
  out->target = static_cast<int32_t>(readU32(body, 8));
  out->cmd = static_cast<uint8_t>(body[12]);
  out->type = static_cast<uint8_t>(body[13]);
  out->payloadLength = readU32(body, 14);
  return true;
}

std::string FrameBodyHeader::payloadOf(const std::string& body) {
  return body.size() > kSize ? body.substr(kSize) : std::string();
}
