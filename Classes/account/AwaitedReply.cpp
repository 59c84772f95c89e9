/*
 * Tracks one outstanding command together with the loading overlay shown meanwhile: waitFor()
 * starts both, and take() clears the command once match() reports the reply or a link error.
 */
#include "account/AwaitedReply.h"

#include "account/AccountRequest.h"
#include "core/base/FrameCmd.h"
#include "core/bus/EventCustonServerFrame.h"
#include "ui/LoadingLayer.h"

void AwaitedReply::waitFor(int cmd) {
  command_ = cmd;
  LoadingLayer::show(false, true, AccountRequest::kWaitSeconds);
}

AwaitedReply::Outcome AwaitedReply::take(EventCustonServerFrame* frame) {
  Outcome outcome = match(frame, command_);
  if (outcome != Outcome::kPending) command_ = 0;
  return outcome;
}

AwaitedReply::Outcome AwaitedReply::match(EventCustonServerFrame* frame, int cmd) {
  if (!frame) return Outcome::kPending;
  // Tested before the command is compared, so a link error hides the overlay whatever cmd is.
  if (frame->getCmd() == FRAME_CMD_NET_ERROR) {
    LoadingLayer::hide();
    return Outcome::kLinkError;
  }
  if (!AccountRequest::isReply(frame, static_cast<uint8_t>(cmd))) return Outcome::kPending;
  LoadingLayer::hide();
  return Outcome::kArrived;
}
