// The one device command a screen waits for: the camera it went to (by its
// device address) and the command. A reply from another camera, for another
// command, or when nothing is awaited belongs to someone else. UI thread
// only (frames reach it through the event bus).
#pragma once

#include "home/DeviceCommand.h"

class EventCustonServerFrame;

class DeviceCommandWait {
 public:
  void expect(int addrId, int command);
  void clear();
  bool isPending() const { return command_ > 0; }
  int command() const { return command_; }

  // A reply 88 of the awaited camera to the awaited command (a check may be
  // answered as 5, and a camera that does not know a command answers 0):
  // the reply is read, the wait ends, true. Anything else: false, the wait
  // stays.
  bool take(EventCustonServerFrame* frame, DeviceCommand::Reply* reply);

 private:
  bool answers(int replied) const;

  int addrId_ = 0;
  int command_ = 0;
};
