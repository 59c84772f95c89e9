// The one reply a screen's loading overlay waits for: only that reply, or the
// link's error report (command 0), uncovers the screen, so pushes and other
// screens' replies cannot free the buttons early. Owns the awaited command;
// UI thread only (frames reach it through the event bus).
#pragma once

#include <cstdint>

class EventCustonServerFrame;

class AwaitedReply {
 public:
  // How long a queued request keeps the screen covered when no reply comes.
  static constexpr int kWaitSeconds = 120;

  enum class Outcome {
    kPending,    // not for this wait: the overlay stays
    kLinkError,  // the link failed: the wait is over without a reply
    kArrived,    // the awaited reply: the wait is over
  };

  // Covers the screen until the reply of `cmd` (a request already queued).
  void waitFor(int cmd);
  // Sorts a frame against the current wait; the wait ends (and the overlay
  // goes) on the awaited reply or a link error.
  Outcome take(EventCustonServerFrame* frame);
  // The reply whose arrival ends the current wait (0: none).
  int command() const { return command_; }

  // The same sorting for a screen that has at most one request of `cmd` in
  // flight and keeps no record of it.
  static Outcome match(EventCustonServerFrame* frame, int cmd);
  // The frame is the server's reply (not a request or push) of that command.
  static bool isReplyOf(EventCustonServerFrame* frame, int cmd);

 private:
  int command_ = 0;
};
