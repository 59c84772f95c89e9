#include "devicehost/serve/ReaderPace.h"

#include <linux/sockios.h>
#include <linux/tcp.h>  // the kernel's tcp_info: bytes acknowledged, the peer's window
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

bool ReaderPace::read(int socket, Mark* mark) {
  tcp_info info{};
  socklen_t length = sizeof info;
  int waiting = 0;
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd ||
      ioctl(socket, SIOCOUTQ, &waiting) != 0) {
    return false;
  }
  mark->acked = info.tcpi_bytes_acked;
  mark->window = info.tcpi_snd_wnd;
  mark->waiting = waiting > 0 ? static_cast<uint64_t>(waiting) : 0;
  return true;
}

void ReaderPace::begin(int64_t nowMs, const Mark& mark) {
  lastAcked_ = mark.acked;
  lastLookMs_ = nowMs;
  shut_ = false;
  ended_ = false;
  note(nowMs);
}

void ReaderPace::end(int64_t nowMs) {
  ended_ = true;
  endedAt_ = nowMs;
  shut_ = false;
  note(nowMs);
}

void ReaderPace::note(int64_t nowMs) {
  // One sample per kSampleMs: a later look within it moves the newest one
  // on, so that a host renewing its request many times a second adds none.
  // Measured from the one before the newest, or looks closer together than
  // that would move it on for ever and the window would never slide.
  const Sample now{nowMs, shutTotalMs_};
  if (samples_.size() >= 2 && nowMs - samples_[samples_.size() - 2].atMs < kSampleMs) {
    samples_.back() = now;
  } else {
    samples_.push_back(now);
  }
  // One sample at or before the window's start is kept to measure from.
  while (samples_.size() > 1 && nowMs - samples_[1].atMs >= kWindowMs) samples_.pop_front();
}

bool ReaderPace::farBehind(int64_t nowMs, const Mark& mark) {
  // Shut: nothing taken since the last look while bytes wait, behind a
  // window of 0. The time between two such looks counts.
  const bool shut = mark.window == 0 && mark.waiting > 0 && mark.acked == lastAcked_;
  if (shut && shut_) shutTotalMs_ += std::max<int64_t>(0, nowMs - lastLookMs_);
  shut_ = shut;
  lastAcked_ = mark.acked;
  lastLookMs_ = nowMs;
  return judge(nowMs);
}

bool ReaderPace::judge(int64_t nowMs) {
  note(nowMs);
  const Sample& from = samples_.front();
  lastSpanMs_ = nowMs - from.atMs;
  lastShutMs_ = shutTotalMs_ - from.shutMs;
  return lastShutMs_ >= kShutMs;
}

std::string ReaderPace::lastFigures() const {
  char text[112];
  snprintf(text, sizeof text, "kept its window shut for %lld ms of the last %lld ms",
           static_cast<long long>(lastShutMs_), static_cast<long long>(lastSpanMs_));
  return text;
}
