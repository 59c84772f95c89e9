// The HTTPS client of an uploader, its connection kept from one request to
// the next (each request has a fresh libcurl handle: libcurl 7.88 carries a
// pointer to the last header line of one transfer into the next): TLS
// peer and host checks always on (a test authority may be added), the
// response's header names kept lower-case (HTTP/2 servers send them so, and
// names are case-insensitive anyway), a stall limit, and an abort as soon
// as the owner's cancel flag is set. Used by one thread at a time.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

class CloudHttp {
 public:
  struct Options {
    std::string caFile;                  // extra trust anchors; "" = the system's
    std::vector<std::string> connectTo;  // libcurl CONNECT_TO entries
    long connectTimeoutSeconds = 30;
    // A transfer slower than 1 byte/s for this long is abandoned.
    long stallSeconds = 60;
    // Plain "http://" as well: only a test's own stand-in sets this. Without
    // it a server-given "http://" URL is refused before anything (the
    // authorisation token among it) leaves this PC.
    bool allowPlainHttp = false;
  };

  struct Response {
    bool sent = false;             // a complete HTTP answer arrived
    bool unresolved = false;       // the host name could not be resolved
    std::string error;             // transfer error text
    long status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
  };

  // cancel: set by the owner to abort a transfer in progress.
  CloudHttp(Options options, const std::atomic<bool>* cancel);
  ~CloudHttp();
  CloudHttp(const CloudHttp&) = delete;
  CloudHttp& operator=(const CloudHttp&) = delete;

  // method "PUT", "POST", "GET" or "DELETE"; body may be null.
  Response request(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                   const char* body, size_t length);

  const Options& options() const { return options_; }

  // One received header line into headers (name lower-cased, value
  // trimmed); a status line clears them (a new answer begins).
  static void parseHeaderLine(const std::string& line, std::map<std::string, std::string>* headers);

 private:
  static size_t onBody(char* data, size_t size, size_t count, void* user);
  static size_t onHeader(char* data, size_t size, size_t count, void* user);
  static int onProgress(void* user, long long, long long, long long, long long);

  Options options_;
  const std::atomic<bool>* cancel_;
  void* share_ = nullptr;  // connections, TLS sessions and names across requests
};
