// A camera played by Python's ftplib: connects to a server on 127.0.0.1
// (optionally from another loopback address), logs in, stores one file and
// quits. Test thread only; every wait of the client is bounded.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

struct FtplibUpload {
  int port = 0;
  std::string user = "cam";
  std::string password;
  std::string file;  // the clip's path
  std::string name = "alarm.mp4";
  std::string source;  // empty: the system's choice
  // While the server closes the connection before its banner (every slot
  // taken), try again for at most this long.
  int retryMs = 0;
};

// True when it logged in, stored and quit.
bool uploadWithFtplib(const FtplibUpload& upload);

// Bytes that differ from place to place, so a lost or moved piece shows.
std::string patternedBytes(size_t size, unsigned seed = 2463534242u);

}  // namespace testsupport
