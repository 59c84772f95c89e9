#include "devicehost/ftp/HubFtpService.h"

#include <dirent.h>
#include <sys/stat.h>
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
#include "devicehost/ftp/UnsentDrain.h"
#include "devicehost/ftp/WholeUploadName.h"

namespace {

constexpr int kLastPort = 65535;
constexpr int kMaxUnsentWaitSteps = 60;
// Beside an account's spool folder: its cameras whose new recordings the
// service refuses.
constexpr const char* kVerdictsEnding = ".refused";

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

int64_t fileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// A spool's folder name: its account, in decimal; 0 for anything else.
int accountOfFolder(const char* name) {
  int value = 0;
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9' || value > 99999999) return 0;
    value = value * 10 + (*c - '0');
  }
  return value;
}

}  // namespace

HubFtpService::HubFtpService(std::string folder, Hooks hooks, int firstPort)
    : folder_(std::move(folder)),
      hooks_(std::move(hooks)),
      firstPort_(firstPort),
      nextPort_(firstPort),
      room_(folder_, folder_ + "-unsent/", hooks_.room) {
  sweep();
  if (hooks_.watchAcceptedUploads) hooks_.watchAcceptedUploads([this] { noteAnnouncementTaken(); });
}

HubFtpService::~HubFtpService() {
  // Only this service's conversions and drain offer files: a note still
  // being called runs on one of them, joined below.
  if (hooks_.watchAcceptedUploads) hooks_.watchAcceptedUploads(nullptr);
  stopServing();
  // The recording being offered ends with the link's answer; those behind
  // it stay kept for the next start. Asked before it is said, so that no
  // offer begins after the line.
  if (drain_) {
    const bool running = drain_->running();
    drain_->requestStop();
    if (running) {
      cocos2d::log("ftp: the shutdown stops sending waiting recordings; those not sent wait for the next start");
    }
  }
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
  {
    std::lock_guard<std::mutex> lock(ledgerMutex_);
    running_.clear();
  }
  // Each converter's destructor joins its thread.
  converters_.clear();
  drain_.reset();
  sayOutageEnd("the shutdown comes before the service takes recordings again");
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
    WholeUploadName whole;
    if (!WholeUploadName::parse(name, &whole)) continue;
    // A conversion's output beside its upload was half done.
    if (name.back() == '1' && names.count(name.substr(0, name.size() - 1))) {
      deleteFile(e.fullPath);
      continue;
    }
    Finished f{e.fullPath, whole.accountId, whole.cameraId, whole.time, static_cast<int64_t>(e.status.st_size)};
    cocos2d::log("ftp: an upload of camera %d left by the last run is converted again", f.cameraId);
    {
      std::lock_guard<std::mutex> lock(ledgerMutex_);
      Waiting& w = waitingBytes_[f.accountId];
      w.bytes += f.bytes;
      ++w.count;
    }
    waiting_.push_back(std::move(f));
  }
}

std::string HubFtpService::markWhole(const std::string& path, const Login& login, int64_t time) {
  size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string whole = dir + WholeUploadName{login.accountId, login.cameraId, time}.of(name);
  if (renameFile(path, whole) != 0) return "";
  return whole;
}

int HubFtpService::currentAccount() const { return hooks_.accountId ? hooks_.accountId() : 0; }

std::string HubFtpService::unsentFolder(int accountId) const {
  return folder_ + "-unsent/" + std::to_string(accountId);
}

UploadSpool& HubFtpService::spoolOf(int accountId) {
  std::lock_guard<std::mutex> lock(spoolsMutex_);
  std::unique_ptr<UploadSpool>& spool = spools_[accountId];
  // Every recording in it was answered "226": the limit is kept by refusing
  // new uploads (HubUploadRoom), never by dropping these.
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
  // The account's verdicts on its cameras are read before the server takes
  // a STOR that they judge.
  const int account = currentAccount();
  if (account != othersReportedFor_) {
    othersReportedFor_ = account;
    signedIn(account);
    // Before the sign-in (the start, a sign-off) every account's is
    // another's: said only once one is signed in, for those it leaves out.
    if (account > 0) reportOthersWaiting(account);
  }
  std::string address = hooks_.localAddress ? hooks_.localAddress() : "";
  if (hooks_.isHub && hooks_.isHub() && !address.empty()) {
    keepServing(address);
  } else {
    stopServing();
  }
  startConversions();
  dropFinishedConversions();
  retryUnsent();
  room_.recheck(held(account, uploads_.get()), [this, account] { return recounted(account, uploads_.get()); });
}

void HubFtpService::signedIn(int account) {
  if (account <= 0) {
    answers_.reset();
    return;
  }
  // A spool an earlier version kept has no verdicts file: its cameras
  // refused are those with recordings kept after a "no" to them as new
  // ones, which their facts say.
  const UploadSpool::Totals spool = spoolOf(account).totals();
  std::set<int> marked;
  for (const auto& [camera, w] : spool.waitingByCamera) {
    if (w.refused > 0) marked.insert(camera);
  }
  for (const auto& [camera, a] : spool.asideByCamera) {
    if (a.refused > 0) marked.insert(camera);
  }
  // What the service said under another session is not its answer to
  // this one's recordings: none yet, but its verdicts on the cameras.
  answers_.reset(account, unsentFolder(account) + kVerdictsEnding, marked);
}

size_t HubFtpService::conversionsRunning() const {
  return static_cast<size_t>(std::count_if(converters_.begin(), converters_.end(),
                                            [](const Conversion& c) { return c.converter->running(); }));
}

bool HubFtpService::sendingKept() const { return drain_ && drain_->running(); }

void HubFtpService::reportOthersWaiting(int account) {
  // Once per sign-in: the one listing of the spools' folders outside the
  // constructor.
  std::map<int, int64_t> others;
  for (const Finished& f : waiting_) {
    if (f.accountId != account) others[f.accountId] += f.bytes;
  }
  const std::string spools = folder_ + "-unsent/";
  if (DIR* d = opendir(spools.c_str())) {
    while (dirent* e = readdir(d)) {
      const int owner = accountOfFolder(e->d_name);
      if (owner <= 0 || owner == account) continue;
      const std::string spool = spools + e->d_name + "/";
      others[owner] += scanFolder(spool, 0, true).totalSize + scanFolder(spool + "aside/", 0, true).totalSize;
    }
    closedir(d);
  }
  for (const auto& [owner, bytes] : others) {
    if (bytes <= 0) continue;
    cocos2d::log("ftp: %lld bytes of uploads and recordings wait for account %d, which is not signed in; they are "
                 "kept for it and do not count against this account's room",
                 static_cast<long long>(bytes), owner);
  }
}

int HubFtpService::cameraOfControl(int control) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = loginOfControl_.find(control);
  return it == loginOfControl_.end() ? 0 : it->second.cameraId;
}

bool HubFtpService::admitsUpload(int control, const FtpUploadFolder& uploads) {
  const int account = currentAccount();
  return room_.admits(held(account, &uploads), cameraOfControl(control),
                      [this, account, &uploads] { return recounted(account, &uploads); });
}

HubUploadRoom::Held HubFtpService::recounted(int account, const FtpUploadFolder* uploads) {
  // The spool's files may have been deleted by hand: checked against the
  // disk before the room refuses on them.
  if (account > 0) spoolOf(account).recount();
  return held(account, uploads);
}

HubUploadRoom::Held HubFtpService::held(int account, const FtpUploadFolder* uploads) {
  HubUploadRoom::Held h;
  if (uploads != nullptr) {
    // An upload under way: its recording will need as much again.
    h.underWay = uploads->heldBytes();
    h.toWrite = h.underWay;
    h.pieces = uploads->heldUploads();
  }
  {
    std::lock_guard<std::mutex> lock(ledgerMutex_);
    auto waiting = waitingBytes_.find(account);
    if (waiting != waitingBytes_.end()) {
      h.underWay += waiting->second.bytes;
      h.toWrite += waiting->second.bytes;
      h.pieces += waiting->second.count;
    }
    for (const Running& r : running_) {
      if (r.accountId != account) continue;
      const int64_t written = r.converter->outputBytes();
      h.written += written;
      if (r.converter->sourceGone()) continue;
      h.underWay += r.bytes;
      h.toWrite += std::max<int64_t>(0, r.bytes - written);
      ++h.pieces;
    }
  }
  UploadSpool::Totals spool;
  // One reading: a recording being set aside counts once.
  if (account > 0) spool = spoolOf(account).totals();
  h.waiting = spool.waiting;
  h.setAside = spool.aside;
  // Only the service's "no" to a camera's new recordings holds it back,
  // whenever it was said: never its "no" to old ones, one by one.
  for (int camera : answers_.refusedCameras()) {
    HubUploadRoom::Held::Refused& r = h.refused[camera];
    const auto waiting = spool.waitingByCamera.find(camera);
    if (waiting != spool.waitingByCamera.end()) {
      r.kept += waiting->second.bytes;
      h.refusedWaiting += waiting->second.bytes;
    }
    const auto aside = spool.asideByCamera.find(camera);
    if (aside != spool.asideByCamera.end()) {
      r.kept += aside->second.bytes;
      r.setAside = aside->second.bytes;
    }
  }
  // No answer yet is no "yes": while recordings wait, the share holds as
  // if the service refused them.
  const bool nothingYet = answers_.nothingYet();
  h.serviceRefusing = answers_.tryingLater() || (nothingYet && h.waiting > h.refusedWaiting);
  h.said = nothingYet ? HubUploadRoom::Held::Said::kNothingYet : HubUploadRoom::Held::Said::kTryLater;
  return h;
}

void HubFtpService::conversionBegins(const Finished& upload, const RecordCameraFtpFile* converter) {
  std::lock_guard<std::mutex> lock(ledgerMutex_);
  Waiting& w = waitingBytes_[upload.accountId];
  w.bytes -= upload.bytes;
  --w.count;
  running_.push_back({upload.accountId, upload.bytes, converter});
}

void HubFtpService::conversionEnds(const Finished& upload, const RecordCameraFtpFile* converter, bool uploadStays) {
  std::lock_guard<std::mutex> lock(ledgerMutex_);
  running_.erase(std::remove_if(running_.begin(), running_.end(),
                                [converter](const Running& r) { return r.converter == converter; }),
                 running_.end());
  if (!uploadStays) return;
  Waiting& w = waitingBytes_[upload.accountId];
  w.bytes += upload.bytes;
  ++w.count;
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
  // The server's threads ask with the folder of their own server: the
  // worker may replace uploads_ only once they have ended.
  const FtpUploadFolder* folder = uploads.get();
  uploads->setRoomCheck([this, folder](int control) { return admitsUpload(control, *folder); });
  uploads->setGrowthCheck([this, folder](int control, uint64_t sizeNow, uint64_t sizeAfter) {
    const int account = currentAccount();
    return room_.letsGrow(held(account, folder), cameraOfControl(control), sizeNow, sizeAfter,
                          [this, account, folder] { return recounted(account, folder); });
  });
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
  const int64_t bytes = fileSize(whole);
  room_.noteKept(login.cameraId, bytes);
  {
    std::lock_guard<std::mutex> lock(ledgerMutex_);
    Waiting& w = waitingBytes_[login.accountId];
    w.bytes += bytes;
    ++w.count;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  finished_.push_back({whole, login.accountId, login.cameraId, now, bytes});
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
  // Each conversion writes about as much as its upload holds: one starts
  // only while the disk has room for that beside what those running still
  // write, so none takes the desktop's share; the others wait, kept.
  int64_t room = room_.conversionRoom();
  for (const Conversion& c : converters_) {
    if (c.converter->running() && !c.converter->sourceGone()) {
      room -= std::max<int64_t>(0, c.upload.bytes - c.converter->outputBytes());
    }
  }
  std::vector<Finished> later;
  int64_t shortOf = 0;  // the smallest upload of the account held back for room
  for (Finished& f : waiting_) {
    if (f.accountId == account && f.bytes > room) shortOf = shortOf == 0 ? f.bytes : std::min(shortOf, f.bytes);
    if (f.accountId != account || f.bytes > room) {
      later.push_back(std::move(f));
      continue;
    }
    room -= f.bytes;
    RecordCameraFtpFile::Hooks converterHooks = hooks_.converter;
    // The service's answer to this recording, for its facts if it is kept.
    auto answer = std::make_shared<std::atomic<FileUploadReply>>(FileUploadReply::kTryLater);
    converterHooks.upload = [this, account, answer](const std::string& path, int cameraId, int64_t start,
                                                    int64_t end) {
      // Signed in to another account meanwhile: not under its session.
      if (currentAccount() != account || !hooks_.converter.upload) return FileUploadReply::kTryLater;
      const FileUploadReply reply = hooks_.converter.upload(path, cameraId, start, end);
      answer->store(reply);
      noteServiceAnswer(reply, account, cameraId, Offered::kFresh);
      return reply;
    };
    converterHooks.keep = [this, account, answer](const std::string& path, int cameraId, int64_t start, int64_t end) {
      return keepUnsent(account, path, cameraId, start, end, answer->load() == FileUploadReply::kRefused);
    };
    if (!converterHooks.room) converterHooks.room = [this] { return room_.conversionRoom(); };
    auto converter = std::make_unique<RecordCameraFtpFile>(f.path, f.cameraId, f.time, std::move(converterHooks));
    conversionBegins(f, converter.get());
    converter->start();
    converters_.push_back({std::move(f), std::move(converter)});
  }
  waiting_.swap(later);
  // Said once while it lasts: the uploads are safe, only their recordings wait.
  if (shortOf > 0 && !conversionsHeldBack_) {
    cocos2d::log("ftp: uploads wait to be converted: the disk has %.1f MB beside the desktop's share and what "
                 "conversions under way still write, short of the %.1f MB the next one writes; they are kept and "
                 "converted once there is room",
                 static_cast<double>(std::max<int64_t>(0, room)) / 1e6, static_cast<double>(shortOf) / 1e6);
  }
  conversionsHeldBack_ = shortOf > 0;
}

void HubFtpService::dropFinishedConversions() {
  size_t putBack = 0;
  size_t ended = 0;
  for (auto it = converters_.begin(); it != converters_.end();) {
    if (it->converter->running()) {
      ++it;
      continue;
    }
    const bool stays = it->converter->outcome() == RecordCameraFtpFile::Outcome::kRetryLater;
    conversionEnds(it->upload, it->converter.get(), stays);
    if (stays) {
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
                               int64_t endTime, bool refused) {
  CloudSegment s;
  // The service's "no" lies with the recording: after a restart its camera
  // is still held to its share by it.
  if (refused) s.refusedAt = nowMs();
  s.cameraId = cameraId;
  size_t slash = path.rfind('/');
  s.objectName = slash == std::string::npos ? path : path.substr(slash + 1);
  s.startTime = startTime;
  s.endTime = endTime;
  s.createdTime = static_cast<int64_t>(std::time(nullptr)) * 1000;
  UploadSpool& spool = spoolOf(accountId);
  // Moved, not copied: a recording never needs a third copy of its clip's
  // size on the disk, nor its bytes in memory.
  if (!spool.pushFile(s, path)) return false;
  // The service's "no" to this camera's recordings is no outage: said once
  // as the camera's refusals begin, and counted when it takes one of that
  // camera's again.
  const ServiceAnswers::Kept why = answers_.kept(cameraId);
  if (why == ServiceAnswers::Kept::kFirstRefused) {
    cocos2d::log("ftp: the service refused a recording of camera %d (\"no\"); it is kept and offered again later, and "
                 "so are the next ones of that camera it refuses (counted, said when it takes one); recordings waiting "
                 "for it: %d", cameraId, spool.count());
  }
  if (why != ServiceAnswers::Kept::kNotTaking) return true;
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(outageMutex_);
    first = keptInOutage_++ == 0;
    outageAccount_ = accountId;
  }
  // A backlog of a thousand while the link is down is not a thousand lines:
  // the first says it began, the take that ends it says how many.
  if (first) {
    cocos2d::log("ftp: the service did not take a recording of camera %d; recordings waiting for it: %d (the next ones "
                 "it does not take are counted, said when it takes again)",
                 cameraId, spool.count());
  }
  return true;
}

void HubFtpService::sayOutageEnd(const char* why) {
  int kept = 0, account = 0;
  {
    std::lock_guard<std::mutex> lock(outageMutex_);
    std::swap(kept, keptInOutage_);
    account = outageAccount_;
  }
  if (kept == 0) return;
  cocos2d::log("ftp: %s; %d recordings it did not take were kept meanwhile; recordings waiting for it: %d", why, kept,
               spoolOf(account).count());
}

void HubFtpService::noteServiceAnswer(FileUploadReply reply, int accountId, int cameraId, Offered offered) {
  switch (reply) {
    case FileUploadReply::kTaken: {
      const ServiceAnswers::Take take = answers_.taken(cameraId, accountId);
      // It takes the recordings of a camera it refused again: those set
      // aside meanwhile go now, not at the camera's next try. A take of a
      // camera it was not refusing is no news about its old recordings,
      // which keep their own pauses and give-up.
      if (take.endsRefusal && accountId > 0) spoolOf(accountId).cameraTakenAgain(cameraId);
      if (take.keptRefused > 0) {
        cocos2d::log("ftp: the service takes the recordings of camera %d again; %d of them it refused were kept "
                     "meanwhile, offered again later", cameraId, take.keptRefused);
      }
      sayOutageEnd("the service takes recordings again");
      return;
    }
    case FileUploadReply::kTryLater:
      answers_.tryLater(cameraId, offered);
      return;
    case FileUploadReply::kRefused:
      answers_.refused(cameraId, offered, accountId);
      return;
    case FileUploadReply::kUnreadable:
      // Never reached the service: says nothing of it.
      return;
  }
}

void HubFtpService::noteAnnouncementTaken() { answers_.accepted(); }

void HubFtpService::retryUnsent() {
  if (drain_) {
    // A drain ends by itself when the session stops being its account's.
    if (drain_->running()) return;
    endDrain();
  }
  // Sent again only through a hub's session of the account they belong to.
  const int account = currentAccount();
  if (!hooks_.converter.upload || !hooks_.isHub || !hooks_.isHub() || account <= 0) return;
  if (account != unsentAccount_) {
    unsentAccount_ = account;
    unsentWait_ = 0;
    unsentBackoff_ = 0;
    unsentRefusals_.clear();
  }
  // A recording was taken (or its announcement said "yes") since the pause
  // began: the service is back before the pause is over.
  if (unsentWait_ > 0 && answers_.yeses() > yesesAtPause_) unsentWait_ = 0;
  if (unsentWait_ > 0) {
    --unsentWait_;
    return;
  }
  UploadSpool& spool = spoolOf(account);
  if (spool.empty() && !spool.asideDue(nowMs(), room_.shutCameras())) return;
  UnsentDrain::Hooks drainHooks;
  drainHooks.offer = [this, account](const std::string& path, int cameraId, int64_t start, int64_t end) {
    const FileUploadReply reply = hooks_.converter.upload(path, cameraId, start, end);
    noteServiceAnswer(reply, account, cameraId, Offered::kWaiting);
    return reply;
  };
  // A recording set aside was refused on its own already: its "no" again
  // says nothing of whether the service takes recordings now.
  drainHooks.offerAgain = [this, account](const std::string& path, int cameraId, int64_t start, int64_t end) {
    const FileUploadReply reply = hooks_.converter.upload(path, cameraId, start, end);
    if (reply != FileUploadReply::kRefused) noteServiceAnswer(reply, account, cameraId, Offered::kSetAside);
    return reply;
  };
  drainHooks.stillOurs = [this, account] { return hooks_.isHub() && currentAccount() == account; };
  drainHooks.takesSoFar = [this] { return answers_.takes(); };
  drainHooks.nowMs = [this] { return nowMs(); };
  drainHooks.heldCameras = [this] { return room_.shutCameras(); };
  drain_ = std::make_unique<UnsentDrain>(spool, account, std::move(drainHooks), &unsentRefusals_);
}

int64_t HubFtpService::nowMs() const {
  if (hooks_.nowMs) return hooks_.nowMs();
  return static_cast<int64_t>(std::time(nullptr)) * 1000;
}

void HubFtpService::endDrain() {
  const UnsentDrain::End end = drain_->end();
  const int taken = drain_->taken();
  const int setAside = drain_->setAside();
  const int takenAgain = drain_->takenAgain();
  const int givenUp = drain_->givenUp();
  const int64_t elapsedMs = drain_->elapsedMs();
  const int left = spoolOf(drain_->accountId()).count();
  drain_.reset();
  const bool paused = end == UnsentDrain::End::kTryLater || end == UnsentDrain::End::kNotNow;
  // Refused with no take after it: only a take (or a "yes") from now on
  // ends the pause early. The refusals themselves are verdicts on the
  // recordings offered, never on the cameras whose uploads the service
  // takes.
  if (paused) yesesAtPause_ = answers_.yeses();
  if (paused) {
    const bool firstFailure = unsentBackoff_ == 0;
    // What was taken before it shows the service working: the pause starts
    // over.
    unsentBackoff_ = taken > 0 ? 1 : std::min(std::max(1, unsentBackoff_ * 2), kMaxUnsentWaitSteps);
    unsentWait_ = unsentBackoff_;
    // Said when a series of tries begins, not at every try of an outage.
    if (taken == 0 && setAside == 0 && firstFailure) {
      cocos2d::log("ftp: the service does not take the %d recordings waiting for it now%s; trying again in %d s, "
                   "then after pauses doubling up to %d s",
                   left,
                   end == UnsentDrain::End::kNotNow ? " (it refused the first ones: not now; none is set aside)" : "",
                   unsentWait_, kMaxUnsentWaitSteps);
    }
  } else if (taken > 0 || end == UnsentDrain::End::kEmpty) {
    unsentBackoff_ = 0;
  }
  if (taken == 0 && setAside == 0 && givenUp == 0) return;
  const char* why = end == UnsentDrain::End::kTryLater ? "; the service said to try later, again in "
                    : end == UnsentDrain::End::kNotNow ? "; the service refused the next ones too (not now), again in "
                    : end == UnsentDrain::End::kNotOurs ? "; the account's hub session ended"
                                                        : "";
  const std::string pause = paused ? std::to_string(unsentWait_) + " s" : "";
  // Those set aside earlier and taken now, and those given up, only when
  // there are any: the common run has neither.
  std::string again;
  if (takenAgain > 0 || givenUp > 0) {
    again = " (" + std::to_string(takenAgain) + " of them set aside before, " + std::to_string(givenUp) +
            " set aside given up)";
  }
  cocos2d::log("ftp: %d waiting recordings sent%s and %d set aside in %.1f s; %d still wait%s%s", taken,
               again.c_str(), setAside, static_cast<double>(elapsedMs) / 1000.0, left, why, pause.c_str());
}
