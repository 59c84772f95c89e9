/*
 * Gathers bytes in partial_ across calls and hands out a line at each newline.
 */
#include "devicehost/ftp/FtpLineSplitter.h"

bool FtpLineSplitter::feed(const char* bytes, size_t length, std::vector<std::string>& lines) {
  if (overflowed_) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = bytes[i];
    if (c == '\n') {
      if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      lines.push_back(std::move(partial_));
      // A moved-from string's content is unspecified, so the next line needs this clear.
      partial_.clear();
      continue;
    }
    if (partial_.size() >= kMaxLine) {
      overflowed_ = true;
      partial_.clear();
      return false;
    }
    partial_ += c;
  }
  return true;
}
