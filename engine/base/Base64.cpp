/*
 * Converts between bytes and base64 text, three bytes to four characters, in malloc buffers handed
 * to the caller only on success. The encoder works group by group; the decoder feeds six bits at a
 * time through an accumulator and frees its buffer on bad input.
 */
#include "base/Base64.h"

#include <cstdlib>
#include <cstring>

namespace cocos2d {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int decodeChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

int base64Encode(const unsigned char* in, unsigned int inLength, char** out) {
  if (!out) return 0;
  *out = nullptr;
  // Empty input is no error: it yields an allocated empty string and a return of 0, so only *out
  // tells it from failure.
  if (!in && inLength) return 0;
  // Rounds up to whole groups, so 4 bytes need 8 characters; widening first keeps the + 2 from
  // wrapping.
  size_t outLength = (static_cast<size_t>(inLength) + 2) / 3 * 4;
  char* buffer = static_cast<char*>(malloc(outLength + 1));
  if (!buffer) return 0;
  size_t o = 0;
  for (unsigned int i = 0; i < inLength; i += 3) {
    unsigned int remain = inLength - i;
    // A lone byte 77 gives the indexes 19 and 16 and two pads: "TQ==".
    unsigned int v = static_cast<unsigned int>(in[i]) << 16;
    if (remain > 1) v |= static_cast<unsigned int>(in[i + 1]) << 8;
    if (remain > 2) v |= in[i + 2];
    buffer[o++] = kAlphabet[(v >> 18) & 63];
    buffer[o++] = kAlphabet[(v >> 12) & 63];
    buffer[o++] = remain > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    buffer[o++] = remain > 2 ? kAlphabet[v & 63] : '=';
  }
  buffer[o] = '\0';
  *out = buffer;
  return static_cast<int>(o);
}

// Skips whitespace (line-wrapped input decodes); any other foreign character,
// or data after the padding, fails the whole decode.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!in || inLength == 0) return 0;
  // The extra 3 covers a last group without padding: 7 characters get room for 6 bytes and give 5.
  unsigned char* buffer = static_cast<unsigned char*>(malloc(inLength / 4 * 3 + 3));
  if (!buffer) return 0;
  size_t o = 0;
  unsigned int acc = 0;
  int bits = 0;
  int padding = 0;
  for (unsigned int i = 0; i < inLength; ++i) {
    unsigned char c = in[i];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int d = decodeChar(c);
    if (d < 0 || padding > 0) {
      free(buffer);
      return 0;
    }
    acc = (acc << 6) | static_cast<unsigned int>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // For "TQ==" acc is 19 * 64 + 16 = 1232 with 4 bits left over, and 1232 >> 4 is 77.
      buffer[o++] = static_cast<unsigned char>((acc >> bits) & 0xFF);
    }
  }
  if (padding > 2 || o == 0) {
    free(buffer);
    return 0;
  }
  *out = buffer;
  return static_cast<int>(o);
}

}  // namespace cocos2d
