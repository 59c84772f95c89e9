#include "devicehost/ftp/FtpUploadFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "cocos2d.h"
#include "devicehost/ftp/FtpServer.h"

FtpUploadFolder::FtpUploadFolder(std::string folder, FinishedCallback onFinished, uint64_t maxBytes)
    : folder_(std::move(folder)), onFinished_(std::move(onFinished)), maxBytes_(maxBytes) {}

FtpUploadFolder::~FtpUploadFolder() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : uploads_) discard(entry.second);
  uploads_.clear();
}

void FtpUploadFolder::attach(FtpServer& server) {
  server.setStoreCallback([this](int control, const std::string& name) { begin(control, name); });
  server.setDataCallback([this](int control, const uint8_t* bytes, size_t length) { append(control, bytes, length); });
  server.setDataClosedCallback([this](int control) { finish(control); });
  server.setDataErrorCallback([this](int control) { abandon(control); });
  server.setControlClosedCallback([this](int control) { abandon(control); });
  server.setControlErrorCallback([this](int control) { abandon(control); });
}

std::string FtpUploadFolder::safeTail(const std::string& givenName) {
  size_t cut = givenName.find_last_of("/\\");
  std::string tail = cut == std::string::npos ? givenName : givenName.substr(cut + 1);
  std::string kept;
  for (char c : tail) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '-' || c == '_';
    if (!plain) c = '_';
    if (kept.empty() && c == '.') continue;
    kept += c;
  }
  if (kept.size() > kMaxNameTail) kept = kept.substr(kept.size() - kMaxNameTail);
  return kept.empty() ? "file" : kept;
}

void FtpUploadFolder::begin(int control, const std::string& givenName) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto old = uploads_.find(control);
  if (old != uploads_.end()) {
    discard(old->second);
    uploads_.erase(old);
  }
  auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  Upload upload;
  upload.path = folder_ + "/" + kNamePrefix + std::to_string(stamp) + "-" + std::to_string(++counter_) + "-" +
                safeTail(givenName);
  upload.fd = ::open(upload.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (upload.fd < 0) {
    cocos2d::log("ftp upload cannot be created: %d", errno);
    upload.failed = true;
    upload.path.clear();
  }
  uploads_[control] = std::move(upload);
}

void FtpUploadFolder::append(int control, const uint8_t* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = uploads_.find(control);
  if (it == uploads_.end() || it->second.failed) return;
  Upload& upload = it->second;
  if (upload.size + length > maxBytes_) {
    cocos2d::log("ftp upload over the size cap, dropped");
    discard(upload);
    upload.failed = true;
    return;
  }
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(upload.fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      discard(upload);
      upload.failed = true;
      return;
    }
    done += static_cast<size_t>(n);
  }
  upload.size += length;
}

void FtpUploadFolder::finish(int control) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = uploads_.find(control);
    if (it == uploads_.end()) return;
    Upload upload = it->second;
    uploads_.erase(it);
    if (upload.failed) return;
    bool written = ::close(upload.fd) == 0;
    upload.fd = -1;
    if (!written) {
      discard(upload);
      return;
    }
    path = upload.path;
  }
  if (onFinished_) onFinished_(control, path);
}

void FtpUploadFolder::abandon(int control) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = uploads_.find(control);
  if (it == uploads_.end()) return;
  discard(it->second);
  uploads_.erase(it);
}

void FtpUploadFolder::discard(Upload& upload) {
  if (upload.fd >= 0) ::close(upload.fd);
  upload.fd = -1;
  if (!upload.path.empty()) ::unlink(upload.path.c_str());
  upload.path.clear();
}
