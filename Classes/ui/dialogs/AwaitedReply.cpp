#include "ui/dialogs/AwaitedReply.h"

#include <cstdint>

#include "cocos2d.h"

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/ServerChangeMgr.h"
#include "core/session/ServerRequest.h"
#include "ui/dialogs/LoadingLayer.h"

void AwaitedReply::waitFor(int cmd, cocos2d::Node* owner, int from) {
  command_ = cmd;
  owner_ = owner;
  from_ = from;
  if (!owner) {
    LoadingLayer::show(false, true, kWaitSeconds);
    return;
  }
  cover(owner, clockKey(), kWaitSeconds, [this] { command_ = 0; });
}

AwaitedReply::Outcome AwaitedReply::take(EventCustonServerFrame* frame) {
  Outcome outcome = sort(frame);
  if (outcome != Outcome::kPending) {
    command_ = 0;
    if (owner_) endCover(owner_, clockKey());
  }
  return outcome;
}

std::string AwaitedReply::clockKey() const {
  return "AwaitedReply:" + std::to_string(reinterpret_cast<uintptr_t>(this));
}

void AwaitedReply::cover(cocos2d::Node* owner, const std::string& key, int seconds, std::function<void()> expired) {
  LoadingLayer::show(false, true, seconds);
  if (!owner) return;
  // The overlay goes once more than `seconds` have passed; this runs in the
  // same frame or the one before, while the overlay still blocks the taps.
  owner->scheduleOnce([expired = std::move(expired)](float) { expired(); }, static_cast<float>(seconds), key);
}

void AwaitedReply::endCover(cocos2d::Node* owner, const std::string& key) {
  if (owner) owner->unschedule(key);
}

AwaitedReply::Outcome AwaitedReply::match(EventCustonServerFrame* frame, int cmd) {
  // A screen that waits for nothing has no overlay of its own to take away.
  if (!frame || cmd == 0) return Outcome::kPending;
  if (frame->getCmd() == FRAME_CMD_NET_ERROR) {
    // Only the server speaks for the link; a command 0 relayed from
    // another address ends nothing.
    if (frame->getSender() != GatewayFrame::kServerAddrId) return Outcome::kPending;
    LoadingLayer::hide();
    return Outcome::kLinkError;
  }
  if (!isReplyOf(frame, cmd)) return Outcome::kPending;
  LoadingLayer::hide();
  return Outcome::kArrived;
}

// A device's answer, or the server's refusal for a device it cannot reach;
// the server's own answers go through match.
AwaitedReply::Outcome AwaitedReply::sort(EventCustonServerFrame* frame) const {
  if (from_ == GatewayFrame::kServerAddrId || !frame || command_ == 0 || frame->getCmd() == FRAME_CMD_NET_ERROR)
    return match(frame, command_);
  const bool answered = isReplyFrom(frame, from_) && frame->getCmd() == static_cast<uint8_t>(command_);
  if (!answered && !isServerRefusal(frame, command_)) return Outcome::kPending;
  LoadingLayer::hide();
  return Outcome::kArrived;
}

bool AwaitedReply::isReplyFrom(EventCustonServerFrame* frame, int from) {
  return frame && frame->getType() == FRAME_CMD_RES && frame->getSender() == from;
}

bool AwaitedReply::isReplyOf(EventCustonServerFrame* frame, int cmd) {
  return isReplyFrom(frame, GatewayFrame::kServerAddrId) && frame->getCmd() == static_cast<uint8_t>(cmd);
}

bool AwaitedReply::isServerRefusal(EventCustonServerFrame* frame, int cmd) {
  return isReplyOf(frame, cmd) && !jsonfields::isStatusOk(stringToJson(frame->getBody()));
}

bool AwaitedReply::isQueued(int cmd) {
  for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests())
    if (r.cmd == cmd) return true;
  return false;
}
