/*
 * Downloads byte ranges over HTTP on one worker thread that takes jobs from the queue and hands
 * each response back to it. Every job gets a fresh curl handle, while the share handle carries
 * connections, TLS sessions and DNS results from one job to the next. The curl callbacks collect
 * header and body in members that only the worker touches, and perform accepts a status only when
 * the body has exactly the asked length. Clearing running_ ends both the wait for jobs and a
 * transfer under way.
 */
#include "player/recorded/HttpKeepLiveClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "cocos2d.h"
#include "player/recorded/HttpRangeHeaders.h"

namespace {

void initCurlOnce() {
  // curl's global set-up must come before its other calls and run once, even when clients are
  // created on several threads.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpKeepLiveClient::HttpKeepLiveClient(std::shared_ptr<KeepAliveRequestQueue> queue,
                                       KeepAliveOptions options)
    : queue_(std::move(queue)), options_(std::move(options)) {
  initCurlOnce();
  share_ = curl_share_init();
  // No lock callbacks are set on the share: only the worker's handles use it, one at a time, and
  // stop frees it after the join.
  bool shared = share_ && curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
                curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
                curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
  // Without a share no worker starts; a handle that was created but not fully set up is still
  // freed by stop.
  if (!shared) {
    cocos2d::log("keep-alive client: no curl share handle");
    running_ = false;
    return;
  }
  worker_ = std::thread([this] { run(); });
}

HttpKeepLiveClient::~HttpKeepLiveClient() { stop(); }

void HttpKeepLiveClient::stop() {
  // The order matters: the flag falls first so that the woken worker and onProgress see it, and
  // the share goes last because curl refuses to free one that a handle still uses. A second call
  // finds nothing to join or free.
  running_ = false;
  queue_->wakeAll();
  if (worker_.joinable()) worker_.join();
  if (share_) curl_share_cleanup(share_);
  share_ = nullptr;
}

void HttpKeepLiveClient::run() {
  KeepAliveJob job;
  while (queue_->waitPop(&job, running_)) queue_->onResponse(perform(job));
}

void HttpKeepLiveClient::resetBuffers() {
  header_.clear();
  body_.clear();
  overflow_ = false;
}

size_t HttpKeepLiveClient::onBody(char* data, size_t size, size_t count, void* self) {
  auto* c = static_cast<HttpKeepLiveClient*>(self);
  size_t n = size * count;
  // A server that ignores the Range header would send the whole file:
  // anything past the asked length ends the transfer.
  if (c->body_.size() + n > c->bodyLimit_) {
    c->overflow_ = true;
    // Returning less than was offered makes curl end the transfer with a write error, so rc is not
    // CURLE_OK in perform.
    return 0;
  }
  c->body_.append(data, n);
  return n;
}

size_t HttpKeepLiveClient::onHeaderLine(char* data, size_t size, size_t count, void* self) {
  auto* c = static_cast<HttpKeepLiveClient*>(self);
  size_t n = size * count;
  // Too many header bytes fail the transfer in the same way.
  if (c->header_.size() + n > kMaxHeaderBytes) return 0;
  c->header_.append(data, n);
  return n;
}

int HttpKeepLiveClient::onProgress(void* self, long long, long long, long long, long long) {
  // Non-zero aborts: stop() must not wait for a slow storage host.
  return static_cast<HttpKeepLiveClient*>(self)->running_.load() ? 0 : 1;
}

KeepAliveResponse HttpKeepLiveClient::perform(const KeepAliveJob& job) {
  KeepAliveResponse response;
  response.id = job.id;
  response.tag = job.tag;
  // Refused before any request; this also keeps the length computed below at 1 or more.
  if (!share_ || job.lastByte < job.firstByte || job.firstByte < 0) return response;
  std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
  CURL* curl = handle.get();
  if (!curl) return response;
  resetBuffers();
  // Both ends are inclusive: bytes 100 to 199 are 100 bytes.
  bodyLimit_ = static_cast<size_t>(job.lastByte - job.firstByte + 1);
  std::string range = "Range: bytes=" + std::to_string(job.firstByte) + "-" +
                      std::to_string(job.lastByte);
  curl_slist* headers = curl_slist_append(nullptr, "Connection: keep-alive");
  headers = curl_slist_append(headers, range.c_str());
  curl_easy_setopt(curl, CURLOPT_SHARE, share_);
  curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its time-outs, which does not suit a worker thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  // curl calls the progress callback only when this is 0; without it stop could not break off a
  // transfer.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutS);
  // Less than 1 byte a second for lowSpeedTimeS seconds counts as a stall and ends the transfer
  // before the total time-out.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options_.lowSpeedTimeS);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, options_.totalTimeoutS);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  CURLcode rc = curl_easy_perform(curl);
  // curl keeps only a pointer to the list, so it is detached before being freed while the handle
  // lives on.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  long opened = 0;
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &opened);
  // The count is 0 when a shared connection was reused, so connects_ grows only with new
  // connections.
  connects_ += opened;
  // A body cut short (reset, stall, stop) or longer than asked is not the
  // range, whatever the status line said.
  if (rc == CURLE_OK && body_.size() == bodyLimit_) response.status = static_cast<int>(code);
  // A 206 for another range would be decoded misaligned.
  if (response.status == 206 &&
      !HttpRangeHeaders::parse(header_).matches(job.firstByte, job.lastByte))
    response.status = 0;
  if (rc != CURLE_OK)
    cocos2d::log("range request %llu failed: %s (%zu of %zu bytes)",
                 static_cast<unsigned long long>(job.id), curl_easy_strerror(rc), body_.size(),
                 bodyLimit_);
  // Moved out only now, because the range check and the log line above still read both buffers.
  response.header = std::move(header_);
  response.body = std::move(body_);
  resetBuffers();
  return response;
}
