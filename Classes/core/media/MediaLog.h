// The media library's own messages, routed into the program's log with any
// credentials of a stream address blanked out: the library prints the
// addresses it opens ("rtsp://user:pass@host/..."), and camera addresses
// carry their passwords. Installed once; the library's threads call it.
#pragma once

#include <string>

// "scheme://user:pass@host" -> "scheme://***@host", for every address in
// the text; the rest stays as it is.
std::string redactUrlCredentials(const std::string& text);
// Warnings and errors of the media library go to the log, redacted.
void installMediaLog();
