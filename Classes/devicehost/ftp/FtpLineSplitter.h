// Cuts a control connection's byte stream into command lines: a command may
// arrive split over several reads, and several may arrive in one. A line
// ends at "\n" (with or without "\r" before it); a line longer than the cap
// makes the connection unusable (the caller drops it) rather than growing
// without bound.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class FtpLineSplitter {
 public:
  static constexpr size_t kMaxLine = 4096;

  // Appends bytes and returns the lines they completed, without endings.
  // False (and nothing more is taken) once a line outgrew the cap.
  bool feed(const char* bytes, size_t length, std::vector<std::string>& lines);
  bool overflowed() const { return overflowed_; }

 private:
  std::string partial_;
  bool overflowed_ = false;
};
