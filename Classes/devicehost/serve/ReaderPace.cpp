#include "devicehost/serve/ReaderPace.h"

#include <linux/tcp.h>  // the kernel's tcp_info: bytes acknowledged, the peer's window
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

bool ReaderPace::read(int socket, Mark* mark) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) {
    return false;
  }
  mark->acked = info.tcpi_bytes_acked;
  mark->window = info.tcpi_snd_wnd;
  mark->ceiling = uint64_t{65535} << info.tcpi_snd_wscale;
  return true;
}

void ReaderPace::begin(int64_t nowMs, const Mark& mark) {
  // The new connection's first window is room its host offers, not bytes
  // its reader took.
  acked_ = mark.acked;
  widest_ = mark.window;
  grewAt_ = mark.acked;
  caughtUpTo_ = mark.acked;
  ended_ = false;
  note(nowMs);
}

void ReaderPace::end(int64_t nowMs) {
  ended_ = true;
  endedAt_ = nowMs;
  note(nowMs);
}

void ReaderPace::note(int64_t nowMs) {
  // One sample per kSampleMs: a later look within it moves the newest one
  // on, so that a host renewing its request many times a second adds none.
  // Measured from the one before the newest, or looks closer together than
  // that would move it on for ever and the window would never slide.
  const Sample now{nowMs, ackedTotal_, takenTotal_};
  if (samples_.size() >= 2 && nowMs - samples_[samples_.size() - 2].atMs < kSampleMs) {
    samples_.back() = now;
  } else {
    samples_.push_back(now);
  }
  // One sample at or before the window's start is kept to measure from.
  while (samples_.size() > 1 && nowMs - samples_[1].atMs >= kWindowMs) samples_.pop_front();
}

bool ReaderPace::farBehind(int64_t nowMs, const Mark& mark) {
  if (mark.acked > acked_) {
    ackedTotal_ += mark.acked - acked_;
    acked_ = mark.acked;
  }
  if (mark.window > widest_) {
    // Grown: the host's kernel offers more room whether its reader reads or
    // not, and what it holds shows only once the window stops growing.
    widest_ = mark.window;
    grewAt_ = acked_;
  } else {
    const bool pinned = mark.ceiling != 0 && mark.window + kCaughtUpSlack >= mark.ceiling;
    if (!pinned && widest_ - mark.window <= kCaughtUpSlack && acked_ - grewAt_ >= kCaughtUpBytes && acked_ > caughtUpTo_) {
      takenTotal_ += acked_ - caughtUpTo_;
      caughtUpTo_ = acked_;
    }
  }
  return judge(nowMs);
}

bool ReaderPace::judge(int64_t nowMs) {
  note(nowMs);
  const Sample& from = samples_.front();
  lastSpan_ = nowMs - from.atMs;
  lastAcked_ = ackedTotal_ - from.acked;
  lastTaken_ = takenTotal_ - from.taken;
  if (lastSpan_ < kWindowMs) return false;
  return lastAcked_ >= kMinJudgedBytes && lastTaken_ * kFarBehindOf < lastAcked_ * kFarBehindTakes;
}

std::string ReaderPace::lastFigures() const {
  char text[112];
  snprintf(text, sizeof text, "took %llu of %llu bytes its host acknowledged in %lld ms",
           static_cast<unsigned long long>(lastTaken_), static_cast<unsigned long long>(lastAcked_),
           static_cast<long long>(lastSpan_));
  return text;
}
