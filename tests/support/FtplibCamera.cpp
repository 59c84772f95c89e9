/*
 * Plays the camera by writing a Python script to a temporary folder and running it under a time
 * limit; the upload counts as done only when the command ends with 0. It also makes repeatable
 * pseudo-random bytes.
 */
#include "support/FtplibCamera.h"

#include <cstdint>

#include "support/TempDir.h"

namespace testsupport {

namespace {

// Only connecting is retried: ftplib reads the banner inside connect(), so a server that hangs up
// before greeting raises EOFError or ConnectionError there. With retry_ms 0 the first such failure
// already exits with 3, while a failure after the banner ends the script at once.
constexpr const char* kScript =
    "import ftplib, sys, time\n"
    "port, user, password, path, name, source, retry_ms = sys.argv[1:8]\n"
    "deadline = time.monotonic() + int(retry_ms) / 1000\n"
    "while True:\n"
    "    f = ftplib.FTP(source_address=(source, 0)) if source != '-' else ftplib.FTP()\n"
    "    try:\n"
    "        f.connect('127.0.0.1', int(port), timeout=30)\n"
    "        break\n"
    "    except (EOFError, ConnectionError):\n"
    "        f.close()\n"
    "        if time.monotonic() >= deadline:\n"
    "            sys.exit(3)\n"
    "        time.sleep(0.02)\n"
    "f.login(user, password)\n"
    "with open(path, 'rb') as clip:\n"
    "    f.storbinary('STOR ' + name, clip)\n"
    "f.quit()\n";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

bool uploadWithFtplib(const FtplibUpload& upload) {
  TempDir dir;
  const std::string script = dir.file("camera.py");
  if (!writeFile(script, kScript)) return false;
  // The retry time comes on top of the upload's own 60 seconds: a retryMs of 5000 gives a limit of
  // 65.
  const int limitSeconds = 60 + upload.retryMs / 1000;
  std::string command = "timeout " + std::to_string(limitSeconds) + " " + python3() + " " + quoted(script) + " " +
                        std::to_string(upload.port) + " " + quoted(upload.user) + " " + quoted(upload.password) +
                        " " + quoted(upload.file) + " " + quoted(upload.name) + " " +
                        quoted(upload.source.empty() ? "-" : upload.source) + " " + std::to_string(upload.retryMs);
  return runCommand(command) == 0;
}

std::string patternedBytes(size_t size, unsigned seed) {
  std::string out(size, '\0');
  // A 32-bit xorshift, so the same seed gives the same bytes in each run. Seed 1 first becomes
  // 270369 (0x42021), whose low byte 0x21 is the first output; seed 0 would give nothing but
  // zeros.
  uint32_t x = seed;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

}  // namespace testsupport
