/*
 * Turns peer-protocol packets into datagram bytes and back. A sender fills the payload with one of
 * the static builders and encode() puts the nine-byte header in front; on receipt parse() checks
 * the length against the type before it copies anything, and the readers then pick fields out at
 * fixed offsets. The builder and the reader of a payload must agree on field order, and
 * fixedPayloadSize() on its length, so a change to one needs the others.
 */
#include "core/p2p/P2PPacket.h"

#include <arpa/inet.h>

#include <cstdio>

#include "core/base/ByteOrder.h"

namespace {

void putIp(std::string& out, const std::string& ip) {
  uint8_t b[4] = {0, 0, 0, 0};
  P2PPacket::ipBytes(ip, b);
  out.append(reinterpret_cast<const char*>(b), 4);
}

}  // namespace

size_t P2PPacket::fixedPayloadSize(uint8_t type) {
  switch (type) {
    case kRegister:
    case kRegisterDone:
      return 7;
    case kConnect:
    case kPunchReport:
    case kPeerAddress:
    case kPeerUnavailable:
    case kPeerFailed:
    case kStop:
    case kCancel:
      return 4;
    case kPunchRequest:
    case kPeerReady:
    case kLanDetectRequest:
      return 10;
    case kRequest:
      return 8;
    case kData:
      // The extra byte makes parse() refuse a data packet without a piece.
      return kDataHeadSize + 1;
    case kAck:
      return 12;
    default:
      return 0;
  }
}

std::string P2PPacket::encode() const {
  std::string out;
  out.reserve(kHeaderSize + payload.size());
  out.push_back(static_cast<char>(type));
  // The cast keeps the bit pattern: id -1 travels as FF FF FF FF and parse() casts it back to -1.
  byteorder::appendBE32(out, static_cast<uint32_t>(sender));
  byteorder::appendBE32(out, static_cast<uint32_t>(target));
  out += payload;
  return out;
}

bool P2PPacket::parse(const uint8_t* data, size_t size, P2PPacket* out) {
  if (!data || size < kHeaderSize) return false;
  size_t body = size - kHeaderSize;
  if (body < fixedPayloadSize(data[0])) return false;
  // The check above guarantees at least nine bytes for data, so this subtraction cannot wrap below
  // zero.
  if (data[0] == kData && body - kDataHeadSize > kPieceSize) return false;
  // Written only after the last check: a refused datagram leaves *out as it was.
  out->type = data[0];
  out->sender = static_cast<int32_t>(byteorder::getBE32(data + 1));
  out->target = static_cast<int32_t>(byteorder::getBE32(data + 5));
  out->payload.assign(reinterpret_cast<const char*>(data + kHeaderSize), body);
  return true;
}

std::string P2PPacket::registerPayload(uint8_t index, uint32_t addrId, uint16_t localPort) {
  std::string out(1, static_cast<char>(index));
  byteorder::appendBE32(out, addrId);
  byteorder::appendBE16(out, localPort);
  return out;
}

std::string P2PPacket::registerDonePayload(const std::string& ip, uint16_t port, bool cone) {
  std::string out;
  putIp(out, ip);
  byteorder::appendBE16(out, port);
  out.push_back(cone ? 1 : 0);
  return out;
}

std::string P2PPacket::peerIdPayload(int32_t peerId) {
  std::string out;
  byteorder::appendBE32(out, static_cast<uint32_t>(peerId));
  return out;
}

std::string P2PPacket::addressPayload(const std::string& ip, uint16_t port, int32_t peerId) {
  std::string out;
  putIp(out, ip);
  byteorder::appendBE16(out, port);
  byteorder::appendBE32(out, static_cast<uint32_t>(peerId));
  return out;
}

std::string P2PPacket::requestPayload(uint32_t kind, uint32_t cookie) {
  std::string out;
  byteorder::appendBE32(out, kind);
  byteorder::appendBE32(out, cookie);
  return out;
}

// len is not checked here, but parse() accepts only 1 to 1380 bytes. A full piece makes a datagram
// of 9 + 8 + 1380 = 1397 bytes.
std::string P2PPacket::dataPayload(uint32_t cookie, uint32_t offset, const char* piece,
                                   size_t len) {
  std::string out;
  out.reserve(kDataHeadSize + len);
  byteorder::appendBE32(out, cookie);
  byteorder::appendBE32(out, offset);
  out.append(piece, len);
  return out;
}

std::string P2PPacket::ackPayload(uint32_t cookie, uint32_t offset, uint32_t count) {
  std::string out;
  byteorder::appendBE32(out, cookie);
  byteorder::appendBE32(out, offset);
  byteorder::appendBE32(out, count);
  return out;
}

std::string P2PPacket::cookiePayload(uint32_t cookie) {
  std::string out;
  byteorder::appendBE32(out, cookie);
  return out;
}

// A field that runs past the end reads as 0, which a caller cannot tell from a 0 that was sent.
uint32_t P2PPacket::u32At(size_t at) const {
  if (payload.size() < at + 4) return 0;
  return byteorder::getBE32(payload.data() + at);
}

uint16_t P2PPacket::u16At(size_t at) const {
  if (payload.size() < at + 2) return 0;
  return byteorder::getBE16(payload.data() + at);
}

P2PPacket::Register P2PPacket::readRegister() const {
  Register r{0, 0, 0};
  if (payload.size() < 7) return r;
  r.index = static_cast<uint8_t>(payload[0]);
  r.addrId = u32At(1);
  r.localPort = u16At(5);
  return r;
}

P2PPacket::RegisterDone P2PPacket::readRegisterDone() const {
  RegisterDone r{"", 0, false};
  if (payload.size() < 7) return r;
  r.ip = ipText(reinterpret_cast<const uint8_t*>(payload.data()));
  r.port = u16At(4);
  r.cone = payload[6] != 0;
  return r;
}

P2PPacket::Address P2PPacket::readAddress() const {
  Address a{"", 0, 0};
  if (payload.size() < 10) return a;
  a.ip = ipText(reinterpret_cast<const uint8_t*>(payload.data()));
  a.port = u16At(4);
  a.peerId = static_cast<int32_t>(u32At(6));
  return a;
}

int32_t P2PPacket::readPeerId() const { return static_cast<int32_t>(u32At(0)); }
uint32_t P2PPacket::readKind() const { return u32At(0); }
uint32_t P2PPacket::readCookie() const { return type == kRequest ? u32At(4) : u32At(0); }
uint32_t P2PPacket::readOffset() const { return u32At(4); }

P2PPacket::Ack P2PPacket::readAck() const { return Ack{u32At(0), u32At(4), u32At(8)}; }

std::string P2PPacket::ipText(const uint8_t* b) {
  if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) return "";
  char text[16];
  snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

bool P2PPacket::ipBytes(const std::string& text, uint8_t out[4]) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  // s_addr is already in network order, so its bytes are copied as they lie in memory; converting
  // to host order first would reverse them on a little-endian machine.
  const auto* b = reinterpret_cast<const uint8_t*>(&a.s_addr);
  for (int i = 0; i < 4; ++i) out[i] = b[i];
  return true;
}
