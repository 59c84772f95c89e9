#include "core/base/CNetData.h"

void CNetData::init(unsigned char* buffer, int32_t capacity) {
  buffer_ = buffer;
  capacity_ = buffer ? capacity : 0;
  position_ = 0;
}

// 64-bit sum: position + count cannot overflow before the comparison.
bool CNetData::fits(int32_t count) const {
  return buffer_ && static_cast<int64_t>(position_) + count <= capacity_;
}

int CNetData::putByte(int value) {
  if (!fits(1)) return -1;
  buffer_[position_++] = static_cast<unsigned char>(value & 0xFF);
  return position_;
}

int CNetData::putShort(int value) {
  if (!fits(2)) return -1;
  buffer_[position_++] = static_cast<unsigned char>((value >> 8) & 0xFF);
  buffer_[position_++] = static_cast<unsigned char>(value & 0xFF);
  return position_;
}

int CNetData::putInt(int32_t value) {
  if (!fits(4)) return -1;
  uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) {
    buffer_[position_++] = static_cast<unsigned char>((v >> shift) & 0xFF);
  }
  return position_;
}
