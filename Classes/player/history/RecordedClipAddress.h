// Forms the download address of a recordings item from the reply's storage
// type, protocol, bucket and file name. Everything comes from the server, so
// only http and https, plain bucket names and encoded file names make an
// address; anything else drops the clip. Stateless; UI thread.
#pragma once

#include <string>

struct RecordedClipAddress {
  // Fixed hosts of the stores, and the local test stores (configuration;
  // empty in a release build).
  struct Config {
    std::string driveHost = "www.googleapis.com";
    std::string b2Host = "f000.backblazeb2.com";
    std::string s3WebsiteSuffix = ".s3-website.cn-north-1.amazonaws.com.cn";
    std::string testStore;        // base address for bucket "s3bkt"
    std::string secondStoreBucket;
    std::string secondStore;      // base address for that bucket
  };
  static constexpr size_t kMaxFileName = 1024;

  // False when the item cannot name a safe address.
  static bool form(const Config& config, const std::string& storageType, const std::string& protocol,
                   const std::string& bucket, const std::string& fileName, std::string* host,
                   std::string* path);
  static bool isPlainBucket(const std::string& bucket);
  // "<local storage host>:<address id>": a file on a device's own disk.
  static bool isLocalStorageBucket(const std::string& bucket);
  // Percent-encodes each "/"-separated segment; "" for "..", "." or control
  // characters, or a name that is too long.
  static std::string encodePath(const std::string& fileName);
  static std::string encodeComponent(const std::string& text);
};
