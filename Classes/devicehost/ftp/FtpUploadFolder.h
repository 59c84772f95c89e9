// Where the FTP server's uploads land: one file per STOR in a folder of our
// own, under a name this class makes. The name a camera gives is reduced to
// a harmless tail (its extension tells the media kind), so no "..", absolute
// path, separator or NUL in it can reach outside the folder. An upload that
// outgrows the cap, breaks off or whose connection goes is deleted; only
// whole uploads are handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class FtpServer;

class FtpUploadFolder {
 public:
  static constexpr uint64_t kMaxUploadBytes = 256ull * 1024 * 1024;
  static constexpr size_t kMaxNameTail = 64;
  // Every upload's file name starts so.
  static constexpr const char* kNamePrefix = "ftp-";

  // control: the upload's control connection; path: the finished file in
  // the folder, which the owner takes over.
  using FinishedCallback = std::function<void(int control, const std::string& path)>;

  FtpUploadFolder(std::string folder, FinishedCallback onFinished, uint64_t maxBytes = kMaxUploadBytes);
  ~FtpUploadFolder();
  FtpUploadFolder(const FtpUploadFolder&) = delete;
  FtpUploadFolder& operator=(const FtpUploadFolder&) = delete;

  // Installs this folder as the server's store, data and close owner.
  void attach(FtpServer& server);

  void begin(int control, const std::string& givenName);
  void append(int control, const uint8_t* bytes, size_t length);
  void finish(int control);
  void abandon(int control);

  // The file-name tail kept of a client's name: letters, digits, '.', '-'
  // and '_' after the last separator, no leading dots, never empty.
  static std::string safeTail(const std::string& givenName);

 private:
  struct Upload {
    int fd = -1;
    std::string path;
    uint64_t size = 0;
    bool failed = false;
  };
  void discard(Upload& upload);

  std::string folder_;
  FinishedCallback onFinished_;
  uint64_t maxBytes_;
  std::mutex mutex_;
  std::map<int, Upload> uploads_;
  uint64_t counter_ = 0;
};
