// The unit of the byte stream a P2P transfer carries, and the cutter that
// finds whole units in received bytes. Stateless; any thread.
//
//   live (request kind 1):  u8 kind (1 header, 2 unit, 3 chunk) | u32 camera id (!= 0)
//                           | u32 length n | n bytes
//   file (other kinds):     u8 1 | u32 length n | n bytes
//   n is 1 .. 1,380,000; all integers big-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class P2PStreamMessage {
 public:
  static constexpr uint32_t kMaxLength = 1380000;
  static constexpr size_t kLiveHeadSize = 9;
  static constexpr size_t kFileHeadSize = 5;

  static std::string live(uint8_t kind, uint32_t cameraId, const std::string& data);
  static std::string file(const std::string& data);

  // Takes every whole message from the front of buffer: live messages whole
  // (head and data), file messages as their data only. Bytes that cannot
  // start a valid message are skipped one at a time; an incomplete message
  // stays in the buffer.
  static void cut(bool live, std::string& buffer, std::vector<std::string>* out);
};
