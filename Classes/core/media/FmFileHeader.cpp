/*
 * Builds and parses the fixed-size header of a recording. build() encrypts all but the first four
 * bytes of what plaintext() lays out; parse() undoes that and passes the joined bytes to
 * parsePlaintext(), which checks them and splits the extradata. A cipher result of unexpected
 * length counts as failure in both directions.
 */
#include "core/media/FmFileHeader.h"

#include <algorithm>
#include <random>

#include "core/base/CryptoHelpers.h"

std::string FmFileHeader::plaintext(const t_VideoHeader& header, const std::string& extradata) {
  std::string plain(t_VideoHeader::kSize, '\0');
  StreamHeader::write(header, reinterpret_cast<uint8_t*>(plain.data()));
  // Must follow the write, which fills byte 0 itself.
  plain[0] = static_cast<char>(StreamHeader::kRecordingMarkerByte);
  plain += extradata.substr(0, kExtradataRoom);
  // The filler is encrypted and meaningless: it needs no real randomness,
  // only to be initialised.
  static thread_local std::minstd_rand filler(0xf111e4);
  while (plain.size() < kSize) plain.push_back(static_cast<char>(filler() & 0xFF));
  return plain;
}

std::string FmFileHeader::build(const t_VideoHeader& header, const std::string& extradata,
                                const std::string& headerKey) {
  std::string plain = plaintext(header, extradata);
  unsigned char iv[16] = {};
  std::string cipher = EncodeAESWithIV(headerKey, plain.substr(kEncryptedFrom), iv);
  // The 704 bytes are 44 whole AES blocks, so without padding the cipher text has the same length.
  if (cipher.size() != kSize - kEncryptedFrom) return "";
  return plain.substr(0, kEncryptedFrom) + cipher;
}

bool FmFileHeader::parsePlaintext(const uint8_t* plain, size_t length, Parsed* out) {
  if (length < kSize || plain[0] != StreamHeader::kRecordingMarkerByte) return false;
  if (!StreamHeader::read(plain, length, &out->header)) return false;
  const t_VideoHeader& h = out->header;
  // indexCount is the last index, not a length: FmFileReader loops up to and including it, so 69
  // is the most the 70 slots allow.
  if (h.indexCount > kMaxIndexCount) return false;
  // Video takes the room first and audio gets the rest. Sizes of 100 and 40 yield 100 and 19
  // bytes, and extradataCut is set.
  size_t video = std::min<size_t>(h.videoExtradataSize, kExtradataRoom);
  size_t audio = std::min<size_t>(h.audioExtradataSize, kExtradataRoom - video);
  const char* extra = reinterpret_cast<const char*>(plain) + t_VideoHeader::kSize;
  out->videoExtradata.assign(extra, video);
  out->audioExtradata.assign(extra + video, audio);
  out->extradataCut = video + audio < size_t{h.videoExtradataSize} + h.audioExtradataSize;
  return true;
}

bool FmFileHeader::parse(const uint8_t* data, size_t length, const std::string& headerKey,
                         Parsed* out) {
  if (length < kSize || data[0] != StreamHeader::kRecordingMarkerByte) return false;
  unsigned char iv[16] = {};
  std::string cipher(reinterpret_cast<const char*>(data) + kEncryptedFrom, kSize - kEncryptedFrom);
  std::string body = DecodeAESWithIV(headerKey, cipher, iv);
  if (body.size() != kSize - kEncryptedFrom) return false;
  std::string plain = std::string(reinterpret_cast<const char*>(data), kEncryptedFrom) + body;
  return parsePlaintext(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), out);
}
