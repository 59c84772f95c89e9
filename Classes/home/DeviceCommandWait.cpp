/*
 * Matches incoming frames to one awaited command by cheap tests first: pending, frame type,
 * sender, and then the parsed body.
 */
#include "home/DeviceCommandWait.h"

#include "core/base/FrameCmd.h"
#include "core/bus/EventCustonServerFrame.h"

void DeviceCommandWait::expect(int addrId, int command) {
  addrId_ = addrId;
  command_ = command;
}

void DeviceCommandWait::clear() {
  addrId_ = 0;
  command_ = 0;
}

bool DeviceCommandWait::answers(int replied) const {
  if (replied == command_ || replied == 0) return true;
  return command_ == DeviceCommand::kSdCheck && replied == DeviceCommand::kSdCheckAlt;
}

bool DeviceCommandWait::take(EventCustonServerFrame* frame, DeviceCommand::Reply* reply) {
  if (!frame || !isPending()) return false;
  if (frame->getCmd() != FRAME_CMD_DEVICE_COMMAND || frame->getType() != FRAME_CMD_RES) return false;
  if (frame->getSender() != addrId_) return false;
  DeviceCommand::Reply read;
  // A body without a command reads as -1 and matches nothing here, because a pending command is
  // above 0; the wait then goes on.
  if (!DeviceCommand::parseReply(frame->getBody(), &read) || !answers(read.command)) return false;
  if (reply) *reply = read;
  clear();
  return true;
}
