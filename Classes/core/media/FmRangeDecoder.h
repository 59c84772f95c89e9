// Cuts the media records out of one downloaded byte range of a ".fm"
// recording, given the recording's parsed header. Stateless codec; any
// thread.
//
// A range starts at an index entry e (file offset 708 + offset[e]):
//
//   | key blob e (size[e]) | chain e .. offset[j] | key blob j | chain j ...
//
//   key blob: AES-CBC (media key, zero IV) of one or more records
//   chain:    AES-CBC (media key, zero IV) of the records up to the next
//             entry j whose offset lies beyond the key blob (j <= last entry)
//   record:   MediaPacketHeader wire form (9 bytes) + payload
// Every piece is bounded by the body actually received; a piece the body
// does not hold whole ends the cutting, so a short or hostile range never
// reads past its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/media/StreamHeader.h"

class FmRangeDecoder {
 public:
  // The plaintext of the stream starts here in a file.
  static constexpr uint64_t kDataOffset = 708;
  // A record promising more than this is corruption, not media.
  static constexpr uint32_t kMaxRecordPayload = 8u << 20;

  // The highest index entry the 70-entry tables can give for this header.
  static int lastEntry(const t_VideoHeader& header);
  // Entry i names a key frame: a size, and (above entry 0) an offset.
  static bool usable(const t_VideoHeader& header, int i);
  // The usable entry whose blob starts at rel (relative to the data
  // offset); -1 when none does.
  static int entryAt(const t_VideoHeader& header, uint64_t rel);

  // Records of the range whose first byte is the file offset start.
  static std::vector<std::string> decode(const t_VideoHeader& header, uint64_t start,
                                         const std::string& body, const std::string& mediaKey);
  // The whole key blob of one entry decrypted in one piece (previews,
  // thumbnails): its first whole record, or "" when it holds none.
  static std::string firstRecord(const std::string& blob, const std::string& mediaKey);
  // Appends the whole records at the front of a plaintext; stops at the
  // first byte that does not open a record that fits.
  static void splitRecords(const std::string& plain, std::vector<std::string>* out);
};
