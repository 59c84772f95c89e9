// A test's FTP control connection to a server on 127.0.0.1 (optionally from
// another loopback address), read line by line with every wait bounded.
// Test thread only.
#pragma once

#include <string>

namespace testsupport {

// The server's replies an upload waits for: its transfer begins, and its
// file is kept.
constexpr const char* kFtpStarting = "125 Data connection already open; transfer starting.\r\n";
constexpr const char* kFtpKept = "226 Closing data connection\r\n";

class FtpControlClient {
 public:
  explicit FtpControlClient(int port, const char* source = nullptr);
  // Takes over socket, not yet connected, and connects it: a test that
  // needs the server's end of the connection to get a given descriptor
  // number makes the client's socket first.
  struct Unconnected {
    int socket;
  };
  FtpControlClient(int port, Unconnected made);
  ~FtpControlClient();
  FtpControlClient(const FtpControlClient&) = delete;
  FtpControlClient& operator=(const FtpControlClient&) = delete;

  bool ok() const { return socket_ >= 0; }
  int fd() const { return socket_; }
  // False when the connection did not take the whole text.
  bool send(const std::string& text);
  // The next reply line with its "\r\n"; empty on time-out or close.
  std::string line(int timeoutMs = 5000);
  std::string ask(const std::string& command, int timeoutMs = 5000);
  // Reads what is left until the server closes (true) or the wait ends.
  bool closedByServer(int timeoutMs = 5000);
  void closeNow();

  // The data port a "227 ... (h1,h2,h3,h4,p1,p2)" reply names, or -1.
  static int pasvPort(const std::string& reply);

 private:
  int socket_;
  std::string buffer_;
};

}  // namespace testsupport
