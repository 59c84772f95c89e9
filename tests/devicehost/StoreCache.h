// A segment cache whose uploads go to the S3 store stand-in, as the
// recorder tests build it: always connected and in schedule, the store's
// keys, and every report handed to the test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "support/CloudStoreProcess.h"

struct StoreCacheOptions {
  bool ownCamera = false;
  bool continuous = false;
  LocalStorageB2Cache::StoragePlan plan;
  std::string user;  // the store account's user, the folder of its objects
  std::string headerKey;
};

// The store as a trust anchor and libcurl CONNECT_TO entries (a child
// process has these, not the store object).
inline std::unique_ptr<LocalStorageB2Cache> makeStoreCache(int cameraId, const std::string& spool,
                                                           const std::string& storeCaFile,
                                                           const std::vector<std::string>& storeConnectTo,
                                                           const StoreCacheOptions& o,
                                                           std::function<void(const std::string&)> report) {
  LocalStorageB2Cache::Hooks h = LocalStorageB2Cache::defaultHooks();
  const bool continuous = o.continuous, own = o.ownCamera;
  h.recordsContinuously = [continuous](int) { return continuous; };
  h.inSchedule = [](int) { return true; };
  h.connected = [] { return true; };
  h.isOwnCamera = [own](int) { return own; };
  h.scaleBitrate = [](float) {};
  const std::string key = o.headerKey;
  h.headerKey = [key] { return key; };
  const LocalStorageB2Cache::StoragePlan plan = o.plan;
  h.storagePlan = [plan](int) { return plan; };
  auto cache = std::make_unique<LocalStorageB2Cache>(h, spool);
  CloudUploader::Hooks u;
  u.nowMs = [] { return static_cast<int64_t>(time(nullptr)) * 1000; };
  u.recordingType = [] { return 2; };
  const std::string user = o.user;
  u.s3Account = [user] {
    return CloudUploader::S3Account{testsupport::CloudStoreProcess::kKeyId, testsupport::CloudStoreProcess::kSecret, user,
                                    testsupport::CloudStoreProcess::kBucket, testsupport::CloudStoreProcess::kRegion};
  };
  u.requestB2 = [](int) { return 0; };
  u.requestS3 = [](int) {};
  u.sendReport = std::move(report);
  u.sendError = [](const std::string&) {};
  CloudUploader::Endpoints e;
  e.s3Host = [](const std::string&) { return std::string(testsupport::CloudStoreProcess::kS3Endpoint); };
  e.http.caFile = storeCaFile;
  e.http.connectTo = storeConnectTo;
  cache->attachUploader(std::make_unique<CloudUploader>(cameraId, &cache->spool(), u, e));
  return cache;
}

inline std::unique_ptr<LocalStorageB2Cache> makeStoreCache(int cameraId, const std::string& spool,
                                                           const testsupport::CloudStoreProcess& store,
                                                           const StoreCacheOptions& o,
                                                           std::function<void(const std::string&)> report) {
  return makeStoreCache(cameraId, spool, store.caFile(), store.connectTo(), o, std::move(report));
}

// A cache that stores nothing (motion style, the link down), for tests that
// watch a recorder's sessions rather than what it records.
inline std::unique_ptr<LocalStorageB2Cache> makeIdleCache(const std::string& spool) {
  LocalStorageB2Cache::Hooks h = LocalStorageB2Cache::defaultHooks();
  h.recordsContinuously = [](int) { return false; };
  h.connected = [] { return false; };
  return std::make_unique<LocalStorageB2Cache>(h, spool);
}
