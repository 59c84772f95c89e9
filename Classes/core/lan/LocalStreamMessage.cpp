/*
 * Turns stream records into bytes and back. The builders return a complete record to send; the
 * parsers look only at the front of the caller's receive buffer and set their outputs just when
 * they return kItem. The caller then drops the consumed bytes and calls again, or reads more from
 * the connection after kNeedMore.
 */
#include "core/lan/LocalStreamMessage.h"

#include "core/base/ByteOrder.h"

namespace {

std::string item(uint8_t kind, const std::string& cipher) {
  std::string out(1, static_cast<char>(kind));
  byteorder::appendBE32(out, static_cast<uint32_t>(cipher.size()));
  return out + cipher;
}

}  // namespace

std::string LocalStreamMessage::streamHeader(const std::string& header) {
  if (header.size() > 0xFFFF) return "";
  uint8_t len[kHeaderLengthSize];
  byteorder::putLE16(len, static_cast<uint16_t>(header.size()));
  return std::string(reinterpret_cast<const char*>(len), kHeaderLengthSize) + header;
}

std::string LocalStreamMessage::keyUnit(const std::string& cipher) { return item(kKeyUnit, cipher); }

std::string LocalStreamMessage::chunk(const std::string& cipher) { return item(kChunk, cipher); }

LocalStreamMessage::Parse LocalStreamMessage::parseHeader(const uint8_t* data, size_t length,
                                                          size_t* consumed, std::string* header) {
  if (length < kHeaderLengthSize) return Parse::kNeedMore;
  size_t n = byteorder::getLE16(data);
  // A header of 300 bytes starts with 2C 01 and is complete once 302 bytes are there.
  if (length < kHeaderLengthSize + n) return Parse::kNeedMore;
  header->assign(reinterpret_cast<const char*>(data) + kHeaderLengthSize, n);
  *consumed = kHeaderLengthSize + n;
  return Parse::kItem;
}

LocalStreamMessage::Parse LocalStreamMessage::parseItem(const uint8_t* data, size_t length,
                                                        size_t* consumed, uint8_t* kind,
                                                        std::string* cipher) {
  if (length < 1) return Parse::kNeedMore;
  // The kind is judged from the first byte, so a stream out of step fails at once instead of
  // waiting for a full item head.
  if (data[0] != kKeyUnit && data[0] != kChunk) return Parse::kError;
  if (length < kItemHeadSize) return Parse::kNeedMore;
  uint32_t n = byteorder::getBE32(data + 1);
  // Must come before the wait below, or a bogus length near 4 GB would keep the caller buffering.
  if (n > kMaxItem) return Parse::kError;
  if (length < kItemHeadSize + size_t{n}) return Parse::kNeedMore;
  *kind = data[0];
  cipher->assign(reinterpret_cast<const char*>(data) + kItemHeadSize, n);
  *consumed = kItemHeadSize + size_t{n};
  return Parse::kItem;
}
