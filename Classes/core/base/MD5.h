// One RFC 1321 digest context, a plain value owned by one caller at a time
// (no locking); md5Hex is the one-call form the rest of the program uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MD5 {
 public:
  MD5();

  void update(const unsigned char* data, size_t length);
  void update(const char* data, size_t length) {
    update(reinterpret_cast<const unsigned char*>(data), length);
  }
  // Completes the digest; a second call changes nothing.
  void finalize();
  // 32 lower-case hex digits; "" until finalize has run.
  std::string hexdigest() const;

  // The lower-case hex digest of all bytes of text (zero bytes included).
  static std::string md5Hex(const std::string& text);

  // The compression function on one 64-byte block.
  void transform(const unsigned char block[64]);

 private:
  bool finalized_ = false;
  unsigned char buffer_[64] = {};
  uint32_t count_[2] = {0, 0};  // bits so far, low word first
  uint32_t state_[4];
  unsigned char digest_[16] = {};
};
