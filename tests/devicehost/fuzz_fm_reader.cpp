// Fuzzes the ".fm" reader. Input: a 708-byte plaintext header followed by a
// body; the header is encrypted here so that mutations reach the index and
// segment logic, then the raw input itself is read as a file too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/CryptoHelpers.h"
#include "core/media/FmFileHeader.h"
#include "core/media/FmFileReader.h"

namespace {

const std::string kHeaderKey = "fuzz-header-key!";
const std::string kPacketKey = "fuzz-packet-key!";

void readAll(const std::string& file) {
  FmFileReader reader;
  if (reader.open(file, kHeaderKey) != FmFileReader::Status::kOk) return;
  for (const auto& s : reader.segments()) {
    (void)reader.keyUnit(s);
    (void)reader.chain(s);
  }
  (void)reader.records(kPacketKey);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  readAll(input);
  if (size < FmFileHeader::kSize) return 0;
  unsigned char iv[16] = {};
  std::string cipher = EncodeAESWithIV(kHeaderKey, input.substr(4, FmFileHeader::kSize - 4), iv);
  readAll(input.substr(0, 4) + cipher + input.substr(FmFileHeader::kSize));
  return 0;
}
