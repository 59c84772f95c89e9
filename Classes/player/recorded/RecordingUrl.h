// The address of one recording as the service lists it, taken apart and
// sorted by where the file lives: cloud storage, this PC's own recording
// store, or another device's store (reached through the gateway). Value
// type; any thread.
#pragma once

#include <string>

struct RecordingUrl {
  enum Class { kUnusable = 0, kCloud = 1, kOwnStorage = 2, kOtherDevice = 3 };

  // The host the service puts into addresses of files kept on a hub's or a
  // PC's own disk; the port of such an address is the keeping device's
  // address id.
  static constexpr const char* kLocalStorageHost = "localstorage.orvendale.local";

  std::string scheme;
  std::string host;
  int port = 80;
  std::string path;      // from the first "/" up to ";", "?" or "#"
  std::string fileName;  // last path segment

  // Prints the reason when false (the service's numbered messages).
  static bool parse(const std::string& url, RecordingUrl* out, const char* schemeError);
  static Class classify(const std::string& url, int ownAddrId);
  // A name this PC's store may open: [A-Za-z0-9._-]{1,128}, not "." or "..".
  static bool isSafeFileName(const std::string& name);
};
