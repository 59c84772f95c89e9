/*
 * Feeds stream data from the LAN and P2P links into one receiver, and turns P2P headers into bus
 * frames carrying the camera id.
 */
#include "player/live/LiveStreamTarget.h"

#include "core/base/FrameCmd.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/link/GatewayFrame.h"

LiveStreamTarget::LiveStreamTarget(int cameraId)
    : cameraId_(cameraId), frames_(std::make_shared<FrameQueue>()), receiver_(frames_) {}

void LiveStreamTarget::onStreamData(const std::string& data, bool unit) { receiver_.onStreamData(data, unit); }

void LiveStreamTarget::onP2PStreamHeader(const std::string& header) {
  std::string body = CameraChannelPacket::streamHeader(static_cast<uint32_t>(cameraId_), header);
  abm::EventCustonListenerManager::getInstance()->postFrame(GatewayFrame::kModePlain, 0, GatewayFrame::kServerAddrId,
                                                           0, FRAME_CMD_CAMERA_CHANNEL_PACKET, FRAME_CMD_RES, body);
}

void LiveStreamTarget::onP2PStreamData(const std::string& data, bool unit) { receiver_.onStreamData(data, unit); }

bool LiveStreamTarget::takeLanFailed(uint32_t generation) {
  uint32_t expected = generation;
  // Clears the mark only if it belongs to this attempt: with 3 marked, asking for 4 gives false
  // and leaves 3. Zero means no mark and would match an empty one, so it is refused first.
  return generation != 0 && lanFailed_.compare_exchange_strong(expected, 0);
}
