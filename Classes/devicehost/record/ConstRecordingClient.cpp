/*
 * Runs one recording session on its own thread: packets are polled from the recorder slot, pass
 * through a MediaChunkChain into the sink, and from there into the cache. init() has to come
 * before start(), since without a cache a session only sends its two activity notices. stop() ends
 * the loops through running_ and cuts their waits short through stop_. The cache outlives single
 * sessions, so uploads can continue between them.
 */
#include "devicehost/record/ConstRecordingClient.h"

#include <json/value.h>

#include <vector>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/media/StreamHeader.h"
#include "core/session/AccountData.h"
#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/record/CloudCacheSink.h"
#include "devicehost/record/LocalStorage.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/stream/MediaChunkChain.h"

std::string ConstRecordingClient::activityBody(int cameraId, const char* activity) {
  Json::Value item;
  item["camera_id"] = cameraId;
  item["camera_activity"] = activity;
  item["info"] = "{}";
  Json::Value list(Json::arrayValue);
  list.append(item);
  return jsonToString(list);
}

std::unique_ptr<LocalStorageB2Cache> ConstRecordingClient::makeDefaultCache(int cameraId) {
  const std::string folder =
      cocos2d::FileUtils::getInstance()->getWritablePath() + "cloud/" + std::to_string(cameraId) + "/";
  auto cache = std::make_unique<LocalStorageB2Cache>(LocalStorageB2Cache::defaultHooks(), folder);
  CloudUploader::Hooks hooks = CloudUploader::defaultHooks();
  hooks.drive = [] { return &LocalStorage::getInstance()->drive(); };
  // The uploader keeps a pointer to the cache's own spool; returning the unique_ptr moves only the
  // ownership, so that address stays valid.
  cache->attachUploader(
      std::make_unique<CloudUploader>(cameraId, &cache->spool(), std::move(hooks), CloudUploader::defaultEndpoints()));
  return cache;
}

ConstRecordingClient::ConstRecordingClient(int cameraId, CameraServer* buffers, CacheFactory makeCache,
                                           ActivitySender sendActivity)
    : cameraId_(cameraId),
      buffers_(buffers),
      makeCache_(makeCache ? std::move(makeCache) : CacheFactory(&ConstRecordingClient::makeDefaultCache)),
      sendActivity_(std::move(sendActivity)) {
  if (!sendActivity_) {
    sendActivity_ = [](const std::string& body) {
      GatewayLinkPort::get()->sendFrame(FRAME_CMD_ACTIVITY_LOG, FRAME_CMD_REQ, body, GatewayFrame::kModeAes,
                                        GatewayFrame::kServerAddrId);
    };
  }
  cocos2d::log("ConstRecordingClient start");
}

ConstRecordingClient::~ConstRecordingClient() {
  // Joins the recording thread first, because its last steps still hand data to the cache that is
  // stopped next.
  stop();
  if (cache_) cache_->stop();
}

bool ConstRecordingClient::init() {
  // A repeated call keeps the existing cache and sink. The sink holds a plain pointer to the
  // cache, so the two are created together.
  if (!cache_) {
    cache_ = makeCache_(cameraId_);
    cache_->init(cameraId_);
    sink_ = std::make_unique<CloudCacheSink>(cameraId_, cache_.get());
  }
  return true;
}

void ConstRecordingClient::start(uint8_t motion) {
  if (sink_) sink_->setMotionStatus(motion);
  if (thread_.joinable()) {
    if (running_) return;
    // A session that ended by itself leaves its thread joinable, and assigning a new std::thread
    // over a joinable one would terminate the program.
    thread_.join();
  }
  stop_.reset();
  // Set before the thread exists: record() tests it at once, and a second start() must not take
  // the new session for a finished one and wait in join().
  running_ = true;
  thread_ = std::thread([this] {
    openRtsp();
    running_ = false;
  });
}

void ConstRecordingClient::stop() {
  running_ = false;
  stop_.request();
  if (thread_.joinable()) thread_.join();
}

bool ConstRecordingClient::isRecording() { return cache_ && cache_->isWriting(); }

void ConstRecordingClient::setMotionStatus(uint8_t status) {
  if (sink_) sink_->setMotionStatus(status);
}

uint8_t ConstRecordingClient::motionStatus() { return sink_ ? sink_->motionStatus() : 0; }

void ConstRecordingClient::setB2UploadInfo(int sequence, const std::string& uploadUrl, const std::string& token) {
  if (cache_) cache_->setB2UploadInfo(sequence, uploadUrl, token);
}

void ConstRecordingClient::resetBitrateRatio() {
  if (cache_) cache_->resetBitrateRatio();
}

ConstRecordingClient::KeyFrame ConstRecordingClient::classifyKeyFrame(uint32_t time, uint32_t* lastStart) {
  // Unsigned: a time before the last start is a jump too.
  if (time - *lastStart > kMaxStartGapMs) return KeyFrame::kEndsSession;
  // Measured from the last segment start, not the last key frame: after a start at 10000, key
  // frames at 10400 and 10800 are chained and 11200 opens the next segment. A gap of exactly 1000
  // still chains.
  if (time > *lastStart && time - *lastStart > kSegmentGapMs) {
    *lastStart = time;
    return KeyFrame::kOpens;
  }
  return KeyFrame::kChained;
}

void ConstRecordingClient::openRtsp() {
  int client = buffers_->attachRecorder();
  // Sent even if no recorder place was obtained, so each "record_stop" below has its
  // "record_start".
  sendActivity_(activityBody(cameraId_, "record_start"));
  if (client > 0 && cache_) record(client);
  cocos2d::log("ConstRecordingClient::openRtsp end of session");
  buffers_->removeClient(CameraServer::kRecorderSlot, client);
  // The session's last seconds go to the spool now; the uploads go on
  // until the recorder goes (the controller may not start another
  // session soon: no pictures, recording switched off).
  if (cache_) cache_->handOffRest();
  sendActivity_(activityBody(cameraId_, "record_stop"));
}

void ConstRecordingClient::record(int client) {
  std::vector<uint8_t> header(kHeaderBuffer);
  int length = 0;
  int tries = kHeaderTries;
  // Waits about 5 s at most for a header (50 tries, 100 ms apart); a stop request during a wait
  // leaves at once.
  while (tries > 0 && length <= 0 && running_) {
    length = buffers_->getStreamHeader(CameraServer::kRecorderSlot, header.data(), header.size());
    --tries;
    if (length <= 0 && !stop_.sleepFor(kRetryMs)) return;
  }
  cocos2d::log("extraLength %d tryCount %d", length, tries);
  t_VideoHeader description;
  // The length test comes first because it also keeps the subtraction below from wrapping when no
  // header arrived.
  if (length < static_cast<int>(t_VideoHeader::kSize) ||
      !StreamHeader::read(header.data(), static_cast<size_t>(length), &description)) {
    return;
  }
  cache_->clearCacheData(description, std::string(reinterpret_cast<char*>(header.data()) + t_VideoHeader::kSize,
                                                  static_cast<size_t>(length) - t_VideoHeader::kSize));
  MediaChunkChain chain(sink_.get(), [] { return AccountData::getInstance()->getDeviceKey(); }, false);
  std::vector<uint8_t> packet(kPacketBuffer);
  uint32_t lastStart = 0;
  while (running_) {
    MediaPacketHeader h;
    int got = buffers_->getData(CameraServer::kRecorderSlot, client, &h, packet.data(), packet.size());
    if (got < 0) break;
    if (got == 0) {
      // The result can be ignored: stop() clears running_ before it requests the stop, so the loop
      // condition ends the session.
      stop_.sleepFor(kIdleReadMs);
      continue;
    }
    // Only key frames can open a segment or reveal a restarted stream; everything else continues
    // the current chain.
    KeyFrame kind = h.isKeyFrame() ? classifyKeyFrame(h.time, &lastStart) : KeyFrame::kChained;
    if (kind == KeyFrame::kEndsSession) break;
    bool opens = kind == KeyFrame::kOpens;
    // Leaves a margin below the 32-bit limit of 4294967295, so the session ends before times wrap
    // round to 0.
    if (h.time > kMaxTimeMs) {
      cocos2d::log("\n EncryptVideoClient error cameraId:%d EncryptVideoClient::video_write_packet %d type:%d  "
                   "time:%u  Size:%u\n", cameraId_, 1, h.type, h.time, h.size);
      break;
    }
    // A packet without data ends the session, as a failed hand-over does.
    if (h.size == 0) break;
    chain.writeRecord(h, packet.data(), opens);
  }
  // Reached from every break above. It pushes out the tail still held in the chain, and has to
  // happen before openRtsp() calls handOffRest(), or those bytes would miss the spool.
  chain.flush();
}
