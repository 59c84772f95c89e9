#include "devicehost/serve/RecordingClient.h"

#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "devicehost/serve/RelayChannelSink.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "devicehost/stream/SegmentOpener.h"

RecordingClient::RecordingClient(int viewer, int cameraId, CameraServer* buffers)
    : cameraId_(cameraId), buffers_(buffers), viewer_(viewer) {}

RecordingClient::~RecordingClient() { stop(); }

void RecordingClient::init() {
  ScopedLock guard(stateLock_);
  paused_ = false;
  waitForSegment_ = false;
  headerSent_ = false;
}

void RecordingClient::start(int viewer) {
  running_ = true;
  stop_.reset();
  {
    ScopedLock guard(stateLock_);
    // The asking viewer gets the stream, whoever created the relay.
    viewer_ = viewer;
    paused_ = false;
    keepAliveSeconds_ = 0;
  }
  ScopedLock guard(threadLock_);
  if (!threadNeeded_) return;
  threadNeeded_ = false;
  // A thread that ended (its reader was taken over) is joined before the new one.
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this] { threadMain(); });
}

void RecordingClient::tick(float dt) {
  bool expired = false;
  {
    ScopedLock guard(stateLock_);
    if (paused_) return;
    keepAliveSeconds_ += dt;
    expired = keepAliveSeconds_ > kKeepAliveSeconds;
  }
  if (expired) pause();
}

void RecordingClient::keepAlive() {
  ScopedLock guard(stateLock_);
  keepAliveSeconds_ = 0;
}

void RecordingClient::pause() {
  ScopedLock guard(stateLock_);
  paused_ = true;
  waitForSegment_ = true;
  headerSent_ = false;
  keepAliveSeconds_ = 0;
}

bool RecordingClient::isPaused() {
  ScopedLock guard(stateLock_);
  return paused_;
}

int RecordingClient::viewer() {
  ScopedLock guard(stateLock_);
  return viewer_;
}

void RecordingClient::stop() {
  running_ = false;
  stop_.request();
  std::thread ending;
  {
    ScopedLock guard(threadLock_);
    ending = std::move(thread_);
    threadNeeded_ = true;
  }
  if (!ending.joinable()) return;
  Json::Value signal;
  signal["signal"] = 1;
  signal["cameraId"] = cameraId_;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, jsonToString(signal),
                                    GatewayFrame::kModePlain, viewer());
  ending.join();
}

void RecordingClient::threadMain() {
  // The start request opens the data channel just before this thread. Media
  // flows only once the channel's own login completed: the service ignores
  // what a channel sends before it, and the viewer would miss the header.
  while (running_ && !GatewayLinkPort::get()->isDataChannelReady()) {
    if (!stop_.sleepFor(kRetryMs)) break;
  }
  if (running_) relay();
  ScopedLock guard(threadLock_);
  threadNeeded_ = true;
}

bool RecordingClient::sendBody(const std::string& body) {
  return GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_CHANNEL_PACKET, FRAME_CMD_REQ, body,
                                           GatewayFrame::kModePlain, viewer());
}

void RecordingClient::diagnostic(const char* text) {
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_NET_ERROR, FRAME_CMD_REQ, text, GatewayFrame::kModePlain,
                                    GatewayFrame::kServerAddrId);
}

void RecordingClient::relay() {
  int client = buffers_->attachRelay();
  if (client <= 0) return;
  RelayChannelSink::Transport transport;
  transport.sendFrame = [this](const std::string& body) { return sendBody(body); };
  transport.isDataChannelConnected = [] { return GatewayLinkPort::get()->isDataChannelConnected(); };
  RelayChannelSink sink(static_cast<uint32_t>(cameraId_), transport);
  auto header = [this, client]() {
    std::vector<uint8_t> buffer(kHeaderBuffer);
    int n = buffers_->getStreamHeader(CameraServer::kRelaySlot, buffer.data(), buffer.size());
    return n > 0 ? std::string(reinterpret_cast<char*>(buffer.data()), n) : std::string();
  };
  std::string streamHeader;
  {
    std::vector<uint8_t> buffer(kHeaderBuffer);
    int n = buffers_->waitForStreamHeader(CameraServer::kRelaySlot, buffer.data(), buffer.size(),
                                          kHeaderTries * kRetryMs,
                                          [this] { return running_ && !stop_.requested(); });
    if (n > 0) streamHeader.assign(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(n));
  }
  if (streamHeader.empty()) {
    diagnostic("RecordingClient::openRtsp() 6");
    buffers_->removeClient(CameraServer::kRelaySlot, client);
    return;
  }
  if (!sink.sendStreamHeader(streamHeader)) {
    diagnostic("RecordingClient::openRtsp() 7");
    buffers_->removeClient(CameraServer::kRelaySlot, client);
    return;
  }
  {
    ScopedLock guard(stateLock_);
    waitForSegment_ = true;
    headerSent_ = true;
  }
  MediaChunkChain chain(&sink, [] { return AccountData::getInstance()->getDeviceKey(); }, true);
  SegmentOpener opener(SegmentOpener::Rule::kCameraRelay);
  std::vector<uint8_t> packet(kPacketBuffer);
  while (running_) {
    MediaPacketHeader h;
    // Woken by the next push; the loop's flag is looked at every kIdleReadMs.
    int got = buffers_->getDataWaiting(CameraServer::kRelaySlot, client, &h, packet.data(), packet.size(), kIdleReadMs);
    // A stop that came during the wait: nothing more goes out after it.
    if (got < 0 || !running_) break;
    if (got == 0) continue;
    bool opens = opener.opens(h.isKeyFrame(), h.time);
    bool paused, waiting, headerSent;
    {
      ScopedLock guard(stateLock_);
      paused = paused_;
      waiting = waitForSegment_;
      headerSent = headerSent_;
    }
    if (h.size == 0 || paused) continue;
    if (waiting) {
      if (!headerSent) {
        std::string again = header();
        if (again.empty() || !sink.sendStreamHeader(again)) continue;
        // The tail of a segment the resumed viewer never saw is not sent:
        // it would reach the viewer as a chunk it cannot decrypt.
        chain.discard();
        // The resumed viewer starts at the next key frame that opens a
        // segment; one asked for now opens when the last opener lies over
        // 1000 ms back, else it travels inside the chain.
        buffers_->requestKeyFrame();
        ScopedLock guard(stateLock_);
        headerSent_ = true;
      }
      if (!opens) continue;
      ScopedLock guard(stateLock_);
      waitForSegment_ = false;
    }
    if (!chain.writeRecord(h, packet.data(), opens)) {
      diagnostic("RecordingClient::openRtsp() 8");
      pause();
    }
  }
  buffers_->removeClient(CameraServer::kRelaySlot, client);
}
