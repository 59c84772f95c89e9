// The one reply a screen's loading overlay waits for: only that reply, or the
// server's report that the link failed (command 0), uncovers the screen, so
// pushes, other screens' replies and frames relayed from other addresses
// cannot free the buttons early, and a screen that waits for nothing keeps
// its overlay-free state. Owns the awaited command;
// UI thread only (frames reach it through the event bus).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/link/GatewayFrame.h"

class EventCustonServerFrame;
namespace cocos2d {
class Node;
}

class AwaitedReply {
 public:
  // How long a queued request keeps the screen covered when no reply comes.
  static constexpr int kWaitSeconds = 120;

  enum class Outcome {
    kPending,    // not for this wait: the overlay stays
    kLinkError,  // the link failed: the wait is over without a reply
    kArrived,    // the awaited reply: the wait is over
  };

  // Covers the screen until the reply of `cmd` (a request already queued)
  // from `from`: the server's, or for a request addressed to a device that
  // device's own (or the server's refusal in its place). With an owner the
  // wait also ends when the overlay times out (the overlay tells the user),
  // on the owner's clock, so the buttons the wait held work again.
  void waitFor(int cmd, cocos2d::Node* owner = nullptr, int from = GatewayFrame::kServerAddrId);
  // Sorts a frame against the current wait; the wait ends (and the overlay
  // goes) on the awaited reply or a link error.
  Outcome take(EventCustonServerFrame* frame);
  // The reply whose arrival ends the current wait (0: none).
  int command() const { return command_; }

  // The same sorting for a screen that has at most one request of `cmd` in
  // flight to the server; `cmd` 0 means it waits for nothing, and nothing
  // is matched.
  static Outcome match(EventCustonServerFrame* frame, int cmd);
  // A request of `cmd` still sits in the request queue, unsent: it goes out
  // once the link is back, so a link error has not lost its reply.
  static bool isQueued(int cmd);
  // A reply (not a request or push) that `from` itself sent. Any address of
  // the account can relay a frame of any command to this one: only the
  // sender tells the server's answer (kServerAddrId) from a peer's.
  static bool isReplyFrom(EventCustonServerFrame* frame, int from);
  // The server's reply of that command.
  static bool isReplyOf(EventCustonServerFrame* frame, int cmd);
  // The server's refusal (a reply of `cmd` from the server, "status" not 1)
  // of a request addressed to a device: the server answers for a device it
  // cannot reach, and that answer ends the wait as the device's would.
  static bool isServerRefusal(EventCustonServerFrame* frame, int cmd);

  // For a screen that keeps its own "in flight" flag: covers the screen for
  // `seconds` and runs `expired` on the owner's clock as the overlay times
  // out, so no wait outlives its overlay. `key` names the clock, one per
  // wait of that screen; a wait that ends first calls endCover.
  static void cover(cocos2d::Node* owner, const std::string& key, int seconds, std::function<void()> expired);
  static void endCover(cocos2d::Node* owner, const std::string& key);

 private:
  std::string clockKey() const;
  Outcome sort(EventCustonServerFrame* frame) const;

  int command_ = 0;
  int from_ = GatewayFrame::kServerAddrId;
  cocos2d::Node* owner_ = nullptr;
};
