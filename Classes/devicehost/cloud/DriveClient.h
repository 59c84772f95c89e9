// The Google Drive requests of the local store's Drive mode (REST v2 and
// v3, Bearer token): make the upload folder, upload a recording into it,
// list its oldest files, read the free quota, delete a file. JSON bodies
// are built with jsoncpp (the folder id comes from the server). Answers are
// logged at debug level only; tokens never. One client per thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "devicehost/cloud/CloudHttp.h"

class DriveClient {
 public:
  // Drive's API host by default; ORVENDALE_DRIVE_HOST overrides it.
  static std::string defaultHost();

  DriveClient(std::string host, CloudHttp::Options options, const std::atomic<bool>* cancel);

  // Results: the new id, "401" / "404" for those error codes, "" otherwise.
  std::string createFolder(const std::string& token, const std::string& name);
  // The answer's error code, 200 without one, -1 when nothing came back.
  int deleteFile(const std::string& token, const std::string& fileId);
  // The whole answer, "401", or "" on another error.
  std::string listChildren(const std::string& token, const std::string& folderId);
  // Free quota in MiB; 0 when unknown.
  int64_t freeSpaceMb(const std::string& token);
  std::string uploadFile(const std::string& token, const std::string& folderId, const std::string& path);
  // The same for bytes in memory, stored under the given title.
  std::string upload(const std::string& token, const std::string& folderId, const std::string& title,
                     const std::string& data);

  static std::string baseName(const std::string& path);
  // The multipart body of an upload (metadata, then the file's bytes).
  static std::string multipartBody(const std::string& title, const std::string& folderId, const std::string& data);
  static constexpr const char* kBoundary = "foo_bar_baz";

 private:
  CloudHttp::Response send(const std::string& method, const std::string& path, const std::string& token,
                           const std::string& contentType, const std::string& body);

  const std::string host_;
  CloudHttp http_;
};
