#include "devicehost/ftp/HubFtpService.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FileAccess.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"

namespace {

constexpr int kLastPort = 65535;
constexpr int kMaxUnsentWaitSteps = 60;
// A whole upload whose camera is known; the FTP upload folder's own names
// are uploads still being written.
constexpr const char* kWholePrefix = "whole-";

// A whole decimal number of at most 9 digits, or -1.
int decimal(const std::string& text) {
  if (text.empty() || text.size() > 9) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The same for a time in seconds: at most 18 digits, or -1.
int64_t decimal64(const std::string& text) {
  if (text.empty() || text.size() > 18) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

HubFtpService::HubFtpService(std::string folder, Hooks hooks, int firstPort)
    : folder_(std::move(folder)), hooks_(std::move(hooks)), firstPort_(firstPort), nextPort_(firstPort) {
  sweep();
}

HubFtpService::~HubFtpService() {
  stopServing();
  // A stopped conversion leaves its upload, and the uploads not converted
  // yet stay too: the next start converts them. All are asked at once, so
  // each stops at its next packet rather than after those before it.
  size_t stopped = 0;
  for (const auto& conversion : converters_) {
    if (!conversion.converter->running()) continue;
    conversion.converter->requestStop();
    ++stopped;
  }
  if (stopped > 0) cocos2d::log("ftp: %zu conversions stopped, their uploads wait for the next start", stopped);
  // Each converter's destructor joins its thread.
  converters_.clear();
}

void HubFtpService::sweep() {
  std::vector<FolderEntry> entries = scanFolder(folder_, 0, true).entries;
  std::set<std::string> names;
  for (const FolderEntry& e : entries) names.insert(e.fileName);
  for (const FolderEntry& e : entries) {
    const std::string& name = e.fileName;
    // An upload cut short by the kill: the camera never finished it.
    if (name.rfind(FtpUploadFolder::kNamePrefix, 0) == 0) {
      deleteFile(e.fullPath);
      continue;
    }
    if (name.rfind(kWholePrefix, 0) != 0) continue;
    // A conversion's output beside its upload was half done.
    if (name.back() == '1' && names.count(name.substr(0, name.size() - 1))) {
      deleteFile(e.fullPath);
      continue;
    }
    Finished f;
    if (!parseWhole(name, &f)) continue;
    f.path = e.fullPath;
    cocos2d::log("ftp: an upload of camera %d left by the last run is converted again", f.cameraId);
    waiting_.push_back(std::move(f));
  }
}

std::string HubFtpService::markWhole(const std::string& path, const Login& login, int64_t time) {
  size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string whole = dir + kWholePrefix + std::to_string(login.accountId) + "-" + std::to_string(login.cameraId) +
                      "-" + std::to_string(time) + "-" + name;
  if (renameFile(path, whole) != 0) return "";
  return whole;
}

bool HubFtpService::parseWhole(const std::string& fileName, Finished* out) {
  // "whole-<account>-<camera>-<seconds>-<upload's own name>"
  size_t at = std::strlen(kWholePrefix);
  int64_t fields[3] = {};
  for (int64_t& field : fields) {
    size_t dash = fileName.find('-', at);
    if (dash == std::string::npos) return false;
    const std::string digits = fileName.substr(at, dash - at);
    const int64_t value = &field == &fields[2] ? decimal64(digits) : decimal(digits);
    if (value <= 0) return false;
    field = value;
    at = dash + 1;
  }
  if (at >= fileName.size()) return false;
  out->accountId = static_cast<int>(fields[0]);
  out->cameraId = static_cast<int>(fields[1]);
  out->time = fields[2];
  return true;
}

int HubFtpService::currentAccount() const { return hooks_.accountId ? hooks_.accountId() : 0; }

std::string HubFtpService::unsentFolder(int accountId) const {
  return folder_ + "-unsent/" + std::to_string(accountId);
}

UploadSpool& HubFtpService::spoolOf(int accountId) {
  std::lock_guard<std::mutex> lock(spoolsMutex_);
  std::unique_ptr<UploadSpool>& spool = spools_[accountId];
  // Every recording in it was answered "226": the limit is kept by refusing
  // new uploads (roomForUpload), never by dropping these.
  if (!spool) {
    spool = std::make_unique<UploadSpool>(unsentFolder(accountId), UploadSpool::kDefaultLimitBytes,
                                          UploadSpool::Overflow::kKeepAll);
  }
  return *spool;
}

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

void HubFtpService::step() {
  std::string address = hooks_.localAddress ? hooks_.localAddress() : "";
  if (hooks_.isHub && hooks_.isHub() && !address.empty()) {
    keepServing(address);
  } else {
    stopServing();
  }
  const int account = currentAccount();
  if (account != othersReportedFor_) {
    othersReportedFor_ = account;
    reportOthersWaiting(account);
  }
  startConversions();
  dropFinishedConversions();
  retryUnsent();
  bool refusing = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refusing = refusal_ != Refusal::kNone;
  }
  // The end of a refusal is said when room comes back, not at the next STOR.
  if (refusing) roomForUpload();
}

size_t HubFtpService::conversionsRunning() const {
  return static_cast<size_t>(std::count_if(converters_.begin(), converters_.end(),
                                            [](const Conversion& c) { return c.converter->running(); }));
}

void HubFtpService::reportOthersWaiting(int account) {
  for (const auto& [owner, bytes] : heldBytes(account).others) {
    if (bytes <= 0) continue;
    cocos2d::log("ftp: %lld bytes of uploads and recordings wait for account %d, which is not signed in; they are "
                 "kept for it and do not count against this account's room",
                 static_cast<long long>(bytes), owner);
  }
}

HubFtpService::Held HubFtpService::heldBytes(int account) {
  Held held;
  const int64_t expected = expectedClipBytes();
  std::map<std::string, int64_t> sizes;
  for (const FolderEntry& e : scanFolder(folder_, 0, true).entries) sizes[e.fileName] = e.status.st_size;
  for (const auto& [name, size] : sizes) {
    // An upload under way grows to the size of the clips kept lately, and
    // then goes on to its conversion.
    if (name.rfind(FtpUploadFolder::kNamePrefix, 0) == 0) {
      held.onDisk += size;
      held.underWay += kCopiesPerClip * std::max(expected, size);
      continue;
    }
    Finished whole;
    if (name.rfind(kWholePrefix, 0) != 0 || !parseWhole(name, &whole)) {
      // Not one of ours: it takes room all the same.
      held.onDisk += size;
      held.underWay += size;
      continue;
    }
    // A conversion's output is counted with its upload.
    if (name.back() == '1' && sizes.count(name.substr(0, name.size() - 1))) continue;
    auto output = sizes.find(name + "1");
    const int64_t outputSize = output == sizes.end() ? 0 : output->second;
    if (whole.accountId != account) {
      held.others[whole.accountId] += size + outputSize;
      continue;
    }
    held.onDisk += size + outputSize;
    held.underWay += size + std::max(outputSize, (kCopiesPerClip - 1) * size);
  }
  const std::string unsent = folder_ + "-unsent/";
  if (DIR* d = opendir(unsent.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string spool = unsent + e->d_name + "/";
      const int64_t waiting = scanFolder(spool, 0, true).totalSize;
      const int64_t aside = scanFolder(spool + "aside/", 0, true).totalSize;
      const int owner = decimal(e->d_name);
      if (owner <= 0) continue;
      if (owner != account) {
        held.others[owner] += waiting + aside;
        continue;
      }
      held.onDisk += waiting + aside;
      held.waiting += waiting;
      held.setAside += aside;
    }
    closedir(d);
  }
  return held;
}

int64_t HubFtpService::expectedClipBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (recentClips_.empty()) return kUnknownClipBytes;
  return *std::max_element(recentClips_.begin(), recentClips_.end());
}

int64_t HubFtpService::freeBytes() const {
  if (hooks_.freeBytes) return hooks_.freeBytes();
  struct statvfs disk {};
  if (statvfs(folder_.c_str(), &disk) != 0) return -1;
  return static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize);
}

int64_t HubFtpService::roomLimit(int64_t onDisk) const {
  if (hooks_.roomLimitBytes) return hooks_.roomLimitBytes();
  const int64_t free = freeBytes();
  // A disk that cannot be asked: its writes still say when it is full.
  if (free < 0) return INT64_MAX;
  return (free + onDisk) / kDiskShare;
}

bool HubFtpService::roomForUpload() {
  const Held held = heldBytes(currentAccount());
  const int64_t limit = roomLimit(held.onDisk);
  const int64_t counted = held.counted();
  Refusal refusal = Refusal::kNone;
  if (counted >= limit) {
    // Sending what waits would make room, or nothing sent would.
    refusal = held.waiting > 0 && counted - held.waiting < limit ? Refusal::kUntilSent : Refusal::kDiskFull;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (refusal == refusal_) return refusal == Refusal::kNone;
    refusal_ = refusal;
  }
  const auto n = [](int64_t value) { return static_cast<long long>(value); };
  switch (refusal) {
    case Refusal::kUntilSent:
      cocos2d::log("ftp: %lld bytes held for the service reach the limit of %lld: %lld wait to be sent, %lld are "
                   "being taken in or converted; new uploads are refused (452) until some are sent",
                   n(counted), n(limit), n(held.waiting), n(held.underWay));
      break;
    case Refusal::kDiskFull:
      cocos2d::log("ftp: %lld bytes held for the service reach the limit of %lld with %lld bytes free on the disk: "
                   "the disk is nearly full (%lld wait to be sent, %lld are being taken in or converted); new "
                   "uploads are refused (452) until it has room",
                   n(counted), n(limit), n(freeBytes()), n(held.waiting), n(held.underWay));
      break;
    case Refusal::kNone:
      cocos2d::log("ftp: %lld bytes held for the service, under the limit of %lld; uploads are taken again",
                   n(counted), n(limit));
      break;
  }
  return refusal == Refusal::kNone;
}

void HubFtpService::keepServing(const std::string& address) {
  // The server is bound to one address: cameras told of a new one would
  // find nothing there, so it moves with the link's address.
  if (server_ && boundAddress_ != address) stopServing();
  if (!server_ && !startOn(address)) return;
  announce();
}

bool HubFtpService::startOn(const std::string& address) {
  if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    cocos2d::log("ftp: the upload folder cannot be made: %d", errno);
    return false;
  }
  auto uploads = std::make_unique<FtpUploadFolder>(
      folder_, [this](int control, const std::string& path) { return onFinished(control, path); });
  auto server = std::make_unique<FtpServer>(hooks_.password);
  uploads->setRoomCheck([this] { return roomForUpload(); });
  uploads->attach(*server);
  server->setLoginCallback([this](int control, const std::string& user) { onLogin(control, user); });
  // One port a pass: the next pass tries the next one.
  int port = nextPort_;
  if (server->start(address, port) != 0) {
    cocos2d::log("ftp: port %d is taken, trying the next", port);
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
  announcedUrl_.clear();
  servingPort_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  loginOfControl_.clear();
}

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
    body["parameters"] = parametersText;
    if (!hooks_.sendHubUpdate || !hooks_.sendHubUpdate(jsonToString(body))) return;
    record["parameters"] = parametersText;
    if (hooks_.keepHubRecord) hooks_.keepHubRecord(jsonToString(record));
  }
  announcedUrl_ = url;
}

void HubFtpService::onLogin(int control, const std::string& user) {
  Login login;
  login.cameraId = hooks_.cameraOfUser ? hooks_.cameraOfUser(user) : 0;
  // A user that names a camera of the account starts with the account.
  if (login.cameraId > 0) login.accountId = decimal(user.substr(0, user.find('-')));
  if (login.accountId <= 0) login = Login();
  std::lock_guard<std::mutex> lock(mutex_);
  // A later connection on the same socket number logs in afresh before it
  // can store anything.
  loginOfControl_[control] = login;
}

FtpStoreResult HubFtpService::onFinished(int control, const std::string& path) {
  Login login;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = loginOfControl_.find(control);
    if (it != loginOfControl_.end()) login = it->second;
  }
  if (login.cameraId <= 0) {
    cocos2d::log("ftp: an upload whose user names no camera of this account, deleted");
    unlink(path.c_str());
    return FtpStoreResult::kRefused;
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::string whole = markWhole(path, login, now);
  if (whole.empty()) {
    const int error = errno;
    cocos2d::log("ftp: an upload of camera %d cannot be kept: %d", login.cameraId, error);
    unlink(path.c_str());
    return error == ENOSPC || error == EDQUOT ? FtpStoreResult::kNoSpace : FtpStoreResult::kLocalError;
  }
  struct stat kept {};
  const int64_t size = stat(whole.c_str(), &kept) == 0 ? static_cast<int64_t>(kept.st_size) : 0;
  std::lock_guard<std::mutex> lock(mutex_);
  finished_.push_back({whole, login.accountId, login.cameraId, now});
  recentClips_.push_back(size);
  if (recentClips_.size() > kRecentClips) recentClips_.pop_front();
  return FtpStoreResult::kKept;
}

void HubFtpService::startConversions() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Finished& f : finished_) waiting_.push_back(std::move(f));
    finished_.clear();
  }
  if (conversionWait_ > 0) {
    --conversionWait_;
    return;
  }
  // The account's keys make the recording: another account's uploads wait
  // until it signs in again.
  const int account = currentAccount();
  std::vector<Finished> later;
  for (Finished& f : waiting_) {
    if (f.accountId != account) {
      later.push_back(std::move(f));
      continue;
    }
    RecordCameraFtpFile::Hooks converterHooks = hooks_.converter;
    converterHooks.upload = [this, account](const std::string& path, int cameraId, int64_t start, int64_t end) {
      // Signed in to another account meanwhile: not under its session.
      if (currentAccount() != account || !hooks_.converter.upload) return FileUploadReply::kTryLater;
      return hooks_.converter.upload(path, cameraId, start, end);
    };
    converterHooks.keep = [this, account](const std::string& path, int cameraId, int64_t start, int64_t end) {
      return keepUnsent(account, path, cameraId, start, end);
    };
    auto converter = std::make_unique<RecordCameraFtpFile>(f.path, f.cameraId, f.time, std::move(converterHooks));
    converter->start();
    converters_.push_back({std::move(f), std::move(converter)});
  }
  waiting_.swap(later);
}

void HubFtpService::dropFinishedConversions() {
  size_t putBack = 0;
  size_t ended = 0;
  for (auto it = converters_.begin(); it != converters_.end();) {
    if (it->converter->running()) {
      ++it;
      continue;
    }
    if (it->converter->outcome() == RecordCameraFtpFile::Outcome::kRetryLater) {
      waiting_.push_back(std::move(it->upload));
      ++putBack;
    }
    ++ended;
    it = converters_.erase(it);
  }
  if (ended == 0) return;
  if (putBack == 0) {
    conversionBackoff_ = 0;
    return;
  }
  // Conversions started together meet one shortage together: the pause
  // grows once for the pass, not once for each of them.
  conversionBackoff_ = std::min(std::max(1, conversionBackoff_ * 2), kMaxUnsentWaitSteps);
  conversionWait_ = conversionBackoff_;
  cocos2d::log("ftp: %zu conversions were short of something that passes; trying again in %d s", putBack,
               conversionWait_);
}

bool HubFtpService::keepUnsent(int accountId, const std::string& path, int cameraId, int64_t startTime,
                               int64_t endTime) {
  bool read = false;
  CloudSegment s;
  s.bytes = readLocalFile(path, &read);
  if (!read || s.bytes.empty()) return false;
  s.cameraId = cameraId;
  size_t slash = path.rfind('/');
  s.objectName = slash == std::string::npos ? path : path.substr(slash + 1);
  s.startTime = startTime;
  s.endTime = endTime;
  s.createdTime = static_cast<int64_t>(std::time(nullptr)) * 1000;
  UploadSpool& spool = spoolOf(accountId);
  if (!spool.push(s)) return false;
  cocos2d::log("ftp: the service did not take a recording of camera %d; recordings waiting for it: %d", cameraId,
               spool.count());
  return true;
}

void HubFtpService::retryUnsent() {
  // Sent again only through a hub's session of the account they belong to.
  const int account = currentAccount();
  if (!hooks_.converter.upload || !hooks_.isHub || !hooks_.isHub() || account <= 0) return;
  if (account != unsentAccount_) {
    unsentAccount_ = account;
    unsentWait_ = 0;
    unsentBackoff_ = 0;
  }
  if (unsentWait_ > 0) {
    --unsentWait_;
    return;
  }
  UploadSpool& spool = spoolOf(account);
  CloudSegment s;
  std::string key;
  if (!spool.front(&s, &key)) return;
  switch (hooks_.converter.upload(spool.dataPath(key), s.cameraId, s.startTime, s.endTime)) {
    case FileUploadReply::kTaken:
      spool.remove(key);
      unsentBackoff_ = 0;
      cocos2d::log("ftp: the service took a waiting recording; recordings still waiting: %d", spool.count());
      return;
    case FileUploadReply::kRefused:
      // Never taken however often offered: kept aside, and the ones behind
      // it go on at the next step.
      cocos2d::log("ftp: the recording %s of camera %d was refused; set aside", key.c_str(), s.cameraId);
      spool.setAside(key);
      return;
    case FileUploadReply::kTryLater:
      break;
  }
  unsentBackoff_ = std::min(std::max(1, unsentBackoff_ * 2), kMaxUnsentWaitSteps);
  unsentWait_ = unsentBackoff_;
}
