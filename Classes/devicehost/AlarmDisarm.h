// The disarm asked from the siren overlay: a disarm from this PC, which may
// stand unattended, needs the signed-in user's password (request 125)
// before the panel is told to disarm. One process-wide instance; UI thread
// only (the reply reaches it through the event bus).
#pragma once

#include <functional>
#include <string>

#include "core/bus/EventCustomDelegate.h"
#include "ui/dialogs/AwaitedReply.h"

class AlarmDisarm : public abm::EventCustomDelegate {
 public:
  // Sends the disarm itself; the application shell gives it (the security
  // model lives with the security screens). True when it was sent.
  using DisarmHook = std::function<bool()>;
  static void setDisarmHook(DisarmHook hook);

  static AlarmDisarm* getInstance();

  // The question, then the password page; nothing is sent before both.
  void ask();
  // The typed password: checked with the server, then the disarm.
  void verify(const std::string& password);
  void onEvent(EventCustonServerFrame* frame) override;
  bool isWaiting() const { return waiting_; }

 private:
  AlarmDisarm() = default;
  static DisarmHook& disarmHook();
  void finish();

  AwaitedReply reply_;
  bool waiting_ = false;
};
