// The unit of the byte stream a P2P transfer carries: the builders of its
// messages, the reader of one whole live message, and the cutter that finds
// whole units in received bytes. Stateless; any thread.
//
// live (request kind 1):
//   0      1              5              9
//   +------+--------------+--------------+------------------------+
//   | kind |  camera id   |    length    |  data ...              |
//   +------+--------------+--------------+------------------------+
//   kind 1 stream header: length reads 708 (kHeaderInfo), data the
//          stream-header block (a longer header is sent whole)
//   kind 2 key unit:      length is the key frame's payload size, data
//          its ciphertext (the payload rounded up to 16-byte blocks)
//   kind 3 chunk:         length is the data's, data whole 16-byte blocks
//   camera id != 0
//
// file (every other request kind):
//   0      1              5
//   +------+--------------+------------------------+
//   |  01  |   length n   |  n bytes               |
//   +------+--------------+------------------------+
//
// All integers big-endian; the cutter takes lengths 1 .. 1,380,000 only.
//
// The transport is one byte stream, so the cutter finds where a live
// message ends from its head: the length field for chunks; for a stream
// header the field (708) or, when longer, the header's own length (589 plus
// the two extradata sizes it announces): a longer header is sent whole.
// Cameras fill a key unit's field two ways: with the frame's payload size
// (this PC's output: the ciphertext is the 9-byte packet head and the
// payload in whole 16-byte blocks, keyUnitDataSize) or with the ciphertext's
// own length. A field that is not a multiple of 16 can only be the first;
// otherwise the unit's first block, decrypted from the zero IV it starts
// from, holds the record's size and tells which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class P2PStreamMessage {
 public:
  // The request kind that asks for the live stream; any other asks for a file.
  static constexpr uint32_t kLiveRequest = 1;

  static constexpr uint8_t kStreamHeader = 1;
  static constexpr uint8_t kKeyUnit = 2;
  static constexpr uint8_t kChunk = 3;
  static constexpr uint8_t kFileKind = 1;

  static constexpr uint32_t kMaxLength = 1380000;
  static constexpr size_t kLiveHeadSize = 9;
  static constexpr size_t kFileHeadSize = 5;
  // What a stream-header message's length field says, whatever it carries.
  static constexpr uint32_t kHeaderInfo = 708;

  // One whole live message as read: its data stays in the caller's buffer.
  struct Parsed {
    uint8_t kind = 0;
    uint32_t cameraId = 0;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
  };

  // The ciphertext behind a key unit whose frame payload is payloadSize bytes.
  static uint64_t keyUnitDataSize(uint32_t payloadSize);

  // A live message whose length field is the data's own length.
  static std::string live(uint8_t kind, uint32_t cameraId, const std::string& data);
  // The device host's three live messages, with the length field it writes.
  static std::string streamHeader(uint32_t cameraId, const std::string& block);
  static std::string keyUnit(uint32_t cameraId, uint32_t payloadSize, const std::string& cipher);
  static std::string chunk(uint32_t cameraId, const std::string& cipher);
  static std::string file(const std::string& data);

  // Reads a whole live message as the transport delivered it: its length is
  // the message's, the length field is not consulted. False for 9 bytes or
  // fewer and for kinds other than 1..3.
  static bool parse(const uint8_t* message, size_t length, Parsed* out);
  static bool parse(const std::string& message, Parsed* out);

  // Takes every whole message from the front of buffer: live messages whole
  // (head and data), file messages as their data only. Bytes that cannot
  // start a valid message are skipped one at a time; an incomplete message
  // stays in the buffer. mediaKey (may be empty) gives the account's media
  // key, asked for only to read a key unit whose field is ambiguous;
  // without a usable key the field counts as a payload size.
  using KeySource = std::function<std::string()>;
  static void cut(bool live, std::string& buffer, std::vector<std::string>* out,
                  const KeySource& mediaKey = {});

  // The data length of the live message whose head starts at, or 0 while
  // the bytes there do not yet tell (the caller waits for more). available:
  // bytes from head on. Exposed for tests.
  static uint64_t liveDataLength(const uint8_t* head, size_t available, const KeySource& mediaKey);
};
