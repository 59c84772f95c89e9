/*
 * Writes integers in network byte order into a caller's buffer. Each put asks fits() before
 * touching memory and moves position_ after writing, so a refused value leaves the position
 * unchanged.
 */
#include "core/base/CNetData.h"

#include "core/base/ByteOrder.h"

void CNetData::init(unsigned char* buffer, int32_t capacity) {
  buffer_ = buffer;
  // A null buffer gets capacity 0, whatever the caller passed.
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
  byteorder::putBE16(buffer_ + position_, static_cast<uint16_t>(value));
  position_ += 2;
  return position_;
}

int CNetData::putInt(int32_t value) {
  if (!fits(4)) return -1;
  byteorder::putBE32(buffer_ + position_, static_cast<uint32_t>(value));
  position_ += 4;
  return position_;
}
