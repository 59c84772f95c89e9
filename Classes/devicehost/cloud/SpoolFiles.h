// The file layout an upload spool keeps on disk, and the small file
// operations its two folders share. No state of their own; any thread.
//
// A segment is "<key>.fm" (its bytes) and "<key>.json" (its facts), each
// written under "<name>.part" and renamed; the facts are written last, so
// that data without facts is a segment cut short.
#pragma once

#include <cstdint>
#include <string>

struct CloudSegment;

namespace spoolfiles {

constexpr const char* kData = ".fm";
constexpr const char* kFacts = ".json";
constexpr const char* kPartial = ".part";

// How reading a segment's two files went.
enum class Read {
  kRead,
  // The process is out of descriptors or memory for a moment (a hub that
  // meets many cameras at once): the files are sound and wait for a later
  // try. *error says which.
  kMomentary,
  // Its facts name nothing or its data is missing or empty.
  kBroken,
};
// Reads the segment at base (its path without the file name's ending) into
// out, its bytes only when withData (otherwise only whether they are
// there); *error is the errno of a momentary failure.
Read readSegment(const std::string& base, bool withData, CloudSegment* out, int* error);

// A segment's facts as its facts file holds them.
std::string factsText(const CloudSegment& segment);
// A facts file into segment (bytes untouched); false when the text names no
// object or holds a time that is no 64-bit number.
bool parseFacts(const std::string& text, CloudSegment* segment);

// Writes the whole text to path through a temporary file and a rename, with
// the data on disk before the rename makes it visible and the rename on
// disk before the caller goes on. 0, or the errno that stopped it (nothing
// of the file then stays).
int writeFileAtomically(const std::string& path, const std::string& bytes);
// The whole file at path; *error is 0, or the errno that stopped the read.
std::string readWhole(const std::string& path, int* error);
// A file's size now; -1 when it is gone.
int64_t sizeNow(const std::string& path);
// What a file of that many bytes takes from a disk of that block size.
int64_t blocksOf(int64_t bytes, int64_t block);
// A file name without everything from its first dot: its segment's key.
std::string stemOf(const std::string& fileName);
bool endsWith(const std::string& text, const std::string& tail);

}  // namespace spoolfiles
