/*
 * Computes an MD5 digest piece by piece. update gathers input into 64-byte blocks and passes them
 * to transform, which mixes each into state_; finalize adds the padding and bit length and writes
 * digest_, which hexdigest prints. Input must be complete before finalize, because digest_ is not
 * written again afterwards.
 */
#include "core/base/MD5.h"

#include <cstring>

#include "core/base/ByteOrder.h"

namespace {

// Shift amounts per round and the sine-derived constants of RFC 1321.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// n must lie in 1..31, since a shift by 32 is undefined; the amounts in kShift run from 4 to 23.
uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

MD5::MD5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void MD5::transform(const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = byteorder::getLE32(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each round of 16 steps has its own mixing function and visits all 16 words once in its own
    // order: step 16 reads word 1, step 32 word 5 and step 48 word 0.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Computed before the registers shift along, because it needs the old values of all four.
    uint32_t rotated = b + rotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = rotated;
  }
  // Adding to the old state, not replacing it, chains this block to the ones before.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void MD5::update(const unsigned char* data, size_t length) {
  // Bytes already waiting in buffer_, taken before count_ moves on. The low word is enough, as
  // 2^32 bits is a whole number of 64-byte blocks.
  size_t index = (count_[0] / 8) % 64;
  uint64_t bits = (uint64_t(count_[1]) << 32 | count_[0]) + uint64_t(length) * 8;
  count_[0] = static_cast<uint32_t>(bits);
  count_[1] = static_cast<uint32_t>(bits >> 32);
  size_t room = 64 - index;
  if (length < room) {
    if (length) memcpy(buffer_ + index, data, length);
    return;
  }
  memcpy(buffer_ + index, data, room);
  transform(buffer_);
  size_t i = room;
  for (; i + 64 <= length; i += 64) transform(data + i);
  memcpy(buffer_, data + i, length - i);
}

void MD5::finalize() {
  if (finalized_) return;
  // The length is saved first because the padding goes through update, which advances count_.
  unsigned char bits[8];
  byteorder::putLE32(bits, count_[0]);
  byteorder::putLE32(bits + 4, count_[1]);
  size_t index = (count_[0] / 8) % 64;
  // Padding stops 8 bytes short of a block end, leaving room for the length: with 3 bytes waiting
  // it is 53 (3 + 53 + 8 = 64), with 60 it is 60 (60 + 60 + 8 = 128). It is at most 64, the size
  // of kPadding.
  size_t padLength = index < 56 ? 56 - index : 120 - index;
  static const unsigned char kPadding[64] = {0x80};
  update(kPadding, padLength);
  update(bits, 8);
  for (int i = 0; i < 4; ++i) byteorder::putLE32(digest_ + 4 * i, state_[i]);
  memset(buffer_, 0, sizeof buffer_);
  count_[0] = count_[1] = 0;
  finalized_ = true;
}

std::string MD5::hexdigest() const {
  if (!finalized_) return "";
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest_) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

std::string MD5::md5Hex(const std::string& text) {
  MD5 md5;
  md5.update(text.data(), text.size());
  md5.finalize();
  return md5.hexdigest();
}
