// Fetches a recording kept on another device's disk (a hub, or a PC as hub
// or camera): asks it with frame 86 through the gateway and takes its
// header and media units from replies on the event bus. UI thread only;
// registered on the bus from the request until stop.
#pragma once

#include <functional>
#include <string>

#include "core/bus/EventCustomDelegate.h"
#include "player/recorded/HubFileReply.h"
#include "player/recorded/HubUnitStream.h"
#include "player/recorded/NetCameraFileV3.h"

class NetCameraFileOtherClient : public NetCameraFileV3, public abm::EventCustomDelegate {
 public:
  enum Command { kPlay = 1, kStop = 2, kEnd = 3, kUnit = 4, kHeader = 5, kThumbUnit = 6,
                 kAskHeader = 7, kThumbnailStart = 8, kKeepAlive = 9 };
  static constexpr float kThumbnailWaitS = 20.0f;
  // Longest "errorinfo" text kept for the log.
  static constexpr size_t kMaxErrorInfo = 200;

  // The engine's file-removed flag (the device no longer has the file).
  static void setFileRemovedHandler(std::function<void()> handler);
  static std::function<void()> fileRemovedHandler();

  NetCameraFileOtherClient(const std::string& host, const std::string& path, int ownAddrId,
                           const std::string& headerKey, const std::string& mediaKey,
                           int startIndex, int fastSec, bool isp2p);
  ~NetCameraFileOtherClient() override;

  int getOffset() override { return startIndex_; }
  std::string popData() override { return stream_.pop(); }
  void start(int startIndex, int fastSec, DataCallback callback) override;
  void stop() override;
  void onEvent(EventCustonServerFrame* frame) override { onServerFrame(frame); }
  void onServerFrame(EventCustonServerFrame* frame);

  bool headerReceived() const { return headerReceived_; }
  const HubUnitStream& stream() const { return stream_; }

 private:
  int deviceId() const { return parsed_.port; }
  bool sendCommand(int command);
  void listen(bool on);
  void handle(const HubFileReply& reply);
  bool parseHeader(const std::string& payload);
  std::string delayedCallName() const;
  void fail();

  bool headerReceived_ = false;
  bool isp2p_ = false;
  HubUnitStream stream_;
};
