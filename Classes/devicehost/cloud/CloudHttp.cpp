/*
 * Runs one HTTP request at a time through libcurl and collects its answer. The constructor sets up
 * a share object that carries connections, TLS sessions and resolved names from one fresh handle
 * to the next. During request, libcurl calls the static callbacks with a Transfer on request's
 * stack: they fill the Response and watch the cancel flag. Transport trouble is told in the
 * Response, not thrown.
 */
#include "devicehost/cloud/CloudHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace {

struct Transfer {
  CloudHttp::Response* response;
  const std::atomic<bool>* cancel;
};

std::string trim(const std::string& text) {
  size_t from = text.find_first_not_of(" \t\r\n");
  if (from == std::string::npos) return "";
  size_t to = text.find_last_not_of(" \t\r\n");
  return text.substr(from, to - from + 1);
}

}  // namespace

CloudHttp::CloudHttp(Options options, const std::atomic<bool>* cancel)
    : options_(std::move(options)), cancel_(cancel) {
  static std::once_flag once;
  // libcurl's global set-up is for the whole process, so every client shares this one call, made
  // before its first handle.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURLSH* share = curl_share_init();
  if (!share) return;
  for (curl_lock_data shared : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
    // Sharing is all or nothing: if one kind is refused, share_ stays null and each later request
    // answers "no HTTP handle".
    if (curl_share_setopt(share, CURLSHOPT_SHARE, shared) != CURLSHE_OK) {
      curl_share_cleanup(share);
      return;
    }
  }
  share_ = share;
}

CloudHttp::~CloudHttp() {
  if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

size_t CloudHttp::onBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->response->body.append(data, size * count);
  // libcurl takes a return other than the size it handed over as an error and ends the transfer.
  return size * count;
}

size_t CloudHttp::onHeader(char* data, size_t size, size_t count, void* user) {
  // libcurl's header data is not null-terminated, so the string is built from the length.
  parseHeaderLine(std::string(data, size * count), &static_cast<Transfer*>(user)->response->headers);
  return size * count;
}

void CloudHttp::parseHeaderLine(const std::string& line, std::map<std::string, std::string>* headers) {
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer (after a 100 Continue or a redirect) starts afresh.
    headers->clear();
    return;
  }
  // Only the first colon splits, so a value such as "10:20:30" stays whole. The blank line that
  // ends the headers has no colon and is passed over.
  size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string name = trim(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  (*headers)[name] = trim(line.substr(colon + 1));
}

int CloudHttp::onProgress(void* user, long long, long long, long long, long long) {
  auto* t = static_cast<Transfer*>(user);
  // A non-zero return makes libcurl abort, and request then reports a transfer error. A null
  // cancel means no abort.
  return t->cancel && t->cancel->load() ? 1 : 0;
}

CloudHttp::Response CloudHttp::request(const std::string& method, const std::string& url,
                                       const std::vector<std::string>& headers, const char* body, size_t length) {
  Response response;
  std::unique_ptr<CURL, void (*)(CURL*)> handle(share_ ? curl_easy_init() : nullptr, curl_easy_cleanup);
  CURL* curl = handle.get();
  if (!curl) {
    response.error = "no HTTP handle";
    return response;
  }
  curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH*>(share_));
  Transfer transfer{&response, cancel_};
  // libcurl keeps pointers to both lists without copying them, so they are freed only after the
  // transfer has ended.
  curl_slist* list = nullptr;
  for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
  // Uploads go out whole: no "Expect: 100-continue" round trip.
  list = curl_slist_append(list, "Expect:");
  curl_slist* connectTo = nullptr;
  for (const std::string& c : options_.connectTo) connectTo = curl_slist_append(connectTo, c.c_str());

  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options_.allowPlainHttp ? "https,http" : "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  if (connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options_.stallSeconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CloudHttp::onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CloudHttp::onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CloudHttp::onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else if (method != "GET") {
    // This changes only the method word; a body, if there is one, comes from the POSTFIELDS below.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (body || method == "POST" || method == "PUT") {
    // The body is not copied and must stay in place until the transfer ends. A null body becomes
    // an empty one, with length 0 expected, so that libcurl does not try to read data from
    // elsewhere.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body ? body : "");
    // Given explicitly because the body is binary: without it libcurl would measure it up to the
    // first zero byte.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
  }
  CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    // Any complete answer counts as sent, a 403 or 500 too; the caller judges the status.
    response.sent = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  } else {
    response.error = curl_easy_strerror(code);
    response.unresolved = code == CURLE_COULDNT_RESOLVE_HOST;
  }
  curl_slist_free_all(list);
  curl_slist_free_all(connectTo);
  return response;
}
