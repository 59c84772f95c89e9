/*
 * Carries HTTP requests from the UI thread to worker threads and brings the answers back.
 * enqueue() copies what the transfer needs into a job, a worker takes the job from its queue and
 * runs it with libcurl, and deliver() posts the result to the scheduler, where the callback runs.
 * The retained request is released on one of three paths: through deliver(), by the destructor for
 * jobs still queued, or by the destructor for jobs whose transfer was under way at the stop.
 */
#include "network/HttpClient.h"

#include <curl/curl.h>

#include <atomic>

#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"

namespace cocos2d {
namespace network {

namespace {

HttpClient* g_instance = nullptr;

struct Sink {
  std::vector<char>* out;
  size_t limit;
  bool overflow = false;
};

// libcurl calls this for body chunks and header lines alike. The limit is tested before the copy,
// so the buffer never grows past it; a return value other than n makes libcurl fail the transfer.
size_t writeTo(char* ptr, size_t size, size_t nmemb, void* userdata) {
  auto* sink = static_cast<Sink*>(userdata);
  size_t n = size * nmemb;
  if (sink->out->size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->out->insert(sink->out->end(), ptr, ptr + n);
  return n;
}

// A non-zero return makes libcurl abort, which is how the destructor cuts short a running
// transfer. The flag outlives the call because the worker holds the job.
int progress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(clientp)->load() ? 1 : 0;
}

}  // namespace

// A request in flight. The request keeps one reference, dropped on the UI
// thread (the job is released there: delivered, or dropped with the
// scheduler's queue).
struct HttpClient::Job {
  HttpRequest* request = nullptr;
  std::string url;
  HttpRequest::Type type = HttpRequest::Type::GET;
  std::vector<std::string> headers;
  std::vector<char> body;
  int connectTimeout = 30;
  int readTimeout = 60;
  std::shared_ptr<std::atomic<bool>> cancel;
};

// code stays -1 only when no curl handle could be made; without any HTTP answer libcurl reports 0.
struct HttpClient::Result {
  bool ok = false;
  long code = -1;
  std::vector<char> header;
  std::vector<char> body;
  std::string error;
};

HttpClient* HttpClient::getInstance() {
  if (!g_instance) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_instance = new HttpClient();
  }
  return g_instance;
}

void HttpClient::destroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

HttpClient::HttpClient() = default;

// The order matters: stop_ and the cancel flags are set under the lock, the lock is freed so that
// workers can take it to finish, and only after the joins are the references released, when
// orphans_ can no longer change.
HttpClient::~HttpClient() {
  std::deque<std::shared_ptr<Job>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    for (auto& j : inflight_) j->cancel->store(true);
    dropped.insert(dropped.end(), queued_.begin(), queued_.end());
    dropped.insert(dropped.end(), immediate_.begin(), immediate_.end());
    queued_.clear();
    immediate_.clear();
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
  for (auto& j : dropped) j->request->release();
  for (auto& j : orphans_) j->request->release();
}

void HttpClient::setTimeoutForConnect(int seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  connectTimeout_ = seconds;
}

int HttpClient::getTimeoutForConnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connectTimeout_;
}

void HttpClient::setTimeoutForRead(int seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  readTimeout_ = seconds;
}

int HttpClient::getTimeoutForRead() {
  std::lock_guard<std::mutex> lock(mutex_);
  return readTimeout_;
}

void HttpClient::send(HttpRequest* request) { enqueue(request, false); }
void HttpClient::sendImmediate(HttpRequest* request) { enqueue(request, true); }

void HttpClient::enqueue(HttpRequest* request, bool immediate) {
  if (!request) return;
  request->retain();
  auto job = std::make_shared<Job>();
  job->request = request;
  job->url = request->getUrl();
  job->type = request->getRequestType();
  job->headers = request->getHeaders();
  if (request->getRequestDataSize() > 0) {
    job->body.assign(request->getRequestData(), request->getRequestData() + request->getRequestDataSize());
  }
  job->cancel = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job->connectTimeout = connectTimeout_;
    job->readTimeout = readTimeout_;
    (immediate ? immediate_ : queued_).push_back(job);
  }
  if (!immediate && !queuedWorkerStarted_) {
    queuedWorkerStarted_ = true;
    workers_.emplace_back([this] { workerLoop(false); });
  }
  // One thread is added per call up to kImmediateWorkers, and none ends before the stop. Of five
  // quick calls the fifth adds no thread and waits for a free worker if the first four are still
  // busy.
  if (immediate && immediateWorkers_ < kImmediateWorkers) {
    ++immediateWorkers_;
    workers_.emplace_back([this] { workerLoop(true); });
  }
  // Both queues share one condition variable, so notify_one could wake a worker of the other
  // queue, which would go back to sleep and leave the job waiting.
  wake_.notify_all();
}

void HttpClient::workerLoop(bool immediate) {
  auto& queue = immediate ? immediate_ : queued_;
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !queue.empty(); });
      if (stop_) return;
      job = queue.front();
      queue.pop_front();
      // Popped and listed under one lock, so the destructor finds a job either in a queue or here
      // and can cancel it.
      inflight_.push_back(job);
    }
    Result result = perform(*job);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::erase(inflight_, job);
      if (stop_) {
        // The destructor (UI thread) releases the request.
        orphans_.push_back(job);
        return;
      }
    }
    deliver(job, std::move(result));
  }
}

HttpClient::Result HttpClient::perform(const Job& job) {
  Result r;
  CURL* curl = curl_easy_init();
  if (!curl) {
    r.error = "cannot start a transfer";
    return r;
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  for (const auto& h : job.headers) headers = curl_slist_append(headers, h.c_str());
  Sink body{&r.body, kMaxBody};
  Sink head{&r.header, kMaxHeader};
  curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeTo);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeTo);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &head);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(job.connectTimeout));
  // CURLOPT_TIMEOUT caps the whole transfer, connecting included: with 60, a download still
  // running after 60 seconds fails even while data arrives.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(job.readTimeout));
  // libcurl calls the progress function only when NOPROGRESS is 0; without this line cancelling
  // would have no effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, job.cancel.get());
  switch (job.type) {
    case HttpRequest::Type::POST:
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // libcurl does not copy POSTFIELDS, so job.body must stay unchanged until the transfer ends.
      // The explicit size lets the body contain zero bytes.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(job.body.size()));
      break;
    case HttpRequest::Type::PUT:
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(job.body.size()));
      break;
    case HttpRequest::Type::DELETE:
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
    // GET and UNKNOWN, the type of a request that never set one, both end here.
    default:
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
      break;
  }
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.code);
  r.ok = rc == CURLE_OK;
  if (!r.ok) {
    r.error = body.overflow ? "response too large" : (errbuf[0] ? errbuf : curl_easy_strerror(rc));
    log("HttpClient: transfer failed: %s", r.error.c_str());
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return r;
}

void HttpClient::deliver(std::shared_ptr<Job> job, Result result) {
  // The holder releases the request on the UI thread, whether the function
  // runs or is dropped unrun at shutdown.
  auto holder = std::shared_ptr<HttpRequest>(job->request, [](HttpRequest* r) { r->release(); });
  auto shared = std::make_shared<Result>(std::move(result));
  // Moved in: this worker must not hold the last reference.
  Director::getInstance()->getScheduler()->performFunctionInCocosThread([holder = std::move(holder), shared] {
    HttpRequest* request = holder.get();
    auto* response = new HttpResponse(request);
    response->setSucceed(shared->ok);
    response->setResponseCode(shared->code);
    response->setResponseHeader(std::move(shared->header));
    response->setResponseData(std::move(shared->body));
    response->setErrorBuffer(shared->error);
    // A copy, so the function stays alive if the callback sets a new one on the request.
    ccHttpRequestCallback callback = request->getCallback();
    if (callback) callback(g_instance, response);
    response->release();
  });
}

}  // namespace network
}  // namespace cocos2d
