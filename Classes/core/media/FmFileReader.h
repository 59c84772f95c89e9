// Reads a ".fm" recording: its header, its per-second index and the media
// records of each indexed segment, stopping at the last whole record when the
// file was cut short. A value object used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/media/FmFileHeader.h"
#include "core/media/MediaChunkReassembler.h"

class FmFileReader {
 public:
  enum class Status { kOk, kShort, kBadHeader, kBadIndex };

  // One indexed second: its key unit and the chained stream after it.
  struct Segment {
    uint32_t second = 0;
    uint32_t offset = 0;  // from the first body byte
    uint32_t keyUnitSize = 0;
    uint32_t chainSize = 0;  // bytes present, whole blocks only
    bool cut = false;        // the file ends inside this segment
  };

  // body: the whole file (header included).
  Status open(std::string file, const std::string& headerKey);
  const FmFileHeader::Parsed& header() const { return header_; }
  const std::vector<Segment>& segments() const { return segments_; }
  std::string keyUnit(const Segment& s) const;
  std::string chain(const Segment& s) const;
  // Every whole record of every segment, in file order, decrypted with the
  // camera key.
  std::vector<MediaChunkReassembler::Record> records(const std::string& packetKey) const;

 private:
  Status indexSegments();

  std::string file_;
  FmFileHeader::Parsed header_;
  std::vector<Segment> segments_;
};
