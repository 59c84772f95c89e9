/*
 * Holds what the recording fetchers share: choosing the kind by address, the clock, the keys and
 * the polling read. create() builds the fetcher; its start() and replies then move state_ along
 * and refresh lastActivity_, and readRecord() turns these two into one result code per call,
 * taking records through the subclass's popData().
 */
#include "player/recorded/NetCameraFileV3.h"

#include <chrono>

#include "player/recorded/NetCameraFileOtherClient.h"
#include "player/recorded/NetCameraFileService.h"
#include "player/recorded/SecretWipe.h"

namespace {

using SecondsClock = std::function<int64_t()>;

// Empty until setClock() installs a replacement; nowSeconds() then reads it in place of the system
// clock.
SecondsClock& fetchClock() {
  static SecondsClock now;
  return now;
}

}  // namespace

void NetCameraFileV3::setClock(std::function<int64_t()> nowSeconds) { fetchClock() = std::move(nowSeconds); }

int64_t NetCameraFileV3::nowSeconds() {
  if (fetchClock()) return fetchClock()();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

NetCameraFileV3* NetCameraFileV3::create(const std::string& host, const std::string& path,
                                         int ownAddrId, const std::string& headerKey,
                                         const std::string& mediaKey, int startIndex, int fastSec,
                                         bool isp2p) {
  NetCameraFileV3* fetcher = nullptr;
  switch (classifyUrl(host + path, ownAddrId)) {
    case RecordingUrl::kCloud:
    case RecordingUrl::kOwnStorage:
      fetcher = new NetCameraFileService(host, path, ownAddrId, headerKey, mediaKey, startIndex,
                                         fastSec);
      break;
    case RecordingUrl::kOtherDevice:
      fetcher = new NetCameraFileOtherClient(host, path, ownAddrId, headerKey, mediaKey, startIndex,
                                             fastSec, isp2p);
      break;
    default:
      return nullptr;
  }
  // A constructor has no return value, so it reports a refused address through kStopped. The
  // object is deleted directly because autorelease() has not run yet.
  if (fetcher->getState() == kStopped) {
    delete fetcher;
    return nullptr;
  }
  fetcher->autorelease();
  return fetcher;
}

NetCameraFileV3::NetCameraFileV3(const std::string& host, const std::string& path, int ownAddrId,
                                 const std::string& headerKey, const std::string& mediaKey,
                                 int startIndex, int fastSec)
    : fastSec_(fastSec),
      url_(host + path),
      host_(host),
      path_(path),
      startIndex_(startIndex),
      mediaKey_(mediaKey),
      headerKey_(headerKey),
      ownAddrId_(ownAddrId) {
  header_.indexCount = 0;
  if (!RecordingUrl::parse(url_, &parsed_, "error 3273 : protocol error3\n")) state_ = kStopped;
}

NetCameraFileV3::~NetCameraFileV3() {
  wipeSecret(mediaKey_);
  wipeSecret(headerKey_);
}

void NetCameraFileV3::start(int, int, DataCallback) { active_ = true; }

void NetCameraFileV3::stop() { active_ = false; }

// Waiting turns into a time-out once more than timeout_ seconds pass without activity: with
// timeout_ at 10 and activity at 100, second 110 still waits and 111 is late. In the media states
// a record in hand is returned even when late, and out is written just with kRecord.
int NetCameraFileV3::readRecord(std::string* out) {
  if (!active_ || state_ == kStopped) return kInactive;
  const bool late = nowSeconds() - lastActivity_ > timeout_;
  if (state_ == kStarting || state_ == kHeaderRequested) return late ? kHeaderTimedOut : kWaitingHeader;
  std::string record = popData();
  if (!record.empty()) {
    *out = std::move(record);
    return kRecord;
  }
  // Tested before the time-out, so a complete clip that is read slowly ends as kFinished.
  if (state_ == kComplete) return kFinished;
  return late ? kMediaTimedOut : kWaitingMedia;
}
