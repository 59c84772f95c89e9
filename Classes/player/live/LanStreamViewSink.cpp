/*
 * Passes what a LAN stream client receives on to the live screen's target or the event bus. Calls
 * that need the target lock it for their own duration, and those returning bool answer false once
 * it is gone; posting a header does not look at it.
 */
#include "player/live/LanStreamViewSink.h"

#include "core/base/FrameCmd.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayFrame.h"

bool LanStreamViewSink::playCameraId(int* cameraId) {
  std::shared_ptr<LiveStreamTarget> target = target_.lock();
  if (!target) return false;
  *cameraId = target->getPlayCameraId();
  return true;
}

void LanStreamViewSink::postHeaderFrame(const std::string& body) {
  abm::EventCustonListenerManager::getInstance()->postFrame(GatewayFrame::kModePlain, 0, GatewayFrame::kServerAddrId,
                                                           0, FRAME_CMD_CAMERA_CHANNEL_PACKET, FRAME_CMD_RES, body);
}

bool LanStreamViewSink::deliverRecord(const std::string& data, bool unit) {
  std::shared_ptr<LiveStreamTarget> target = target_.lock();
  if (!target) return false;
  target->onStreamData(data, unit);
  return true;
}

// The screen treats an ended stream like a failed connect of this attempt.
void LanStreamViewSink::streamEnded() { connectFailed(); }

// The generation goes along so that a late failure can be told from the current attempt's.
void LanStreamViewSink::connectFailed() {
  if (std::shared_ptr<LiveStreamTarget> target = target_.lock()) target->noteLanFailed(generation_);
}
