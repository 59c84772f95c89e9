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
  return true;
}

void ReaderPace::begin(int64_t nowMs, const Mark& mark) {
  // The new connection's first window is room its host offers, not bytes
  // its reader took.
  widest_ = mark.window;
  read_ = mark.acked;
  acked_ = mark.acked;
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
  const Sample now{nowMs, sentTotal_, takenTotal_, unjudgedTotal_};
  if (samples_.size() >= 2 && nowMs - samples_.back().atMs < kSampleMs) {
    samples_.back() = now;
  } else {
    samples_.push_back(now);
  }
  // One sample at or before the window's start is kept to measure from.
  while (samples_.size() > 1 && nowMs - samples_[1].atMs >= kWindowMs) samples_.pop_front();
}

bool ReaderPace::farBehind(int64_t nowMs, const Mark& mark) {
  const uint64_t edge = mark.acked + mark.window;
  if (mark.window > widest_) {
    // The host's kernel let the window grow (a young connection's does as
    // its first bytes come, whether read or not): what it acknowledged
    // meanwhile says nothing of its reader, and is judged neither way.
    widest_ = mark.window;
    read_ = edge - widest_;
    if (mark.acked > acked_) unjudgedTotal_ += mark.acked - acked_;
  } else if (edge > widest_ && edge - widest_ > read_) {
    // Read by the program there: acknowledged, and no longer held in its
    // buffer (the window reopened by as much).
    takenTotal_ += edge - widest_ - read_;
    read_ = edge - widest_;
  }
  acked_ = std::max(acked_, mark.acked);
  return judge(nowMs);
}

bool ReaderPace::judge(int64_t nowMs) {
  note(nowMs);
  const Sample& from = samples_.front();
  lastSpan_ = nowMs - from.atMs;
  const uint64_t unjudged = unjudgedTotal_ - from.unjudged;
  lastSent_ = sentTotal_ - from.sent;
  lastSent_ -= std::min(lastSent_, unjudged);
  lastTaken_ = takenTotal_ - from.taken;
  if (lastSpan_ < kWindowMs) return false;
  return lastSent_ >= kMinJudgedBytes && lastTaken_ * kFarBehindOf < lastSent_ * kFarBehindTakes;
}

std::string ReaderPace::lastFigures() const {
  char text[96];
  snprintf(text, sizeof text, "took %llu of %llu bytes sent in %lld ms", static_cast<unsigned long long>(lastTaken_),
           static_cast<unsigned long long>(lastSent_), static_cast<long long>(lastSpan_));
  return text;
}
