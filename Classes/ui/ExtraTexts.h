// Texts of this client that the built-in UI text tables do not hold (those
// keep the service's own texts exactly), in the same three languages and
// following the same language choice. Constant data; UI thread.
#pragma once

#include <string>

class ExtraTexts {
 public:
  enum Id {
    kOpenInBrowser,   // asked before a server's address goes to the browser
    kNoCameraAnswer,  // a firmware update the camera never answered
    kNoFirmwareInfo,  // a camera whose serial number names no model
    kUnknown,         // a figure the camera's text did not hold
    kCount,
  };
  static std::string get(Id id);
};
