#include "devicehost/serve/LocalRecordingClient.h"

#include <vector>

#include "cocos2d.h"
#include "core/session/AccountData.h"
#include "devicehost/serve/P2PMediaSink.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "devicehost/stream/SegmentOpener.h"

LocalRecordingClient::LocalRecordingClient(int cameraId, CameraServer* buffers, Send send)
    : cameraId_(cameraId), buffers_(buffers), send_(std::move(send)) {}

LocalRecordingClient::~LocalRecordingClient() { stop(); }

void LocalRecordingClient::start() {
  std::lock_guard<std::mutex> guard(threadMutex_);
  if (running_) return;
  // A thread that ended by itself is joined before the next one starts.
  if (thread_.joinable()) thread_.join();
  stop_.reset();
  running_ = true;
  thread_ = std::thread([this] {
    output();
    running_ = false;
  });
}

void LocalRecordingClient::stop() {
  std::lock_guard<std::mutex> guard(threadMutex_);
  stop_.request();
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void LocalRecordingClient::output() {
  int slot = -1;
  int client = buffers_->addClient(&slot);
  if (client <= 0) return;
  std::vector<uint8_t> header(kHeaderBuffer);
  int headerLength = buffers_->waitForStreamHeader(slot, header.data(), header.size(), kHeaderTries * kRetryMs,
                                                   [this] { return running_ && !stop_.requested(); });
  if (headerLength > 0) {
    P2PMediaSink sink(static_cast<uint32_t>(cameraId_), [this](const std::string& message) {
      return p2pMode_ && send_ && send_(message);
    });
    const std::string streamHeader(reinterpret_cast<char*>(header.data()), static_cast<size_t>(headerLength));
    headerWanted_ = false;
    if (!sink.sendStreamHeader(streamHeader)) p2pMode_ = false;
    MediaChunkChain chain(&sink, [] { return AccountData::getInstance()->getDeviceKey(); }, false);
    SegmentOpener opener(SegmentOpener::Rule::kCameraRelay);
    std::vector<uint8_t> packet(kPacketBuffer);
    while (running_) {
      MediaPacketHeader h;
      // Woken by the next push; the loop's flag is looked at every kIdleReadMs.
      int got = buffers_->getDataWaiting(slot, client, &h, packet.data(), packet.size(), kIdleReadMs);
      // A stop that came during the wait: nothing more goes out after it.
      if (got < 0 || !running_) break;
      if (got == 0) continue;
      if (h.size == 0) continue;
      // Sessions that already have the stream ignore a header while their
      // queue is busy; the new one starts at the next key unit.
      if (headerWanted_.exchange(false)) {
        sink.sendStreamHeader(streamHeader);
        // The joining session starts at the next segment's key unit.
        buffers_->requestKeyFrame();
      }
      if (!chain.writeRecord(h, packet.data(), opener.opens(h.isKeyFrame(), h.time))) break;
    }
  }
  buffers_->removeClient(slot, client);
  cocos2d::log("LocalRecordingClient::openRtsp end");
}
