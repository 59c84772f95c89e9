// A viewer's media reading by the letter, written from the service's
// description of the video screen and of a camera's messages, not from this
// program's classes: the stream header, then key units (one record each,
// decrypted from a zero IV) and chunks (one CBC stream per segment, cut into
// records). Strict where the description is: it notes a fault for every
// record of size 0, filler inside a segment, a key unit that does not hold
// its record, a segment opener out of place, and media before the header.
// One thread feeds it; results are read after feeding stops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace literalviewer {

// AES-128-CBC decryption of the whole 16-byte blocks of cipher (a trailing
// partial block is ignored), no padding removed; iv advances to the last
// ciphertext block. Empty for a key that is not 16 bytes.
std::string decryptBlocks(const std::string& key, const std::string& cipher, unsigned char iv[16]);

class LiteralMediaReader {
 public:
  // Which key frames the camera opens segments with: every one (the LAN
  // stream), or one more than 1000 ms after the last opener, the first
  // after 1000 ms (this PC's relay and P2P output).
  enum class Openers { kEveryKeyFrame, kSpacedBy1000Ms };

  struct Record {
    uint8_t type;  // wire type: 0x80 video, 0x81 audio, 0x82 key frame
    uint32_t time;
    std::string payload;
  };

  LiteralMediaReader(std::string mediaKey, Openers openers);

  void onStreamHeader(const std::string& header);
  void onStreamData(const std::string& bytes, bool isUnit);

  int headers() const { return headers_; }
  const std::vector<Record>& records() const { return records_; }
  const std::vector<std::string>& faults() const { return faults_; }
  int keyUnits() const { return keyUnits_; }
  // The video payloads in order from the first key unit (Annex B H.264).
  std::string video() const;

 private:
  void fault(const std::string& what);
  void cut();
  void take(const Record& r, bool inUnit);

  const std::string key_;
  const Openers openers_;
  int headers_ = 0;
  int keyUnits_ = 0;
  bool headerSeen_ = false;
  unsigned char chainIv_[16] = {};
  std::string reassembly_;
  // The cut stopped on a byte that starts no record: only a segment's last
  // chunk may end so (its zero filler), so no chunk may follow.
  bool stalled_ = false;
  bool anyOpener_ = false;
  uint32_t lastOpener_ = 0;
  std::vector<Record> records_;
  std::vector<std::string> faults_;
};

}  // namespace literalviewer
