// The cloud-store stand-in (tests/peers/cloudstore) in a child process on a
// free loopback port, serving HTTPS with a test authority made at start.
// Killed and reaped when the object goes. Owned by one test thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/PortReportingProcess.h"

namespace testsupport {

class CloudStoreProcess {
 public:
  static constexpr const char* kS3Endpoint = "store.localhost";
  static constexpr const char* kKeyId = "AKIDTESTSTORE";
  static constexpr const char* kSecret = "test/secret+key=";
  static constexpr const char* kBucket = "fixture-bucket";
  static constexpr const char* kRegion = "us-test-1";
  static constexpr const char* kB2Token = "b2-token-4711";
  static constexpr const char* kB2Path = "/b2api/v2/b2_upload_file/bucket-7";
  static constexpr const char* kDriveToken = "drive-access-token";

  CloudStoreProcess() = default;
  CloudStoreProcess(const CloudStoreProcess&) = delete;
  CloudStoreProcess& operator=(const CloudStoreProcess&) = delete;

  // root: where objects, the fault file and the test authority live.
  bool start(const std::string& root);
  void stop() { process_.stop(); }
  int port() const { return process_.port(); }
  const std::string& root() const { return root_; }

  std::string caFile() const { return root_ + "/certs/ca.pem"; }
  // libcurl CONNECT_TO entries that send every store host name here.
  std::vector<std::string> connectTo() const;
  std::string b2UploadUrl() const;
  std::string driveHost() const;
  // Drive's quota in bytes (the stored files count as used on top).
  void setDriveQuota(int64_t total, int64_t used);
  // Drive loses its folders: the next upload into one is answered 404.
  void forgetDriveFolders();
  // "<mode> <count>" for the next requests (see cloud_store.py).
  void setFault(const std::string& mode, int count);
  // Under the "hold" fault: a request's body has come and its answer waits;
  // releaseHeld lets it be answered.
  bool holding() const;
  void releaseHeld();
  // The stored objects' entries, one JSON text each, in order.
  std::vector<std::string> storedEntries() const;
  std::string s3Object(const std::string& key) const;
  std::string b2Object(const std::string& name) const;

 private:
  PortReportingProcess process_;
  std::string root_;
};

}  // namespace testsupport
