// The UDP datagram of the peer protocol and the payload of each type: the one
// place that reads and writes its bytes. A value type; any thread.
//
//   0      1              5              9
//   +------+--------------+--------------+------------------------+
//   | type | sender id    | target id    | payload (by type)      |
//   | u8   | s32 BE       | s32 BE       |                        |
//   +------+--------------+--------------+------------------------+
//   sender id: -1 before the rendezvous server assigned one; target 0 to the
//   server, the assigned id in type 2. Payload integers are big-endian;
//   "addr" is four IPv4 bytes in network order.
//     1  register      u8 index, u32 addrId, u16 local port       (7)
//     2  register done addr, u16 public port, u8 cone flag         (7)
//     3, 6, 9, 16, 148 u32 peer id                                 (4)
//     4, 7, 18         addr, u16 port, u32 peer id                 (10)
//     144 request      u32 kind, u32 cookie                        (8)
//     145 data         u32 cookie, u32 offset, 1..1380 bytes       (9+)
//     146 ack          u32 cookie, u32 offset, u32 resend count    (12)
//     147, 149         u32 cookie                                  (4)
//     0, 5, 8, 17, 19, 255: none
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class P2PPacket {
 public:
  enum Type : uint8_t {
    kKeepAlive = 0,
    kRegister = 1,
    kRegisterDone = 2,
    kConnect = 3,
    kPunchRequest = 4,
    kPunch = 5,
    kPunchReport = 6,
    kPeerReady = 7,
    kReady = 8,
    kPeerAddress = 9,
    kPeerUnavailable = 16,
    kRegisterAgain = 17,
    kLanDetectRequest = 18,
    kLanDetect = 19,
    kRequest = 144,
    kData = 145,
    kAck = 146,
    kStop = 147,
    kPeerFailed = 148,
    kCancel = 149,
    kSignOff = 255,
  };

  static constexpr size_t kHeaderSize = 9;
  static constexpr size_t kPieceSize = 1380;
  static constexpr size_t kDataHeadSize = 8;  // cookie + offset before the piece

  uint8_t type = 0;
  int32_t sender = -1;
  int32_t target = 0;
  std::string payload;

  P2PPacket() = default;
  P2PPacket(uint8_t t, int32_t from, int32_t to, std::string body = std::string())
      : type(t), sender(from), target(to), payload(std::move(body)) {}

  std::string encode() const;
  // False when the datagram is shorter than the header or than the fixed
  // fields of its type (unknown types need only the header), or when a data
  // piece is empty or longer than one piece.
  static bool parse(const uint8_t* data, size_t size, P2PPacket* out);
  static bool parse(const std::string& bytes, P2PPacket* out) {
    return parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  }
  static size_t fixedPayloadSize(uint8_t type);

  // Payload builders.
  static std::string registerPayload(uint8_t index, uint32_t addrId, uint16_t localPort);
  static std::string registerDonePayload(const std::string& ip, uint16_t port, bool cone);
  static std::string peerIdPayload(int32_t peerId);
  static std::string addressPayload(const std::string& ip, uint16_t port, int32_t peerId);
  static std::string requestPayload(uint32_t kind, uint32_t cookie);
  static std::string dataPayload(uint32_t cookie, uint32_t offset, const char* piece, size_t len);
  static std::string ackPayload(uint32_t cookie, uint32_t offset, uint32_t count);
  static std::string cookiePayload(uint32_t cookie);

  // Payload readers; valid on a packet that parse() accepted for its type.
  struct Register {
    uint8_t index;
    uint32_t addrId;
    uint16_t localPort;
  };
  struct RegisterDone {
    std::string ip;  // "" for 0.0.0.0
    uint16_t port;
    bool cone;
  };
  struct Address {
    std::string ip;  // "" for 0.0.0.0
    uint16_t port;
    int32_t peerId;
  };
  struct Ack {
    uint32_t cookie;
    uint32_t offset;
    uint32_t count;
  };
  Register readRegister() const;
  RegisterDone readRegisterDone() const;
  Address readAddress() const;
  int32_t readPeerId() const;  // types 3, 6, 9, 16, 148
  uint32_t readKind() const;   // 144
  uint32_t readCookie() const;  // 144 (second field), 145, 146, 147, 149 (first)
  uint32_t readOffset() const;  // 145
  const char* pieceData() const { return payload.data() + kDataHeadSize; }
  size_t pieceSize() const { return payload.size() - kDataHeadSize; }
  Ack readAck() const;

  // Dotted text of four network-order bytes; "" for 0.0.0.0 (no address).
  static std::string ipText(const uint8_t* bytes);
  // The four network-order bytes of dotted IPv4 text; false when it is not one.
  static bool ipBytes(const std::string& text, uint8_t out[4]);

 private:
  uint32_t u32At(size_t at) const;
  uint16_t u16At(size_t at) const;
};
