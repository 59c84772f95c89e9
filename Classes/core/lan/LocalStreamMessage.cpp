#include "core/lan/LocalStreamMessage.h"

#include "core/base/ByteOrder.h"

std::string LocalStreamMessage::streamHeader(const std::string& header) {
  if (header.size() > 0xFFFF) return "";
  uint8_t len[2];
  byteorder::putLE16(len, static_cast<uint16_t>(header.size()));
  return std::string(reinterpret_cast<const char*>(len), 2) + header;
}

std::string LocalStreamMessage::keyUnit(const std::string& cipher) {
  return std::string(1, '\x02') + byteorder::intToNetworkBytes(static_cast<uint32_t>(cipher.size())) +
         cipher;
}

std::string LocalStreamMessage::chunk(const std::string& cipher) {
  return std::string(1, '\x03') + byteorder::intToNetworkBytes(static_cast<uint32_t>(cipher.size())) +
         cipher;
}

LocalStreamMessage::Parse LocalStreamMessage::parseHeader(const uint8_t* data, size_t length,
                                                          size_t* consumed, std::string* header) {
  if (length < 2) return Parse::kNeedMore;
  size_t n = byteorder::getLE16(data);
  if (length < 2 + n) return Parse::kNeedMore;
  header->assign(reinterpret_cast<const char*>(data) + 2, n);
  *consumed = 2 + n;
  return Parse::kItem;
}

LocalStreamMessage::Parse LocalStreamMessage::parseItem(const uint8_t* data, size_t length,
                                                        size_t* consumed, uint8_t* kind,
                                                        std::string* cipher) {
  if (length < 1) return Parse::kNeedMore;
  if (data[0] != 2 && data[0] != 3) return Parse::kError;
  if (length < 5) return Parse::kNeedMore;
  uint32_t n = byteorder::getBE32(data + 1);
  if (n > kMaxItem) return Parse::kError;
  if (length < 5 + size_t{n}) return Parse::kNeedMore;
  *kind = data[0];
  cipher->assign(reinterpret_cast<const char*>(data) + 5, n);
  *consumed = 5 + size_t{n};
  return Parse::kItem;
}
