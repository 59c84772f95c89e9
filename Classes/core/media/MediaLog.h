// The media library's own messages, routed into the program's log with any
// credentials of a stream address blanked out: the library prints the
// addresses it opens ("rtsp://user:pass@host/..."), and camera addresses
// carry their passwords. Installed once; the library's threads call it.
// Shared by every room that opens streams (player and device host).
#pragma once

#include <string>

// "scheme://user:pass@host" -> "scheme://***@host", for every address in
// the text; the rest stays as it is.
std::string redactUrlCredentials(const std::string& text);
// Warnings and errors of the media library go to the log, redacted.
void installMediaLog();

// While one that is quiet lives on a thread, the media library's messages
// from that thread stay out of the log: an owner that has already said why
// a source fails (a camera out of reach, tried again every few seconds)
// keeps the log to a line per change instead of one per try.
class MediaLogQuiet {
 public:
  explicit MediaLogQuiet(bool quiet);
  ~MediaLogQuiet();
  MediaLogQuiet(const MediaLogQuiet&) = delete;
  MediaLogQuiet& operator=(const MediaLogQuiet&) = delete;

 private:
  bool quiet_;
};
