// Values and small helpers the player tests share: one definition each, so
// tests compiled together agree on what a name means.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/media/MediaChunkReassembler.h"
#include "core/media/MediaPacketHeader.h"

// The account's sixteen-byte keys: the server's, which seals the recording
// headers, and the media key the cameras seal their packets with.
const std::string kHeaderKey = "0123456789abcdef";
const std::string kMediaKey = "fedcba9876543210";
// The session token the viewer signs in to the gateway stand-in with.
const std::string kViewerToken = "00112233445566778899aabbccddeeff";
// How long a live stream through the stand-ins may take to come; a recorded
// one, fetched and decrypted first, gets longer.
constexpr int kWaitMs = 20000;
constexpr int kRecordedWaitMs = 30000;

inline int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A record as it travels: its header in wire order, then its payload.
inline std::string wire(const MediaChunkReassembler::Record& r) {
  std::string bytes(MediaPacketHeader::kSize, '\0');
  r.header.writeWire(reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes + r.payload;
}
