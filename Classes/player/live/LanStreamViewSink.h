// Connects one LAN stream client to the live screen that started it: the
// header goes onto the event bus as a relayed header, records go to the
// screen's receiver, and a failed connect is marked for the screen's next
// tick with the attempt it belongs to. The client's receive thread calls
// it; it holds the target weakly, so it never keeps a gone screen's state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/lan/LanStreamSink.h"
#include "player/live/LiveStreamTarget.h"

class LanStreamViewSink : public LanStreamSink {
 public:
  LanStreamViewSink(std::weak_ptr<LiveStreamTarget> target, uint32_t generation)
      : target_(std::move(target)), generation_(generation) {}

  bool playCameraId(int* cameraId) override;
  void postHeaderFrame(const std::string& body) override;
  bool deliverRecord(const std::string& data, bool unit) override;
  void connectFailed() override;
  void streamEnded() override;

 private:
  const std::weak_ptr<LiveStreamTarget> target_;
  const uint32_t generation_;
};
