/*
 * Runs the cloud-store script as a child process and steers it through files. Starting it writes a
 * config file under the root and passes the script that file and the objects directory. After
 * that, faults, quota and releases go in as small files in that directory, and stored objects are
 * read back from it, so start must come before the other calls.
 */
#include "support/CloudStoreProcess.h"

#include <unistd.h>

#include <sstream>

#include "support/TempDir.h"

namespace testsupport {

bool CloudStoreProcess::start(const std::string& root) {
  // Ends an earlier run first, so one object can be started again with another root.
  stop();
  root_ = root;
  std::ostringstream config;
  // The values go into the JSON unescaped, so root must hold no quote or backslash.
  config << "{\"certs\":\"" << root << "/certs\",\"s3Endpoint\":\"" << kS3Endpoint << "\",\"s3Keys\":{\"" << kKeyId
         << "\":\"" << kSecret << "\"},\"s3Buckets\":[\"" << kBucket << "\"],\"s3Region\":\"" << kRegion
         << "\",\"b2\":{\"uploadPath\":\"" << kB2Path << "\",\"token\":\"" << kB2Token
         << "\"},\"drive\":{\"token\":\"" << kDriveToken << "\"}}";
  const std::string configPath = root + "/config.json";
  if (!writeFile(configPath, config.str())) return false;
  const std::string script = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/cloudstore/cloud_store.py";
  return process_.start(script, {root + "/objects", configPath});
}

std::vector<std::string> CloudStoreProcess::connectTo() const {
  const std::string to = "::127.0.0.1:" + std::to_string(port());
  return {to};
}

std::string CloudStoreProcess::driveHost() const { return "https://localhost:" + std::to_string(port()); }

void CloudStoreProcess::setDriveQuota(int64_t total, int64_t used) {
  writeFile(root_ + "/objects/drive_quota", std::to_string(total) + " " + std::to_string(used));
}

void CloudStoreProcess::forgetDriveFolders() { writeFile(root_ + "/objects/drive_forget", "1"); }

std::string CloudStoreProcess::b2UploadUrl() const {
  return "https://localhost:" + std::to_string(port()) + kB2Path;
}

void CloudStoreProcess::setFault(const std::string& mode, int count) {
  // For example, mode "hold" with count 1 writes "hold 1".
  writeFile(root_ + "/objects/fault", mode + " " + std::to_string(count));
}

bool CloudStoreProcess::holding() const { return access((root_ + "/objects/held").c_str(), F_OK) == 0; }

void CloudStoreProcess::releaseHeld() { writeFile(root_ + "/objects/release", "1"); }

std::vector<std::string> CloudStoreProcess::storedEntries() const {
  std::vector<std::string> lines;
  std::istringstream in(readFile(root_ + "/objects/stored.jsonl"));
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines are skipped, so each entry returned has text.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string CloudStoreProcess::s3Object(const std::string& key) const {
  return readFile(root_ + "/objects/s3/" + kBucket + "/" + key);
}

std::string CloudStoreProcess::b2Object(const std::string& name) const {
  return readFile(root_ + "/objects/b2/" + name);
}

}  // namespace testsupport
