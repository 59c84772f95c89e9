/*
 * Sorts incoming frames against the command a screen waits for and hides the loading overlay when
 * the wait ends; take() adds the remembered command to the stateless match().
 */
#include "ui/AwaitedReply.h"

#include "core/base/FrameCmd.h"
#include "core/bus/EventCustonServerFrame.h"
#include "ui/LoadingLayer.h"

void AwaitedReply::waitFor(int cmd) {
  command_ = cmd;
  LoadingLayer::show(false, true, kWaitSeconds);
}

AwaitedReply::Outcome AwaitedReply::take(EventCustonServerFrame* frame) {
  Outcome outcome = match(frame, command_);
  if (outcome != Outcome::kPending) command_ = 0;
  return outcome;
}

AwaitedReply::Outcome AwaitedReply::match(EventCustonServerFrame* frame, int cmd) {
  if (!frame) return Outcome::kPending;
  if (frame->getCmd() == FRAME_CMD_NET_ERROR) {
    LoadingLayer::hide();
    return Outcome::kLinkError;
  }
  if (!isReplyOf(frame, cmd)) return Outcome::kPending;
  LoadingLayer::hide();
  return Outcome::kArrived;
}

bool AwaitedReply::isReplyOf(EventCustonServerFrame* frame, int cmd) {
  // The command is cut to one byte, just as the editor does when queuing its requests.
  return frame && frame->getType() == FRAME_CMD_RES && frame->getCmd() == static_cast<uint8_t>(cmd);
}
