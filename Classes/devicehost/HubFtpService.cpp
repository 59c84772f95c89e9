/*
 * Runs an FTP server while this device is the hub and has a local address, and passes camera
 * uploads on for conversion and sending. Repeated calls of step drive it: one pass starts, moves
 * or stops the server, announces its URL, starts converters for finished uploads, drops ended ones
 * and retries at most one unsent recording. The server's threads come in through onLogin and
 * onFinished, which share the login map and the list of finished uploads with step under mutex_. A
 * recording that a converter hands to keepUnsent waits in the spool for retryUnsent.
 */
#include "devicehost/HubFtpService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FileAccess.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "devicehost/FtpServer.h"
#include "devicehost/FtpUploadFolder.h"
#include "devicehost/UploadSpool.h"

namespace {

constexpr int kLastPort = 65535;
// Counted in calls of step, not in seconds.
constexpr int kMaxUnsentWaitSteps = 60;

// A whole decimal number of at most 9 digits, or -1.
int decimal(const std::string& text) {
  // Nine digits reach at most 999999999, so the sum below cannot overflow a 32-bit int.
  if (text.empty() || text.size() > 9) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// The spool's path is built from folder_ because the parameter has been moved from, so folder_
// must stay declared before unsent_ in the class. The spool lies beside the upload folder, not
// inside it.
HubFtpService::HubFtpService(std::string folder, Hooks hooks, int firstPort)
    : folder_(std::move(folder)),
      hooks_(std::move(hooks)),
      firstPort_(firstPort),
      nextPort_(firstPort),
      unsent_(std::make_unique<UploadSpool>(folder_ + "-unsent")) {}

// The order matters: with the server stopped no new upload can arrive, and with the converters
// gone none can call keepUnsent on a dying object. Only then is finished_ read without its lock.
HubFtpService::~HubFtpService() {
  stopServing();
  // Each converter's destructor stops and joins its thread.
  converters_.clear();
  // Whole uploads no converter took: nobody else would ever clear them.
  for (const Finished& f : finished_) unlink(f.path.c_str());
}

// Expects "account-camera": with account 12 and camera 345 in the list, "12-345" gives 345.
// Another account, an unlisted camera, a missing dash or a second one ("12-3-4", whose camera part
// is no number) gives 0.
int HubFtpService::cameraIdFromUser(const std::string& user, int accountId, const std::vector<int>& cameraIds) {
  size_t dash = user.find('-');
  if (dash == std::string::npos) return 0;
  int account = decimal(user.substr(0, dash));
  int camera = decimal(user.substr(dash + 1));
  if (account <= 0 || account != accountId || camera <= 0) return 0;
  return std::find(cameraIds.begin(), cameraIds.end(), camera) != cameraIds.end() ? camera : 0;
}

std::string HubFtpService::ftpUrl(const std::string& address, int port) {
  return address + ":" + std::to_string(port);
}

int HubFtpService::servingPort() const { return servingPort_.load(); }

// The server is dealt with first, yet uploads that finished before a stop are still converted in
// the same pass, since stopServing leaves finished_ alone.
void HubFtpService::step() {
  std::string address = hooks_.localAddress ? hooks_.localAddress() : "";
  if (hooks_.isHub && hooks_.isHub() && !address.empty()) {
    keepServing(address);
  } else {
    stopServing();
  }
  startConversions();
  dropFinishedConversions();
  retryUnsent();
}

void HubFtpService::keepServing(const std::string& address) {
  // The server is bound to one address: cameras told of a new one would
  // find nothing there, so it moves with the link's address.
  if (server_ && boundAddress_ != address) stopServing();
  if (!server_ && !startOn(address)) return;
  // Called on each pass while serving, so an announcement that failed is tried again.
  announce();
}

// Makes one attempt and fills the members only after the server has started, so a failure leaves
// server_ null and the next pass comes back here.
bool HubFtpService::startOn(const std::string& address) {
  if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    cocos2d::log("ftp: the upload folder cannot be made: %d", errno);
    return false;
  }
  // Declared before the server so that on a failed start the server, which has callbacks into it,
  // is destroyed first.
  auto uploads = std::make_unique<FtpUploadFolder>(
      folder_, [this](int control, const std::string& path) { onFinished(control, path); });
  auto server = std::make_unique<FtpServer>(hooks_.password);
  uploads->attach(*server);
  server->setLoginCallback([this](int control, const std::string& user) { onLogin(control, user); });
  // One port a pass: the next pass tries the next one.
  int port = nextPort_;
  if (server->start(address, port) != 0) {
    cocos2d::log("ftp: port %d is taken, trying the next", port);
    // Past 65535 the search wraps to firstPort_. A successful start leaves nextPort_ as it is, so
    // a restart tries the same port first.
    nextPort_ = port >= kLastPort ? firstPort_ : port + 1;
    return false;
  }
  uploads_ = std::move(uploads);
  server_ = std::move(server);
  boundAddress_ = address;
  servingPort_ = port;
  cocos2d::log("ftp: serving cameras on port %d", port);
  return true;
}

void HubFtpService::stopServing() {
  if (!server_) return;
  // The server's threads call into the folder and this object: they end first.
  server_->stop();
  server_.reset();
  uploads_.reset();
  boundAddress_.clear();
  // Forgotten so that the next start goes through announce again, even with an unchanged URL.
  announcedUrl_.clear();
  servingPort_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  cameraOfControl_.clear();
}

// Brings the "ftpUrl" inside the hub record's parameters up to date. announcedUrl_ is set only
// when the record already has the URL or the update was sent; the early returns leave it unset for
// another pass.
void HubFtpService::announce() {
  std::string url = ftpUrl(boundAddress_, servingPort_);
  if (url == announcedUrl_) return;
  std::string recordText = hooks_.hubRecord ? hooks_.hubRecord() : "";
  Json::Value record = stringToJson(recordText);
  int hubId = jsonfields::getInt(record, "id");
  // Before the login brought this hub's record there is nothing to update.
  if (hubId <= 0) return;
  Json::Value parameters = stringToJson(jsonfields::getText(record, "parameters"));
  if (!parameters.isObject()) parameters = Json::Value(Json::objectValue);
  if (jsonfields::getText(parameters, "ftpUrl") != url) {
    parameters["ftpUrl"] = url;
    std::string parametersText = jsonToString(parameters);
    Json::Value body(Json::objectValue);
    body["hubId"] = hubId;
    body["name"] = jsonfields::getText(record, "name");
    // The parameters travel as JSON text inside a JSON string, the form in which they were read
    // above.
    body["parameters"] = parametersText;
    if (!hooks_.sendHubUpdate || !hooks_.sendHubUpdate(jsonToString(body))) return;
    // Kept only after the send succeeded: a record that already holds the URL would make the next
    // pass skip the send.
    record["parameters"] = parametersText;
    if (hooks_.keepHubRecord) hooks_.keepHubRecord(jsonToString(record));
  }
  announcedUrl_ = url;
}

// An unknown user is stored as camera 0 and is not turned away here; onFinished then deletes what
// it uploads. The hook runs before the lock is taken.
void HubFtpService::onLogin(int control, const std::string& user) {
  int camera = hooks_.cameraOfUser ? hooks_.cameraOfUser(user) : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // A later connection on the same socket number logs in afresh before it
  // can store anything.
  cameraOfControl_[control] = camera;
}

void HubFtpService::onFinished(int control, const std::string& path) {
  int camera = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cameraOfControl_.find(control);
    if (it != cameraOfControl_.end()) camera = it->second;
    if (camera > 0) {
      // Only queued here, with the finishing time in seconds; the converter is created later, in
      // step.
      finished_.push_back({path, camera, static_cast<int64_t>(std::time(nullptr))});
      return;
    }
  }
  cocos2d::log("ftp: an upload whose user names no camera of this account, deleted");
  unlink(path.c_str());
}

void HubFtpService::startConversions() {
  std::vector<Finished> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties the shared list in one short lock, so server threads do not wait while
    // converters start. converters_ itself has no lock here, so step must not run on two threads
    // at once.
    finished.swap(finished_);
  }
  for (const Finished& f : finished) {
    // A copy for each file, because keep is set on it and it is then moved into the converter.
    RecordCameraFtpFile::Hooks converterHooks = hooks_.converter;
    converterHooks.keep = [this](const std::string& path, int cameraId, int64_t start, int64_t end) {
      return keepUnsent(path, cameraId, start, end);
    };
    auto converter = std::make_unique<RecordCameraFtpFile>(f.path, f.cameraId, f.time, std::move(converterHooks));
    converter->start();
    converters_.push_back(std::move(converter));
  }
}

void HubFtpService::dropFinishedConversions() {
  converters_.remove_if([](const std::unique_ptr<RecordCameraFtpFile>& c) { return !c->running(); });
}

// Reads the whole file into memory and pushes it to the spool under its bare file name: "/a/b.fm"
// becomes "b.fm". False for an unreadable or empty file, or when the spool refuses it.
bool HubFtpService::keepUnsent(const std::string& path, int cameraId, int64_t startTime, int64_t endTime) {
  bool read = false;
  CloudSegment s;
  s.bytes = readLocalFile(path, &read);
  if (!read || s.bytes.empty()) return false;
  s.cameraId = cameraId;
  size_t slash = path.rfind('/');
  s.objectName = slash == std::string::npos ? path : path.substr(slash + 1);
  s.startTime = startTime;
  s.endTime = endTime;
  // Milliseconds, unlike the seconds stored with a finished upload.
  s.createdTime = static_cast<int64_t>(std::time(nullptr)) * 1000;
  if (!unsent_->push(s)) return false;
  cocos2d::log("ftp: the recording of camera %d was not taken; kept for another try", cameraId);
  return true;
}

void HubFtpService::retryUnsent() {
  // Sent again only through a hub's session, as they first were.
  if (!hooks_.converter.upload || !hooks_.isHub || !hooks_.isHub()) return;
  if (unsentWait_ > 0) {
    --unsentWait_;
    return;
  }
  CloudSegment s;
  std::string key;
  if (!unsent_->front(&s, &key)) return;
  if (hooks_.converter.upload(unsent_->dataPath(key), s.cameraId, s.startTime, s.endTime)) {
    // Removed only once the upload has returned true, so a failed one stays in the spool.
    unsent_->remove(key);
    unsentBackoff_ = 0;
    return;
  }
  // Failures in a row give waits of 1, 2, 4, 8, 16, 32 and then 60 passes, as 64 is capped. A
  // success resets this to 0, and the next recording may go on the following pass.
  unsentBackoff_ = std::min(std::max(1, unsentBackoff_ * 2), kMaxUnsentWaitSteps);
  unsentWait_ = unsentBackoff_;
}
