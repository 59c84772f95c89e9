#include "rangestore/RangeStore.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

extern char** environ;

namespace {

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

RangeStore::RangeStore(const std::string& folder, const std::string& tlsFolder, int port)
    : tlsFolder_(tlsFolder) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  // The store starts with nothing of its parent's but the standard streams:
  // a listening socket it inherited would keep the parent's port taken after
  // the parent ended.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  std::string script = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/rangestore/range_store.py";
  std::string python = "/usr/bin/python3";
  std::string dir = folder, tlsFlag = "--tls", tls = tlsFolder, portFlag = "--port",
              portText = std::to_string(port);
  std::vector<char*> argv = {python.data(), script.data(), dir.data(), portFlag.data(), portText.data()};
  if (!tls.empty()) {
    argv.push_back(tlsFlag.data());
    argv.push_back(tls.data());
  }
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, python.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  if (out && fscanf(out, "%d", &port_) != 1) port_ = 0;
  if (out) fclose(out);
}

RangeStore::~RangeStore() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string RangeStore::host() const {
  return std::string(tlsFolder_.empty() ? "http" : "https") + "://127.0.0.1:" +
         std::to_string(port_);
}

std::string RangeStore::caFile() const {
  return tlsFolder_.empty() ? std::string() : tlsFolder_ + "/ca.pem";
}

std::string RangeStore::control(const std::string& path) {
  std::string body;
  CURL* curl = curl_easy_init();
  if (!curl) return body;
  std::string address = host() + "/__control/" + path;
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  std::string ca = caFile();
  if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  if (curl_easy_perform(curl) != CURLE_OK) body.clear();
  curl_easy_cleanup(curl);
  return body;
}

bool RangeStore::setFault(const std::string& mode, int count) {
  std::string path = "fault/" + mode;
  if (count > 0) path += "/" + std::to_string(count);
  return control(path) == "ok";
}

std::string RangeStore::stats() { return control("stats"); }

int RangeStore::connections() {
  return jsonfields::getInt(stringToJson(stats()), "connections", -1);
}

int RangeStore::requests() {
  return jsonfields::getInt(stringToJson(stats()), "requests", -1);
}
