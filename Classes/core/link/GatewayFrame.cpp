#include "core/link/GatewayFrame.h"

#include "core/base/ByteOrder.h"
#include "core/base/CryptoHelpers.h"

namespace GatewayFrame {

namespace {

constexpr size_t kRsaBlock = 128;
constexpr size_t kAesBlock = 16;

// Strips PKCS#7 padding, which every writer of a 0xFE body applies; false
// when it is not there. A body under another key decrypts to noise that
// the lenient unpadding of DecodeAES would pass on as a frame: this tells
// the two apart for all but about 1 in 256 such bodies.
bool stripPadding(std::string* plain) {
  if (plain->empty()) return false;
  size_t n = static_cast<unsigned char>(plain->back());
  if (n == 0 || n > kAesBlock || n > plain->size()) return false;
  for (size_t i = plain->size() - n; i < plain->size(); ++i) {
    if (static_cast<unsigned char>((*plain)[i]) != n) return false;
  }
  plain->resize(plain->size() - n);
  return true;
}

}  // namespace

uint8_t effectiveMode(int mode) {
  if (mode == kModeAes || mode == kModeRsa) return static_cast<uint8_t>(mode);
  return kModePlain;
}

uint8_t checkByte(uint8_t mode, const std::string& body) {
  uint8_t length[4];
  byteorder::putBE32(length, static_cast<uint32_t>(body.size()));
  uint8_t check = kStartByte ^ mode;
  for (uint8_t b : length) check ^= b;
  for (char c : body) check ^= static_cast<uint8_t>(c);
  return check;
}

bool wrap(uint8_t mode, const std::string& protectedBody, std::string* frame) {
  if (!frame || protectedBody.size() > kMaxBodyLength) return false;
  mode = effectiveMode(mode);
  frame->clear();
  frame->reserve(protectedBody.size() + kOverhead);
  frame->push_back(static_cast<char>(kStartByte));
  frame->push_back(static_cast<char>(mode));
  byteorder::appendBE32(*frame, static_cast<uint32_t>(protectedBody.size()));
  frame->append(protectedBody);
  frame->push_back(static_cast<char>(checkByte(mode, protectedBody)));
  return true;
}

bool protectBody(uint8_t mode, const std::string& plainBody, const std::string& aesKey,
                 const std::string& rsaPublicKey, std::string* out) {
  if (!out) return false;
  switch (effectiveMode(mode)) {
    case kModeAes:
      if (aesKey.empty()) return false;
      *out = EncodeAES(aesKey, plainBody, true);
      return !out->empty();
    case kModeRsa: {
      if (rsaPublicKey.empty()) return false;
      *out = EncodeRSA(rsaPublicKey, plainBody, static_cast<int>(kRsaBlock));
      // Every 128-byte chunk must come back: a block that failed to encrypt
      // would otherwise leave a hole the server cannot detect.
      size_t blocks = (plainBody.size() + kRsaBlock - 1) / kRsaBlock;
      return !out->empty() && out->size() == blocks * kRsaBlock;
    }
    default:
      *out = plainBody;
      return true;
  }
}

std::string openBody(uint8_t mode, const std::string& body, const std::string& aesKey) {
  if (mode != kModeAes) return body;
  if (aesKey.empty()) return std::string();
  std::string plain = DecodeAES(aesKey, body, false);
  if (!stripPadding(&plain)) return std::string();
  return plain;
}

uint32_t nextSequence(uint32_t value) {
  return value >= kSequenceWrap ? 1 : value + 1;
}

}  // namespace GatewayFrame
