#include "devicehost/serve/RequestGate.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cocos2d.h"
#include "core/base/SteadyClock.h"
#include "core/base/StopSignal.h"
#include "devicehost/net/SocketDelegate.h"

RequestGate::RequestGate(int listener, size_t requestBytes, Dispatch dispatch)
    : listener_(listener), requestBytes_(requestBytes), dispatch_(std::move(dispatch)), buffer_(requestBytes + 1, 0) {}

RequestGate::~RequestGate() { closeAll(); }

void RequestGate::run(StopSignal& stop) {
  std::vector<pollfd> fds;
  std::vector<uint64_t> ids;
  while (!stop.requested()) {
    int64_t now = SteadyClock::systemMs();
    expire(now);
    fds.clear();
    ids.clear();
    const bool listening = now >= pausedUntil_;
    if (listening) fds.push_back({listener_, POLLIN, 0});
    for (const auto& [id, waiting] : waiting_) {
      fds.push_back({waiting.socket, POLLIN, 0});
      ids.push_back(id);
    }
    int ready = poll(fds.data(), fds.size(), pollTimeout(now));
    if (ready < 0 && errno != EINTR) {
      // Out of kernel memory: not a reason to spin either.
      cocos2d::log("local server: poll failed: %s", strerror(errno));
      stop.sleepFor(kPauseMs);
      continue;
    }
    if (ready <= 0) continue;
    const size_t first = listening ? 1 : 0;
    for (size_t i = first; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      auto it = waiting_.find(ids[i - first]);
      if (it == waiting_.end()) continue;
      if (readRequest(it->second.socket, it->second.peer) == Read::kDone) {
        limits_.remove(it->first);
        waiting_.erase(it);
      }
    }
    if (listening && fds[0].revents != 0) acceptBurst(SteadyClock::systemMs());
  }
  closeAll();
}

int RequestGate::pollTimeout(int64_t now) const {
  int64_t until = now + kPollMs;
  if (!waiting_.empty()) until = std::min(until, waiting_.begin()->second.deadline);
  if (now < pausedUntil_) until = std::min(until, pausedUntil_);
  return static_cast<int>(std::max<int64_t>(until - now, 0));
}

void RequestGate::acceptBurst(int64_t now) {
  for (int i = 0; i < kAcceptBurst; ++i) {
    int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket >= 0) {
      pauseLogged_ = false;
      admit(socket, now);
      continue;
    }
    // A client that reset before we took it, or a signal: the next one.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // Out of descriptors or memory. The connection stays in the backlog and
    // the listener readable, so trying again at once would only spin.
    pause(now, errno);
    return;
  }
}

void RequestGate::admit(int socket, int64_t now) {
  std::string peer = SocketDelegate::peerAddress(socket);
  // The request is often there already; then the connection never waits.
  if (readRequest(socket, peer) == Read::kDone) return;
  const uint64_t id = ++nextId_;
  for (uint64_t victim : limits_.admit(id, peer)) giveWay(victim);
  waiting_[id] = Waiting{socket, std::move(peer), now + kRequestDeadlineMs};
}

RequestGate::Read RequestGate::readRequest(int socket, const std::string& peer) {
  ssize_t n = recv(socket, buffer_.data(), requestBytes_, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Read::kWaiting;
  if (n <= 0) {
    if (n < 0) cocos2d::log("goto read failed");
    ::close(socket);
    return Read::kDone;
  }
  LocalConnection connection{socket, std::string(buffer_.data(), static_cast<size_t>(n)), peer};
  if (!dispatch_(connection)) {
    cocos2d::log("local server: every worker busy, request from %s dropped", peer.c_str());
    ::close(socket);
  }
  return Read::kDone;
}

void RequestGate::pause(int64_t now, int error) {
  if (!pauseLogged_) {
    cocos2d::log("local server: accept failed (%s), %zu waiting; accepting again in %d ms", strerror(error),
                 waiting_.size(), kPauseMs);
    pauseLogged_ = true;
  }
  // A descriptor held by a client that has said nothing is worth less than
  // one the rest of the process (spool, uploads, gateway) needs.
  if (std::optional<uint64_t> first = limits_.firstToGo()) closeWaiting(*first);
  pausedUntil_ = now + kPauseMs;
}

void RequestGate::giveWay(uint64_t id) {
  limits_.remove(id);
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  const Waiting leaving = it->second;
  waiting_.erase(it);
  // Its request may have come after it was accepted, while the rest of the
  // burst was taken: then it has spoken, and is served rather than closed.
  if (readRequest(leaving.socket, leaving.peer) == Read::kWaiting) ::close(leaving.socket);
}

void RequestGate::closeWaiting(uint64_t id) {
  limits_.remove(id);
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  ::close(it->second.socket);
  waiting_.erase(it);
}

void RequestGate::expire(int64_t now) {
  while (!waiting_.empty() && waiting_.begin()->second.deadline <= now) closeWaiting(waiting_.begin()->first);
}

void RequestGate::closeAll() {
  while (!waiting_.empty()) closeWaiting(waiting_.begin()->first);
}
