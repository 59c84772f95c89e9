/*
 * Decides what the relay road does next and returns it as an Action for the caller to carry out;
 * nothing is sent from here. begin opens an attempt in kPending, tick moves it to kStarted once
 * the channel is ready, and onHeader moves it to kStreaming. Timeouts and stopped streams go
 * through fail, which starts a back-off or gives up. A kRestart leaves the phase at kIdle, and
 * begin must be called for the next attempt.
 */
#include "player/live/RelaySignalling.h"

#include <algorithm>

float RelaySignalling::backoffAfter(int failures) {
  float wait = 1.f;
  // Five failures double 1 to 2, 4, 8 and 16, which the min below cuts to 10; one failure or none
  // gives 1.
  for (int i = 1; i < failures && wait < kMaxBackoffSeconds; ++i) wait *= 2;
  return std::min(wait, kMaxBackoffSeconds);
}

void RelaySignalling::begin() {
  ++generation_;
  phase_ = Phase::kPending;
  elapsed_ = 0;
  keepAlive_ = 0;
}

RelaySignalling::Action RelaySignalling::fail() {
  ++attempts_;
  if (attempts_ >= kMaxAttempts) {
    phase_ = Phase::kGaveUp;
    return Action::kGiveUp;
  }
  phase_ = Phase::kBackoff;
  left_ = backoffAfter(attempts_);
  return Action::kNone;
}

RelaySignalling::Action RelaySignalling::tick(float dt, bool channelReady) {
  switch (phase_) {
    case Phase::kPending:
      if (channelReady) {
        phase_ = Phase::kStarted;
        // The header deadline counts from the start, not from begin.
        elapsed_ = 0;
        startSent_ = true;
        return Action::kSendStart;
      }
      elapsed_ += dt;
      return elapsed_ >= kLoginWatchdogSeconds ? fail() : Action::kNone;
    case Phase::kStarted:
      elapsed_ += dt;
      return elapsed_ >= kHeaderDeadlineSeconds ? fail() : Action::kNone;
    case Phase::kStreaming:
      keepAlive_ += dt;
      if (keepAlive_ < kKeepAliveSeconds) return Action::kNone;
      keepAlive_ = 0;
      return Action::kSendKeepAlive;
    case Phase::kBackoff:
      left_ -= dt;
      if (left_ > 0) return Action::kNone;
      phase_ = Phase::kIdle;
      return Action::kRestart;
    case Phase::kIdle:
    case Phase::kGaveUp:
      return Action::kNone;
  }
  return Action::kNone;
}

RelaySignalling::Action RelaySignalling::onReply(int command, int status, int code) {
  if (command != 1 || phase_ != Phase::kStarted || status == 1) return Action::kNone;
  if (code == kCodeCameraAbsent) {
    phase_ = Phase::kGaveUp;
    return Action::kCameraAbsent;
  }
  return fail();
}

RelaySignalling::Action RelaySignalling::onPush(int signal) {
  if (signal == 0) return Action::kNone;
  if (phase_ != Phase::kStarted && phase_ != Phase::kStreaming) return Action::kNone;
  // A push costs no attempt, and a second one finds kIdle and is ignored.
  phase_ = Phase::kIdle;
  return Action::kRestart;
}

RelaySignalling::Action RelaySignalling::onStreamStopped() {
  if (phase_ == Phase::kGaveUp) return Action::kNone;
  return fail();
}

bool RelaySignalling::onHeader() {
  if (phase_ != Phase::kStarted) return false;
  phase_ = Phase::kStreaming;
  attempts_ = 0;
  keepAlive_ = 0;
  return true;
}

bool RelaySignalling::stop() {
  bool sent = startSent_;
  startSent_ = false;
  // kGaveUp outlives a stop, so a later onStreamStopped stays quiet; begin still leaves it.
  if (phase_ != Phase::kGaveUp) phase_ = Phase::kIdle;
  return sent;
}
