// Reads the range a partial-content response claims to carry from its
// header text (the raw lines as received). Stateless; any thread.
//
//   Content-Range: bytes <first>-<last>/<total>     (names in any case)
// Only the last header block counts: an interim 1xx block may precede it.
#pragma once

#include <cstdint>
#include <string>

struct HttpRangeHeaders {
  bool hasRange = false;
  int64_t first = -1;
  int64_t last = -1;   // inclusive
  int64_t total = -1;  // -1 for "*"
  int64_t contentLength = -1;

  static HttpRangeHeaders parse(const std::string& header);
  // The response carries exactly the bytes first..last that were asked.
  bool matches(int64_t askedFirst, int64_t askedLast) const {
    return hasRange && first == askedFirst && last == askedLast;
  }
};
