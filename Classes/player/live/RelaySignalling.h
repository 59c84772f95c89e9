// The relay road's side of the live video screen: when the start (83
// command 1) may go out, which replies and pushes belong to the attempt
// under way, the keep-alive, and how failed attempts back off and end.
// Time is the screen's tick: the tests drive it by hand. UI thread only.
#pragma once

#include <cstdint>

class RelaySignalling {
 public:
  // The data channel has this long to log in before the attempt fails.
  static constexpr float kLoginWatchdogSeconds = 10.f;
  // After the start went out, the stream header must follow within this:
  // a relay that neither answers nor streams must not spin for ever.
  static constexpr float kHeaderDeadlineSeconds = 15.f;
  static constexpr float kKeepAliveSeconds = 2.f;
  // Failed attempts wait 1, 2, 4, 8 s (never over 10 s) before the route
  // is chosen again; the fifth failure in a row gives up.
  static constexpr float kMaxBackoffSeconds = 10.f;
  static constexpr int kMaxAttempts = 5;
  // The server's code for a camera that did not connect to it.
  static constexpr int kCodeCameraAbsent = 144;

  enum class Action {
    kNone,
    kSendStart,      // command 1
    kSendKeepAlive,  // command 2
    kRestart,        // choose the route again now
    kGiveUp,         // too many failures: say the camera cannot be reached
    kCameraAbsent,   // the server says the camera is not connected
  };
  enum class Phase { kIdle, kPending, kStarted, kStreaming, kBackoff, kGaveUp };

  // The relay road is taken: the start goes out once the channel is ready.
  void begin();
  // A route chosen afresh by the user (entering, going live): failures
  // counted so far are forgotten.
  void resetAttempts() { attempts_ = 0; }
  Action tick(float dt, bool channelReady);
  // A reply of the server (83, type 1). Only the reply to this attempt's
  // start counts: stop and keep-alive replies, and late replies of an
  // earlier attempt, change nothing.
  Action onReply(int command, int status, int code);
  // A push of the server (83, type 0) asking to set the route up again.
  Action onPush(int signal);
  // The relayed stream stopped (nothing came for a while) and the road was
  // left: a failed attempt, so the route is chosen again after its back-off
  // and too many in a row give up.
  Action onStreamStopped();
  // The stream header arrived; false when no start of this attempt is out.
  bool onHeader();
  // Leaves the road; true when a start went out since the last stop, so the
  // server must be told to stop relaying.
  bool stop();

  Phase phase() const { return phase_; }
  int attempts() const { return attempts_; }
  uint32_t generation() const { return generation_; }
  float backoffLeft() const { return phase_ == Phase::kBackoff ? left_ : 0.f; }
  static float backoffAfter(int failures);

 private:
  Action fail();

  Phase phase_ = Phase::kIdle;
  int attempts_ = 0;
  uint32_t generation_ = 0;
  float elapsed_ = 0;  // in kPending and kStarted
  float left_ = 0;     // in kBackoff
  float keepAlive_ = 0;
  bool startSent_ = false;
};
