// The LAN stream server's door, run on its accept thread: accepts, holds each
// new connection until its request arrives, and hands connection and request
// to the workers, so a client that says nothing never takes a worker.
//
// What waits is bounded: a share per source address and a total, the longest
// silent giving way to a newcomer (WaitingLimits), and a request has a short
// deadline. When the process is out of descriptors, accepting pauses and
// the longest silent connection is closed, rather than retrying a listener
// that stays readable in a tight loop. Only the accept thread touches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devicehost/net/WaitingLimits.h"
#include "devicehost/serve/LocalConnection.h"

class StopSignal;

class RequestGate {
 public:
  // Our viewers and HTTP clients send their request as soon as they are
  // connected; on a LAN it is there in milliseconds.
  static constexpr int kRequestDeadlineMs = 2000;
  // A browser opens up to six connections to one host; four waiting at once
  // is plenty for one client, and 32 in all for a home's LAN.
  static constexpr size_t kMaxWaitingPerAddress = 4;
  static constexpr size_t kMaxWaiting = 32;
  // Connections taken per readable listener before the waiting ones are
  // looked at again.
  static constexpr int kAcceptBurst = 16;
  // Out of descriptors: four tries a second instead of a busy core.
  static constexpr int kPauseMs = 250;
  // The longest poll, so that a stop is seen within it.
  static constexpr int kPollMs = 200;

  // True when it took the connection over; false leaves the socket to the
  // gate, which closes it (the workers' queue is full).
  using Dispatch = std::function<bool(const LocalConnection&)>;

  // listener: a non-blocking listening socket, owned by the caller.
  // requestBytes: the most one request's receive takes.
  RequestGate(int listener, size_t requestBytes, Dispatch dispatch);
  ~RequestGate();
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;

  // Serves the door on the calling thread until stop is requested; the
  // connections still waiting are closed when it returns.
  void run(StopSignal& stop);

 private:
  struct Waiting {
    int socket;
    std::string peer;
    int64_t deadline;
  };
  enum class Read { kWaiting, kDone };

  int pollTimeout(int64_t now) const;
  void acceptBurst(int64_t now);
  void admit(int socket, int64_t now);
  // kDone when the socket has left the gate (handed on, or closed).
  Read readRequest(int socket, const std::string& peer);
  void pause(int64_t now, int error);
  // Makes room for a newcomer: id leaves the gate, served when its request
  // is there by now, else closed.
  void giveWay(uint64_t id);
  void closeWaiting(uint64_t id);
  void expire(int64_t now);
  void closeAll();

  const int listener_;
  const size_t requestBytes_;
  Dispatch dispatch_;
  std::vector<char> buffer_;
  uint64_t nextId_ = 0;
  std::map<uint64_t, Waiting> waiting_;  // by arrival
  WaitingLimits limits_{kMaxWaiting, kMaxWaitingPerAddress};
  int64_t pausedUntil_ = 0;
  bool pauseLogged_ = false;
};
