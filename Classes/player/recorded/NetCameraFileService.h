// Fetches a recording kept in cloud storage (byte ranges over HTTPS through
// the keep-alive pool) or in this PC's own store (read from disk), and cuts
// the downloaded ranges into media records. UI thread only; each request's
// callback holds a reference, so a fetcher outlives its requests in flight.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "player/recorded/FetchRange.h"
#include "player/recorded/NetCameraFileV3.h"
#include "player/recorded/RangeRequester.h"

class NetCameraFileService : public NetCameraFileV3 {
 public:
  struct LocalRead {
    bool found = false;
    std::string data;
    int64_t fileSize = 0;
  };
  // Reads [offset, offset + length) of a file of this PC's recording store;
  // installed by the application shell.
  using LocalReader = std::function<LocalRead(const std::string& name, int64_t offset, int64_t length)>;

  static constexpr int kMaxHeaderAttempts = 4;
  static constexpr int kMaxRangeAttempts = 3;

  // Where requests go (the engine's pool); UI thread.
  static void setRequester(RangeRequester* requester);
  static RangeRequester* requester();
  // Returns the reader it replaces, for a caller that puts it back.
  static LocalReader setLocalReader(LocalReader reader);

  NetCameraFileService(const std::string& host, const std::string& path, int ownAddrId,
                       const std::string& headerKey, const std::string& mediaKey, int startIndex,
                       int fastSec);
  ~NetCameraFileService() override;

  int getOffset() override;
  int firstIndex() const override;
  std::string popData() override;
  void start(int startIndex, int fastSec, DataCallback callback) override;
  void stop() override;

  const std::vector<FetchRange>& ranges() const { return ranges_; }

 private:
  bool isLocal() const { return parsed_.host == RecordingUrl::kLocalStorageHost; }
  void requestHeader();
  void readLocalHeader();
  uint64_t sendRequest(uint64_t start, uint64_t length, const std::string& tag);
  void onResponse(const KeepAliveResponse& response, uint64_t start, uint64_t length);
  void onHeader(bool ok, const std::string& data, uint64_t fileSize);
  void onHeaderFailure();
  void afterHeader();
  void queueKeyFrame();
  void sendPendingRanges();
  void requestRange(FetchRange& range);
  void onRangeResponse(bool ok, std::string body, const std::string& tag);
  void complete();
  void decodeRange(const FetchRange& range);
  void cancelRequests();

  std::vector<std::string> records_;
  size_t nextRecord_ = 0;
  int currentRange_ = -1;
  std::vector<FetchRange> ranges_;
  std::string lastTag_;
  std::set<uint64_t> inFlight_;
};
