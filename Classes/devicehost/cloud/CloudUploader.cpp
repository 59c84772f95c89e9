/*
 * Takes finished segments from the spool and sends them to the store the account's recording type
 * names, on a thread of its own. threadMain repeats step, which makes sure of credentials, takes
 * one segment and hands it to the upload for B2 or S3; each turns the store's answer into a
 * Result, and finish decides from it whether the segment is reported and removed, set aside or
 * kept for a retry. Drive uploads go through a queue and settle their own outcome. The B2 URL and
 * token are shared under mutex_, while cancel_ reaches into a running transfer.
 */
#include "devicehost/cloud/CloudUploader.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "devicehost/cloud/DriveClient.h"
#include "devicehost/cloud/DriveUploadQueue.h"
#include "devicehost/cloud/S3Signer.h"
#include "devicehost/cloud/UploadSpool.h"

namespace {

// Empty when the digest fails, which b2FileUpload takes as a reason to send nothing.
std::string sha1Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha1(), nullptr) != 1) return "";
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High half of the byte first: 0xAF becomes "af".
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

// Empty items are skipped, so "a,,b" gives two entries; null, as getenv returns for an unset
// variable, gives none.
std::vector<std::string> splitList(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// fileName is what the store knows the segment by: the file id for B2, the object key for S3. The
// caller adds the storage fields.
Json::Value reportOf(const CloudSegment& s, const std::string& fileName) {
  Json::Value r;
  r["cameraId"] = s.cameraId;
  r["fileName"] = fileName;
  r["startTime"] = Json::Int64(s.startTime);
  r["endTime"] = Json::Int64(s.endTime);
  r["expired_time"] = Json::Int64(s.expiry);
  r["event_time"] = Json::Int64(s.eventTime);
  r["size"] = static_cast<int>(s.bytes.size());
  return r;
}

}  // namespace

CloudUploader::Hooks CloudUploader::defaultHooks() {
  Hooks h;
  h.nowMs = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  };
  h.recordingType = [] { return AccountData::getInstance()->getRecordingType(); };
  h.s3Account = [] {
    AccountData* data = AccountData::getInstance();
    return S3Account{data->getS3AccessKeyId(), data->getS3SecretAccessKey(), data->getS3UserName(),
                     data->getS3Bucket(), data->getS3Region()};
  };
  h.requestB2 = [](int cameraId) {
    Json::Value body;
    body["cameraId"] = cameraId;
    int seq = 0;
    // The frame's sequence number is handed back so that setB2UploadInfo can tell the answer to
    // this request from an older one.
    GatewayLinkPort::get()->sendFrameWithSeq(FRAME_CMD_B2_UPLOAD_KEY, FRAME_CMD_REQ, jsonToString(body),
                                             GatewayFrame::kModeAes, GatewayFrame::kServerAddrId, &seq);
    return seq;
  };
  h.requestS3 = [](int cameraId) {
    Json::Value body;
    body["cameraId"] = cameraId;
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_IAM_GET_KEY, FRAME_CMD_REQ, jsonToString(body),
                                      GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
  };
  h.sendReport = [](const std::string& json) {
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_FILE_SAVED, FRAME_CMD_REQ, json, GatewayFrame::kModeAes,
                                      GatewayFrame::kServerAddrId);
  };
  h.sendError = [](const std::string& text) {
    GatewayLinkPort::get()->sendFrame(FRAME_CMD_NET_ERROR, FRAME_CMD_REQ, text, GatewayFrame::kModePlain,
                                      GatewayFrame::kServerAddrId);
  };
  return h;
}

CloudUploader::Endpoints CloudUploader::defaultEndpoints() {
  Endpoints e;
  const char* fixed = getenv("ORVENDALE_S3_ENDPOINT");
  std::string override = fixed ? fixed : "";
  // The override is captured by value, since the function is called long after this one has
  // returned.
  e.s3Host = [override](const std::string& region) {
    if (!override.empty()) return override;
    // The China region lies under a domain of its own, so the general pattern below would not
    // reach it.
    if (region == "cn-north-1") return std::string("s3.cn-north-1.amazonaws.com.cn");
    return "s3." + region + ".amazonaws.com";
  };
  if (const char* ca = getenv("ORVENDALE_CLOUD_CA")) e.http.caFile = ca;
  e.http.connectTo = splitList(getenv("ORVENDALE_CLOUD_CONNECT_TO"));
  return e;
}

CloudUploader::CloudUploader(int cameraId, UploadSpool* spool, Hooks hooks, Endpoints endpoints)
    : cameraId_(cameraId),
      spool_(spool),
      hooks_(std::move(hooks)),
      endpoints_(std::move(endpoints)),
      http_(endpoints_.http, &cancel_) {}

CloudUploader::~CloudUploader() { stop(); }

// Does nothing while a thread is still to be joined. The flags are set back before the thread
// begins, so an uploader can start again after stop.
void CloudUploader::start() {
  if (thread_.joinable()) return;
  stop_.reset();
  cancel_ = false;
  running_ = true;
  thread_ = std::thread([this] { threadMain(); });
}

// The flags go first and the join last: cancel_ breaks off a transfer and stop_ ends a pause, and
// joining before them would wait both out. A second call finds no thread and is harmless.
void CloudUploader::stop() {
  running_ = false;
  cancel_ = true;
  stop_.request();
  if (thread_.joinable()) thread_.join();
}

int CloudUploader::uploadStatus() {
  if (uploading_) return 2;
  return spool_->empty() ? 0 : 1;
}

void CloudUploader::setB2UploadInfo(int sequence, const std::string& uploadUrl, const std::string& token) {
  std::lock_guard<std::mutex> guard(mutex_);
  // An answer to any request but the latest is ignored, so late credentials cannot replace newer
  // ones.
  if (sequence != b2Sequence_) return;
  b2Url_ = uploadUrl;
  b2Token_ = token;
  b2Requested_ = false;
}

void CloudUploader::threadMain() {
  // Failures in a row wait kFirstRetryMs, then twice and four times that, up to kMaxRetryMs. A
  // stored or set-aside segment starts the row anew; an idle round leaves it as it is.
  int retryMs = kFirstRetryMs;
  while (running_) {
    Outcome o = step();
    int pause = kRoundMs;
    if (o == Outcome::kFailed) {
      pause = retryMs;
      retryMs = std::min(retryMs * 2, kMaxRetryMs);
    } else if (o == Outcome::kStored || o == Outcome::kSetAside) {
      retryMs = kFirstRetryMs;
      // No pause after progress, so a backlog drains without waiting a round between segments.
      pause = 0;
    }
    if (pause > 0 && !stop_.sleepFor(pause)) break;
  }
}

// Both are copied under one lock, so the URL and the token belong to the same answer.
bool CloudUploader::haveB2Credentials(std::string* url, std::string* token) {
  std::lock_guard<std::mutex> guard(mutex_);
  *url = b2Url_;
  *token = b2Token_;
  return !url->empty() && !token->empty();
}

// Called once per idle round, so the wait is counted in rounds of kRoundMs. It asks at once when
// no request is open, and again when an open one has gone unanswered for longer than
// kCredentialWaitSeconds.
void CloudUploader::waitForB2Credentials() {
  bool ask;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    credentialWait_ += kRoundMs / 1000.0f;
    ask = !b2Requested_ || credentialWait_ > kCredentialWaitSeconds;
    if (ask) {
      b2Requested_ = true;
      credentialWait_ = 0;
    }
  }
  if (!ask) return;
  // Called without the mutex, so that sending the request does not hold up setB2UploadInfo.
  int seq = hooks_.requestB2(cameraId_);
  std::lock_guard<std::mutex> guard(mutex_);
  b2Sequence_ = seq;
}

// Reads the account afresh each round. Unlike for B2, the first request too goes out only once the
// counted wait is over, which leaves time for keys to turn up by themselves.
bool CloudUploader::waitForS3Credentials(S3Account* account) {
  *account = hooks_.s3Account();
  if (!account->secretKey.empty() && !account->accessKeyId.empty()) return true;
  credentialWait_ += kRoundMs / 1000.0f;
  if (credentialWait_ > kCredentialWaitSeconds) {
    credentialWait_ = 0;
    hooks_.requestS3(cameraId_);
  }
  return false;
}

CloudUploader::Outcome CloudUploader::step() {
  int type = hooks_.recordingType();
  if (type == kRecordingGoogleDrive) return uploadToDrive();
  // With any other recording type nothing is taken, and the segments stay in the spool.
  if (type != kRecordingS3Local && type != kRecordingB2) return Outcome::kIdle;
  std::string url, token;
  S3Account account;
  // Credentials are settled before front is called, because a segment taken from the spool is
  // marked as being sent and would have to be released on each early return.
  if (type == kRecordingB2 && !haveB2Credentials(&url, &token)) {
    waitForB2Credentials();
    return Outcome::kIdle;
  }
  if (type == kRecordingS3Local && !waitForS3Credentials(&account)) return Outcome::kIdle;
  CloudSegment s;
  std::string key;
  bool again = false;
  if (!spool_->front(&s, &key)) {
    // Nothing waits: one set aside whose retry is due goes.
    if (!spool_->frontAside(hooks_.nowMs(), &s, &key)) return Outcome::kIdle;
    // Remembered to the end, because a set-aside segment is removed and rescheduled by other spool
    // calls than a waiting one.
    again = true;
  }
  uploading_ = true;
  Outcome o = type == kRecordingB2 ? uploadToB2(s, key, again) : uploadToS3(s, key, again);
  uploading_ = false;
  // Kept for a retry: the segment is no longer being sent, and during the
  // pause before the next attempt (up to a minute) it may go for a newer
  // one like any other waiting segment. Still marked, it would stay the
  // oldest through a whole outage while newer minutes went in its place.
  spool_->release(key);
  return o;
}

CloudUploader::Outcome CloudUploader::uploadToB2(const CloudSegment& s, const std::string& key, bool again) {
  std::string url, token;
  // Read again, as the pair may have changed since step looked. Returning here is fine for the
  // segment, since step releases it.
  if (!haveB2Credentials(&url, &token)) return Outcome::kIdle;
  Result r = b2FileUpload(url, token, s);
  // A name that did not resolve gets one more try at once, before it counts as a failure with its
  // growing pause.
  if (r.kind == Kind::kUnresolved && !cancel_) r = b2FileUpload(url, token, s);
  if (r.kind == Kind::kRefused && (r.status == 401 || r.status == 404)) {
    // A refused token, or an upload URL that expired: ask for both anew.
    std::lock_guard<std::mutex> guard(mutex_);
    b2Url_.clear();
    b2Token_.clear();
    b2Requested_ = false;
  }
  // Built for every outcome, but finish sends it only for a stored segment; otherwise the id has
  // no use.
  Json::Value report = reportOf(s, r.id);
  report["storageType"] = "B2";
  report["protocol"] = "https";
  report["bucket"] = endpoints_.b2DownloadHost;
  return finish("B2", r, s, key, jsonToString(report), again);
}

CloudUploader::Outcome CloudUploader::uploadToS3(const CloudSegment& s, const std::string& key, bool again) {
  // Exactly one slash is required, as the user name goes in at that place: for user "u", "a/b.fm"
  // becomes "a/u/b.fm", while "b.fm" and "a/b/c.fm" are dropped. Such a name would fail at each
  // try and hold up the queue behind it.
  size_t slash = s.objectName.find('/');
  if (slash == std::string::npos || s.objectName.find('/', slash + 1) != std::string::npos) {
    cocos2d::log("S3 upload: object name %s is not <folder>/<file>; dropped", s.objectName.c_str());
    drop(key, again);
    return Outcome::kIdle;
  }
  S3Account account = hooks_.s3Account();
  const std::string objectKey =
      s.objectName.substr(0, slash) + "/" + account.userName + "/" + s.objectName.substr(slash + 1);
  Result r = s3FileUpload(account, objectKey, s);
  // The account is fetched anew for the second try, though objectKey keeps the user name read
  // before.
  if (r.kind == Kind::kUnresolved && !cancel_) r = s3FileUpload(hooks_.s3Account(), objectKey, s);
  if (r.kind == Kind::kRefused && r.status == 403) {
    // Expired or replaced keys: the account's keys are asked again.
    hooks_.requestS3(cameraId_);
  }
  Json::Value report = reportOf(s, objectKey);
  report["storageType"] = "S3Local";
  report["protocol"] = "http";
  report["bucket"] = account.bucket;
  return finish("S3", r, s, key, jsonToString(report), again);
}

CloudUploader::Outcome CloudUploader::uploadToDrive() {
  // Without a queue nothing is taken from the spool. Only waiting segments are looked at here, not
  // those set aside.
  DriveUploadQueue* drive = hooks_.drive ? hooks_.drive() : nullptr;
  CloudSegment s;
  std::string key;
  if (!drive || !spool_->front(&s, &key)) return Outcome::kIdle;
  DriveUploadItem item;
  // Drive keeps one flat folder: the retention prefix is the store's
  // business there, not part of the name.
  item.fileName = DriveClient::baseName(s.objectName);
  item.cameraId = s.cameraId;
  item.startTime = s.startTime;
  item.endTime = s.endTime;
  uploading_ = true;
  DriveUploadQueue::Upload r = drive->uploadSegment(item, s.bytes);
  uploading_ = false;
  // As in step: kept, it is no longer being sent (stored, it is removed
  // below while still marked).
  if (r != DriveUploadQueue::Upload::kStored) spool_->release(key);
  // A missing token is no failure: it is not counted and does not lengthen the retry pause.
  if (r == DriveUploadQueue::Upload::kNoToken) {
    // The server pushes the tokens; asked again only after a while without.
    credentialWait_ += kRoundMs / 1000.0f;
    if (credentialWait_ > kCredentialWaitSeconds) {
      credentialWait_ = 0;
      drive->requestTokens();
    }
    return Outcome::kIdle;
  }
  // The queue had a token, so the next wait for one is counted from zero.
  credentialWait_ = 0;
  if (r == DriveUploadQueue::Upload::kStored) {
    spool_->remove(key);
    ++stored_;
    cocos2d::log("Drive upload: stored %s (%zu bytes)", item.fileName.c_str(), s.bytes.size());
    return Outcome::kStored;
  }
  ++failures_;
  cocos2d::log("Drive upload: %s kept for a retry", item.fileName.c_str());
  return Outcome::kFailed;
}

void CloudUploader::drop(const std::string& key, bool again) {
  if (again) {
    spool_->removeAside(key);
  } else {
    spool_->remove(key);
  }
}

// Settles a B2 or S3 try. A stored segment leaves the spool, a lasting refusal sets it aside, and
// anything else keeps it at its place for a retry. again says that it came from those set aside.
CloudUploader::Outcome CloudUploader::finish(const char* store, const Result& r, const CloudSegment& s,
                                             const std::string& key, const std::string& json, bool again) {
  if (r.kind == Kind::kStored) {
    // Sent before the segment leaves the spool, so a stop between the two leaves the segment there
    // instead of gone without a report.
    hooks_.sendReport(json);
    drop(key, again);
    ++stored_;
    cocos2d::log("%s upload: stored %s (%zu bytes)%s", store, s.objectName.c_str(), s.bytes.size(),
                 again ? ", set aside before" : "");
    return Outcome::kStored;
  }
  ++failures_;
  // A try broken off by stop says nothing about the store, so no error is sent and no refusal is
  // recorded; the segment stays.
  if (cancel_) return Outcome::kFailed;
  const std::string camera = std::to_string(cameraId_);
  if (r.kind == Kind::kNoId || (r.kind == Kind::kRefused && isPermanentRefusal(r.status))) {
    // Sending it again at once would be refused again and hold up every
    // later segment of the camera: kept aside, said once, offered again
    // later, and the queue goes on.
    const std::string code = r.kind == Kind::kNoId ? "200 without an id" : std::to_string(r.status);
    if (again) {
      // Its schedule moves on; the spool says it if it gives up.
      spool_->refusedAgain(key, hooks_.nowMs());
      return Outcome::kSetAside;
    }
    reportError(store, "Upload refused code :" + code + " cameraId:" + camera);
    cocos2d::log("%s upload: %s refused (%s); set aside, kept and offered again later", store, s.objectName.c_str(),
                 code.c_str());
    spool_->setAside(key, hooks_.nowMs());
    return Outcome::kSetAside;
  }
  if (r.kind == Kind::kRefused && r.status == 401) {
    reportError(store, "Upload Token error cameraId:" + camera);
  } else if (r.kind == Kind::kRefused && r.status == 404) {
    reportError(store, "Upload Url error cameraId:" + camera);
  } else {
    // The code tells the cases apart: the status for a refusal such as 403 or 503, "000" for an
    // unresolved name, and nothing for other transport trouble.
    std::string code = r.kind == Kind::kRefused ? std::to_string(r.status)
                       : r.kind == Kind::kUnresolved ? "000"
                                                     : "";
    reportError(store, "Upload error code :" + code + " cameraId:" + camera);
  }
  cocos2d::log("%s upload: %s kept for a retry", store, s.objectName.c_str());
  return Outcome::kFailed;
}

// True for client errors that the same bytes would meet again, such as 400 or 413. New credentials
// or a new URL can cure 401, 403 and 404, and time can cure 408 and 429; a 503 lies outside the
// range and is retried as well.
bool CloudUploader::isPermanentRefusal(long status) {
  if (status < 400 || status > 499) return false;
  return status != 401 && status != 403 && status != 404 && status != 408 && status != 429;
}

void CloudUploader::reportError(const char* store, const std::string& detail) {
  std::string text = std::string(store) + " file Upload failed";
  // One separator character stands between the general text and the detail, so a detail is always
  // the part after it.
  text += static_cast<char>(kErrorSeparator);
  text += detail;
  hooks_.sendError(text);
}

CloudUploader::Result CloudUploader::b2FileUpload(const std::string& url, const std::string& token,
                                                  const CloudSegment& s) {
  Result result;
  const std::string sha1 = sha1Hex(s.bytes);
  // Without a digest, or once cancelled, nothing is sent.
  if (sha1.empty() || cancel_) return result;
  std::vector<std::string> headers = {
      "Authorization:" + token,
      "X-Bz-File-Name:" + S3Signer::uriEncode(s.objectName, true),
      "Content-Type: application/octet-stream",
      "X-Bz-Content-Sha1:" + sha1,
  };
  CloudHttp::Response answer = http_.request("POST", url, headers, s.bytes.data(), s.bytes.size());
  if (!answer.sent) {
    cocos2d::log("B2 upload: %s", answer.error.c_str());
    result.kind = answer.unresolved ? Kind::kUnresolved : Kind::kTransport;
    return result;
  }
  Json::Value reply = stringToJson(answer.body);
  // B2 puts a "status" into the JSON of its error answers. It is looked at first and wins over the
  // HTTP status.
  if (jsonfields::has(reply, "status")) {
    result.kind = Kind::kRefused;
    result.status = jsonfields::getInt(reply, "status");
  } else if (!jsonfields::getText(reply, "fileId").empty() && answer.status == 200) {
    result.kind = Kind::kStored;
    result.id = jsonfields::getText(reply, "fileId");
  } else if (answer.status != 200) {
    result.kind = Kind::kRefused;
    result.status = answer.status;
  } else {
    // A 200 without a file id leaves nothing to report the segment by; finish treats it like a
    // lasting refusal.
    result.kind = Kind::kNoId;
    result.status = answer.status;
  }
  return result;
}

CloudUploader::Result CloudUploader::s3FileUpload(const S3Account& account, const std::string& objectKey,
                                                  const CloudSegment& s) {
  Result result;
  // The keys can have changed since step checked them, and the host name and signature need bucket
  // and region as well.
  if (account.secretKey.empty() || account.accessKeyId.empty() || account.bucket.empty() ||
      account.region.empty() || cancel_) {
    return result;
  }
  S3Signer::Request request;
  request.accessKeyId = account.accessKeyId;
  request.secretKey = account.secretKey;
  request.region = account.region;
  // The bucket is part of the host name: bucket "b" in region "eu-west-1" gives
  // "b.s3.eu-west-1.amazonaws.com" unless the endpoint is overridden.
  request.host = account.bucket + "." + endpoints_.s3Host(account.region);
  request.key = objectKey;
  // The clock hook gives milliseconds, so they are divided down to whole seconds.
  request.amzDate = S3Signer::amzTimestamp(hooks_.nowMs() / 1000);
  request.payloadHash = S3Signer::sha256Hex(s.bytes);
  request.contentLength = s.bytes.size();
  if (request.payloadHash.empty()) return result;
  // Headers and URL come from the same request object, so what is signed matches the host and key
  // the upload goes to.
  std::vector<std::string> headers = S3Signer::headers(request);
  CloudHttp::Response answer =
      http_.request("PUT", S3Signer::url(request), headers, s.bytes.data(), s.bytes.size());
  if (!answer.sent) {
    cocos2d::log("S3 upload: %s", answer.error.c_str());
    result.kind = answer.unresolved ? Kind::kUnresolved : Kind::kTransport;
    return result;
  }
  if (answer.status != 200 && answer.status != 0) {
    result.kind = Kind::kRefused;
    result.status = answer.status;
    return result;
  }
  // Looked up in lower case, as parseHeaderLine stores the names.
  auto etag = answer.headers.find("etag");
  std::string id = etag == answer.headers.end() ? "" : etag->second;
  // The quotes around an ETag are taken off: "abc" in quotes becomes abc. The length check leaves
  // a lone quote as it is.
  if (id.size() >= 2 && id.front() == '"' && id.back() == '"') id = id.substr(1, id.size() - 2);
  if (id.empty()) {
    cocos2d::log("S3 upload: answer without ETag");
    result.kind = Kind::kNoId;
    result.status = answer.status;
    return result;
  }
  // The ETag serves here as proof that the object was stored; the report names the segment by its
  // object key.
  result.kind = Kind::kStored;
  result.id = id;
  return result;
}
