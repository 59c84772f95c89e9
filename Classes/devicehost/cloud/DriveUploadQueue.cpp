/*
 * Moves recordings to Drive with two worker loops that share the tokens, the folder id and the
 * lists under one mutex. A step copies what it needs under the lock, lets go of it for the network
 * call and locks again to record the result, so the state may change in between and entries are
 * found again by name or id, not by position. uploadSegment() runs on its caller's thread and
 * bypasses the queue, but shares the tokens, folder and reporting with it. A refused token clears
 * both tokens, which holds queued uploads and cleanup until the server sends new ones.
 */
#include "devicehost/cloud/DriveUploadQueue.h"

#include <json/value.h>

#include <algorithm>

#include "cocos2d.h"
#include "core/base/FileAccess.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/cloud/DriveClient.h"
#include "devicehost/cloud/FolderListing.h"

namespace {

constexpr int kCmdDriveFolder = 138;
constexpr int kCmdDriveTokens = 140;

}  // namespace

DriveUploadQueue::Hooks DriveUploadQueue::defaultHooks() {
  Hooks h;
  h.sendFrame = [](int cmd, const std::string& body) {
    GatewayLinkPort::get()->sendFrame(static_cast<uint8_t>(cmd), FRAME_CMD_REQ, body, GatewayFrame::kModeAes,
                                      GatewayFrame::kServerAddrId);
  };
  h.host = DriveClient::defaultHost();
  h.http = CloudUploader::defaultEndpoints().http;
  h.http.connectTimeoutSeconds = 30;
  return h;
}

DriveUploadQueue::DriveUploadQueue(Hooks hooks) : hooks_(std::move(hooks)) {}

// Joins the workers before the members they use are destroyed; destroying a std::thread that is
// still joinable would end the program.
DriveUploadQueue::~DriveUploadQueue() { setMode(false); }

void DriveUploadQueue::setMode(bool on, bool startThreads) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    mode_ = on;
  }
  if (on && !startThreads) return;
  if (on) {
    // The threads from an earlier call still run, so switching on twice starts nothing new.
    if (uploadThread_.joinable()) return;
    // An earlier switch-off leaves both flags set; unless they are cleared first, the new loops
    // would end at once.
    stop_.reset();
    cancel_ = false;
    uploadThread_ = std::thread([this] { uploadLoop(); });
    cleanupThread_ = std::thread([this] { cleanupLoop(); });
    return;
  }
  // Set before the joins so that a transfer in progress is broken off instead of being waited for.
  // The joins run without mutex_, since the workers need it to finish their step.
  cancel_ = true;
  stop_.request();
  if (uploadThread_.joinable()) uploadThread_.join();
  if (cleanupThread_.joinable()) cleanupThread_.join();
}

bool DriveUploadQueue::mode() {
  std::lock_guard<std::mutex> guard(mutex_);
  return mode_;
}

void DriveUploadQueue::setRefreshToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(mutex_);
  refreshToken_ = token;
}

void DriveUploadQueue::setAccessToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(mutex_);
  accessToken_ = token;
}

void DriveUploadQueue::setFolderId(const std::string& id) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The first id wins: one pushed by the server does not replace a folder already in use. Only a
  // 404 in putFile() empties it again.
  if (folderId_.empty()) folderId_ = id;
}

std::string DriveUploadQueue::folderId() {
  std::lock_guard<std::mutex> guard(mutex_);
  return folderId_;
}

void DriveUploadQueue::requestTokens() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    refreshToken_.clear();
    accessToken_.clear();
  }
  hooks_.sendFrame(kCmdDriveTokens, "{}");
}

// The queue takes charge of the file here: it is deleted at once when there is no room, otherwise
// by remove() after the upload or when it is dropped.
bool DriveUploadQueue::enqueue(const DriveUploadItem& item) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (queue_.size() < kMaxQueued) {
      queue_.push_back(item);
      return true;
    }
  }
  deleteFile(item.path);
  return false;
}

// Takes out the first entry with this name and deletes its file after the lock is released; an
// unknown name changes nothing.
void DriveUploadQueue::remove(const std::string& fileName) {
  std::string path;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->fileName != fileName) continue;
      path = it->path;
      queue_.erase(it);
      break;
    }
  }
  if (!path.empty()) deleteFile(path);
}

size_t DriveUploadQueue::queued() {
  std::lock_guard<std::mutex> guard(mutex_);
  return queue_.size();
}

std::vector<std::string> DriveUploadQueue::pendingDeletions() {
  std::lock_guard<std::mutex> guard(mutex_);
  return toDelete_;
}

void DriveUploadQueue::uploadLoop() {
  while (!stop_.requested()) {
    // Pauses only after a step that returned false, so a backlog is sent without gaps.
    if (!uploadNext() && !stop_.sleepFor(kUploadPauseMs)) break;
  }
}

void DriveUploadQueue::cleanupLoop() {
  while (stop_.sleepFor(kCleanupPauseMs)) cleanupStep();
}

bool DriveUploadQueue::ensureFolder(const std::string& token) {
  if (!folderId().empty()) return true;
  DriveClient drive(hooks_.host, hooks_.http, &cancel_);
  std::string id = drive.createFolder(token, kFolderName);
  if (id == "401") {
    requestTokens();
    return false;
  }
  if (id.empty()) return false;
  setFolderId(id);
  Json::Value body;
  body["folderId"] = id;
  hooks_.sendFrame(kCmdDriveFolder, jsonToString(body));
  return true;
}

// With 8 waiting, a failing file stays at the front and is tried again; with 9 it is removed and 8
// remain.
void DriveUploadQueue::dropHead(const std::string& fileName) {
  // A file that keeps failing goes once the queue is nearly full, so that
  // new recordings still find room.
  if (queued() >= kDropFailedAt) remove(fileName);
}

bool DriveUploadQueue::uploadNext() {
  std::string token, refresh;
  bool on;
  DriveUploadItem item;
  bool haveItem;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    on = mode_;
    token = accessToken_;
    refresh = refreshToken_;
    haveItem = !queue_.empty();
    if (haveItem) item = queue_.front();
  }
  // This test must come before the one for the access token. requestTokens() clears both, so while
  // the reply is awaited the step ends here and does not send frame 140 again every half second.
  if (!on || refresh.empty()) return false;
  if (token.empty()) {
    requestTokens();
    return false;
  }
  // Runs before the check for an item, so the folder is made, and its id sent to the server, even
  // while the queue is empty.
  if (!ensureFolder(token)) return false;
  if (!haveItem) return false;
  bool readable = false;
  const std::string data = readLocalFile(item.path, &readable);
  // A file that cannot be read is handled like a failed upload, through the default Put.
  Put put = readable ? putFile(token, item, data) : Put{};
  switch (put.kind) {
    case Put::kStored:
      remove(item.fileName);
      report(item, put.id);
      return true;
    case Put::kTokenRefused:
      // The item stays at the front and is not counted as failing; the next step finds no refresh
      // token and pauses.
      return true;
    case Put::kNoFolder:
      dropHead(item.fileName);
      return true;
    case Put::kFailed:
      break;
  }
  dropHead(item.fileName);
  return false;
}

// Needs only the access token and looks at neither the mode nor the refresh token. A 401 or 404
// reaches the caller as kFailed, but putFile() has by then asked for new tokens or forgotten the
// folder, so a later retry starts from the changed state.
DriveUploadQueue::Upload DriveUploadQueue::uploadSegment(const DriveUploadItem& item, const std::string& bytes) {
  std::string token;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    token = accessToken_;
  }
  if (token.empty()) return Upload::kNoToken;
  if (!ensureFolder(token)) return Upload::kFailed;
  Put put = putFile(token, item, bytes);
  if (put.kind != Put::kStored) return Upload::kFailed;
  report(item, put.id);
  return Upload::kStored;
}

// ensureFolder() has to succeed first, as the folder id is read here without a check.
DriveUploadQueue::Put DriveUploadQueue::putFile(const std::string& token, const DriveUploadItem& item,
                                                const std::string& bytes) {
  DriveClient drive(hooks_.host, hooks_.http, &cancel_);
  std::string result = drive.upload(token, folderId(), item.fileName, bytes);
  if (result == "401") {
    requestTokens();
    return Put{Put::kTokenRefused, ""};
  }
  if (result == "404") {
    // The folder is gone: the next upload makes it again (and tells the
    // server its new id).
    std::lock_guard<std::mutex> guard(mutex_);
    folderId_.clear();
    return Put{Put::kNoFolder, ""};
  }
  if (result.empty()) return Put{};
  return Put{Put::kStored, result};
}

void DriveUploadQueue::report(const DriveUploadItem& item, const std::string& fileId) {
  Json::Value report;
  report["cameraId"] = item.cameraId;
  // The field carries the id Drive gave the file, not its local name.
  report["fileName"] = fileId;
  report["startTime"] = Json::Int64(item.startTime);
  report["endTime"] = Json::Int64(item.endTime);
  report["storageType"] = "googleDrive";
  report["protocol"] = "https";
  hooks_.sendFrame(FRAME_CMD_FILE_SAVED, jsonToString(report));
  std::lock_guard<std::mutex> guard(mutex_);
  ++uploadsSinceQuota_;
}

void DriveUploadQueue::cleanupStep() {
  std::string token, refresh, folder;
  std::vector<std::string> ids;
  bool quotaDue = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!mode_ || refreshToken_.empty() || accessToken_.empty()) return;
    token = accessToken_;
    refresh = refreshToken_;
    folder = folderId_;
    ids = toDelete_;
    // The counter starts at the limit, so the first step that has both tokens is already due for a
    // quota check; after that it takes ten reported uploads.
    if (uploadsSinceQuota_ >= kUploadsPerQuotaCheck) {
      uploadsSinceQuota_ = 0;
      quotaDue = true;
    }
  }
  DriveClient drive(hooks_.host, hooks_.http, &cancel_);
  if (!ids.empty()) {
    for (const std::string& id : ids) {
      int code = drive.deleteFile(token, id);
      // A 404 means the file is already gone, so its id is dropped as well. After other codes the
      // id stays listed and is tried again in the next step.
      if (code != 200 && code != 404) continue;
      std::lock_guard<std::mutex> guard(mutex_);
      toDelete_.erase(std::remove(toDelete_.begin(), toDelete_.end(), id), toDelete_.end());
    }
    // Pending deletions take the whole step; the quota is not read in the same round.
    return;
  }
  // The order saves requests: the quota is fetched only when it is due and a folder is known. At
  // 1023 MiB free the listing follows, at 1024 it does not.
  if (!quotaDue || folder.empty() || drive.freeSpaceMb(token) >= kLowSpaceMb) return;
  std::string listing = drive.listChildren(token, folder);
  if (listing.empty() || listing == "401") return;
  Json::Value items = jsonfields::member(stringToJson(listing), "items");
  if (!items.isArray()) return;
  std::lock_guard<std::mutex> guard(mutex_);
  // The ids, at most the 20 oldest by the listing's order, are only noted here; the following
  // steps delete them.
  for (const Json::Value& item : items) {
    std::string id = jsonfields::getText(item, "id");
    if (!id.empty()) toDelete_.push_back(id);
  }
}
