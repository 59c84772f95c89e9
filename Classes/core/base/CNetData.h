// Bounded big-endian writer over a buffer its caller owns. Not shared: each
// use is local to one call on one thread.
#pragma once

#include <cstdint>

class CNetData {
 public:
  CNetData() = default;
  virtual ~CNetData() = default;

  void init(unsigned char* buffer, int32_t capacity);
  // Each returns the new position, or -1 (nothing written) when the value
  // does not fit.
  int putByte(int value);
  int putShort(int value);
  int putInt(int32_t value);
  void clear() { position_ = 0; }

  int32_t position() const { return position_; }

 private:
  bool fits(int32_t count) const;

  unsigned char* buffer_ = nullptr;
  int32_t capacity_ = 0;
  int32_t position_ = 0;
};
