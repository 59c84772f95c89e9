/*
 * Builds the units of a transfer's byte stream and finds them again in received bytes. The
 * builders put a head in front of the data. On the way back, cut walks the buffer, asks
 * liveDataLength how long a live unit really is and moves whole units out; parse then splits a
 * live unit into its fields. Nothing is kept between calls except the bytes cut leaves in the
 * caller's buffer.
 */
#include "core/p2p/P2PStreamMessage.h"

#include <algorithm>

#include "core/base/ByteOrder.h"
#include "core/base/CryptoHelpers.h"
#include "core/media/MediaPacketHeader.h"
#include "core/media/StreamHeader.h"

namespace {

// The length field is a separate argument because stream headers and key units write something
// other than the size of data.
std::string liveMessage(uint8_t kind, uint32_t cameraId, uint32_t lengthField, const std::string& data) {
  std::string out;
  out.reserve(P2PStreamMessage::kLiveHeadSize + data.size());
  out.push_back(static_cast<char>(kind));
  byteorder::appendBE32(out, cameraId);
  byteorder::appendBE32(out, lengthField);
  return out + data;
}

}  // namespace

// Adds the 9-byte head and rounds up to whole blocks: 100 becomes 109, then 112. The 64-bit
// constants widen the sum, so a payload size near the 32-bit limit does not overflow.
uint64_t P2PStreamMessage::keyUnitDataSize(uint32_t payloadSize) {
  constexpr uint64_t kPacketHead = 9;
  constexpr uint64_t kBlock = 16;
  return (payloadSize + kPacketHead + kBlock - 1) / kBlock * kBlock;
}

std::string P2PStreamMessage::live(uint8_t kind, uint32_t cameraId, const std::string& data) {
  return liveMessage(kind, cameraId, static_cast<uint32_t>(data.size()), data);
}

std::string P2PStreamMessage::streamHeader(uint32_t cameraId, const std::string& block) {
  // A header longer than the block still says 708: readers take the length
  // from the transport.
  return liveMessage(kStreamHeader, cameraId, kHeaderInfo, block);
}

std::string P2PStreamMessage::keyUnit(uint32_t cameraId, uint32_t payloadSize, const std::string& cipher) {
  return liveMessage(kKeyUnit, cameraId, payloadSize, cipher);
}

std::string P2PStreamMessage::chunk(uint32_t cameraId, const std::string& cipher) {
  return live(kChunk, cameraId, cipher);
}

std::string P2PStreamMessage::file(const std::string& data) {
  std::string out(1, static_cast<char>(kFileKind));
  byteorder::appendBE32(out, static_cast<uint32_t>(data.size()));
  return out + data;
}

bool P2PStreamMessage::parse(const uint8_t* message, size_t length, Parsed* out) {
  // On failure out is left untouched.
  if (length <= kLiveHeadSize) return false;
  if (message[0] < kStreamHeader || message[0] > kChunk) return false;
  out->kind = message[0];
  out->cameraId = byteorder::getBE32(message + 1);
  out->payload = message + kLiveHeadSize;
  out->payloadSize = length - kLiveHeadSize;
  return true;
}

// The payload pointer leads into message's own bytes, so message must outlive the use of out and
// stay unchanged.
bool P2PStreamMessage::parse(const std::string& message, Parsed* out) {
  return parse(reinterpret_cast<const uint8_t*>(message.data()), message.size(), out);
}

uint64_t P2PStreamMessage::liveDataLength(const uint8_t* head, size_t available, const KeySource& mediaKey) {
  const uint8_t kind = head[0];
  const uint32_t field = byteorder::getBE32(head + 5);
  const uint8_t* data = head + kLiveHeadSize;
  // Needs available to be at least kLiveHeadSize, or this wraps; cut calls with ten bytes or more.
  const size_t have = available - kLiveHeadSize;
  if (kind == kStreamHeader) {
    // A header block (its field 708) holding a live stream header: the
    // header's own length, 589 plus the two extradata sizes at offsets 23
    // and 25, when that exceeds the block.
    constexpr size_t kSizesEnd = 27;
    if (field != kHeaderInfo) return field;
    if (have < kSizesEnd) return 0;
    if (data[0] != StreamHeader::kLiveMarkerByte) return field;
    // Extradata sizes 100 and 40 give 729, which exceeds 708 and wins; 20 and 10 give 619, and the
    // field's 708 stands.
    const uint64_t whole = t_VideoHeader::kSize + byteorder::getBE16(data + 23) + byteorder::getBE16(data + 25);
    return std::max<uint64_t>(field, whole);
  }
  if (kind != kKeyUnit) return field;
  constexpr uint32_t kBlock = 16;
  const uint64_t fromPayloadSize = keyUnitDataSize(field);
  // A ciphertext length is a multiple of 16, so any other field must be a payload size. Without a
  // key source the ambiguous case is read the same way.
  if (field % kBlock != 0 || !mediaKey) return fromPayloadSize;
  if (have < kBlock) return 0;
  unsigned char iv[kBlock] = {};
  const std::string first = DecodeAESWithIV(mediaKey(), std::string(reinterpret_cast<const char*>(data), kBlock), iv);
  MediaPacketHeader record;
  if (first.size() != kBlock || !MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(first.data()), &record)) {
    return fromPayloadSize;
  }
  // The field holds the ciphertext's length: the record in whole blocks.
  if (keyUnitDataSize(record.size) == field && record.size != field) return field;
  return fromPayloadSize;
}

void P2PStreamMessage::cut(bool live, std::string& buffer, std::vector<std::string>* out,
                           const KeySource& mediaKey) {
  size_t pos = 0;
  // A message is at least its head and one data byte.
  const size_t least = (live ? kLiveHeadSize : kFileHeadSize) + 1;
  // This minimum also keeps the head reads below inside the buffer.
  while (buffer.size() - pos >= least) {
    uint8_t kind = static_cast<uint8_t>(buffer[pos]);
    if (live) {
      uint32_t camera = byteorder::getBE32(buffer.data() + pos + 1);
      uint32_t field = byteorder::getBE32(buffer.data() + pos + 5);
      if (kind < kStreamHeader || kind > kChunk || camera == 0 || field < 1 || field > kMaxLength) {
        // Moving a single byte lets the search find the next valid head, wherever it starts.
        ++pos;
        continue;
      }
      const uint64_t n = liveDataLength(reinterpret_cast<const uint8_t*>(buffer.data()) + pos, buffer.size() - pos,
                                        mediaKey);
      // Zero can only mean "wait" here, since a field of 0 was skipped above.
      if (n == 0) break;  // the head does not tell yet
      // The computed length can exceed the field, so it is checked again: a key unit's field of
      // 1,380,000 read as a payload size comes to 1,380,016.
      if (n > kMaxLength) {
        ++pos;
        continue;
      }
      if (buffer.size() - pos < kLiveHeadSize + n) break;
      out->push_back(buffer.substr(pos, kLiveHeadSize + n));
      pos += kLiveHeadSize + n;
    } else {
      uint32_t n = byteorder::getBE32(buffer.data() + pos + 1);
      // File units share the value 1 with live stream headers, so the live flag must match the
      // transfer.
      if (kind != kFileKind || n < 1 || n > kMaxLength) {
        ++pos;
        continue;
      }
      if (buffer.size() - pos < kFileHeadSize + n) break;
      out->push_back(buffer.substr(pos + kFileHeadSize, n));
      pos += kFileHeadSize + n;
    }
  }
  // Removes taken and skipped bytes in one go. What stays starts at the incomplete unit, which the
  // next call examines again from its head.
  buffer.erase(0, pos);
}
