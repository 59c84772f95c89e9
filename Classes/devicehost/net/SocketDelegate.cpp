#include "devicehost/net/SocketDelegate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cocos2d.h"

namespace {

bool makeNonBlocking(int socket) {
  int flags = fcntl(socket, F_GETFL, 0);
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool fillAddress(const std::string& address, uint16_t port, int family, sockaddr_storage& out,
                 socklen_t& length) {
  std::memset(&out, 0, sizeof(out));
  if (family == 0) {
    auto* in = reinterpret_cast<sockaddr_in*>(&out);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    length = sizeof(sockaddr_in);
    return inet_pton(AF_INET, address.c_str(), &in->sin_addr) == 1;
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
  in6->sin6_family = AF_INET6;
  in6->sin6_port = htons(port);
  length = sizeof(sockaddr_in6);
  return inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) == 1;
}

}  // namespace

SocketDelegate::SocketDelegate(size_t maxClients) : maxClients_(std::max<size_t>(maxClients, 1)) {
  setIo({});
  int fds[2];
  if (pipe(fds) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    makeNonBlocking(wakeRead_);
    makeNonBlocking(wakeWrite_);
  }
}

SocketDelegate::~SocketDelegate() {
  stop();
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : clients_) close(entry.first);
  clients_.clear();
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

int SocketDelegate::createSocket(const std::string& address, uint16_t port, int family, bool listen) {
  sockaddr_storage target{};
  socklen_t length = 0;
  if (!fillAddress(address, port, family, target, length)) return -1;
  int s = socket(family == 0 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  bool ok = makeNonBlocking(s);
  if (ok && listen) {
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    ok = bind(s, reinterpret_cast<sockaddr*>(&target), length) == 0 && ::listen(s, kBacklog) == 0;
  } else if (ok) {
    ok = connect(s, reinterpret_cast<sockaddr*>(&target), length) == 0 || errno == EINPROGRESS;
  }
  if (!ok) {
    close(s);
    return -1;
  }
  return s;
}

int SocketDelegate::boundPort(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

std::string SocketDelegate::peerAddress(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = address.ss_family == AF_INET
                        ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&address)->sin_addr)
                        : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr);
  if (inet_ntop(address.ss_family, raw, text, sizeof(text)) == nullptr) return {};
  return text;
}

void SocketDelegate::setIo(Io io) {
  if (!io.receive) {
    io.receive = [](int socket, void* buffer, size_t length, int flags) {
      return ::recv(socket, buffer, length, flags);
    };
  }
  if (!io.send) {
    io.send = [](int socket, const void* bytes, size_t length, int flags) {
      return ::send(socket, bytes, length, flags);
    };
  }
  io_ = std::move(io);
}

void SocketDelegate::setAcceptCallback(int listener, AcceptCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_[listener] = std::move(callback);
}

void SocketDelegate::setConnectCallback(int socket, SocketCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  connectCallbacks_[socket] = std::move(callback);
  addClientLocked(socket);
}

void SocketDelegate::addClientLocked(int socket, int heldBy) {
  Client client;
  client.serial = ++nextSerial_;
  client.heldBy = heldBy;
  clients_[socket] = std::move(client);
}

bool SocketDelegate::isClient(int socket, uint64_t serial) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = clients_.find(socket);
  return it != clients_.end() && it->second.serial == serial;
}

void SocketDelegate::setSendSupplier(int socket, SendSupplier supplier) {
  std::lock_guard<std::mutex> lock(mutex_);
  suppliers_[socket] = std::move(supplier);
}

void SocketDelegate::setReceiveCallback(int socket, ReceiveCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  receivers_[socket] = std::move(callback);
}

void SocketDelegate::setErrorCallback(int socket, SocketCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  errorCallbacks_[socket] = std::move(callback);
}

void SocketDelegate::setCloseCallback(int socket, SocketCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  closeCallbacks_[socket] = std::move(callback);
}

void SocketDelegate::setReadLimit(int socket, size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = clients_.find(socket);
  if (it != clients_.end()) it->second.readLimit = std::clamp<size_t>(bytes, 1, kMaxReadPerPass);
}

void SocketDelegate::setRoomMaker(RoomMaker maker) {
  std::lock_guard<std::mutex> lock(mutex_);
  roomMaker_ = std::move(maker);
}

void SocketDelegate::closeAfterSend(int socket) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = clients_.find(socket);
    if (it == clients_.end()) return;
    it->second.closeAfterSend = true;
    it->second.suppliedAll = false;
  }
  wake();
}

bool SocketDelegate::holdPlace(int listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (listeners_.count(listener) == 0) return false;
  if (holding_.count(listener) > 0) return true;
  if (placesTakenLocked() >= maxClients_) return false;
  holding_.insert(listener);
  return true;
}

void SocketDelegate::removeSocket(int socket) {
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = clients_.find(socket);
    known = it != clients_.end();
    // Taken on a held place and turned away while its listener still
    // waits: the place is its listener's again, in the same step, so no
    // other connection can take it meanwhile.
    if (known && it->second.heldBy >= 0 && listeners_.count(it->second.heldBy) > 0) {
      holding_.insert(it->second.heldBy);
    }
    if (known) clients_.erase(it);
    connectCallbacks_.erase(socket);
    suppliers_.erase(socket);
    receivers_.erase(socket);
    errorCallbacks_.erase(socket);
    closeCallbacks_.erase(socket);
    if (known) known = !closeLaterLocked(socket);
  }
  // Closed only once: a second removal must not close a number the kernel
  // may already have handed to a new connection.
  if (known) close(socket);
}

bool SocketDelegate::closeLaterLocked(int socket) {
  if (!polling_ || std::this_thread::get_id() == pollThread_) return false;
  closing_.push_back(socket);
  wake();
  return true;
}

void SocketDelegate::closeRemoved() {
  std::vector<int> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing.swap(closing_);
  }
  for (int socket : closing) close(socket);
}

void SocketDelegate::removeListener(int socket) {
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    known = listeners_.erase(socket) > 0;
    holding_.erase(socket);
    // Its number may go to a new listener, which owes nothing to these.
    for (auto& entry : clients_) {
      if (entry.second.heldBy == socket) entry.second.heldBy = -1;
    }
    errorCallbacks_.erase(socket);
    if (known) known = !closeLaterLocked(socket);
  }
  if (known) close(socket);
}

void SocketDelegate::wake() {
  if (wakeWrite_ < 0) return;
  char byte = 1;
  (void)!write(wakeWrite_, &byte, 1);
}

bool SocketDelegate::start() {
  if (running_.exchange(true)) return true;
  if (wakeRead_ < 0) {
    running_ = false;
    return false;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

void SocketDelegate::stop() {
  running_ = false;
  wake();
  if (thread_.joinable()) thread_.join();
  std::map<int, AcceptCallback> listeners;
  std::map<int, Client> clients;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners.swap(listeners_);
    clients.swap(clients_);
    holding_.clear();
    connectCallbacks_.clear();
    suppliers_.clear();
    receivers_.clear();
    errorCallbacks_.clear();
    closeCallbacks_.clear();
  }
  for (auto& entry : listeners) close(entry.first);
  for (auto& entry : clients) close(entry.first);
  closeRemoved();
}

size_t SocketDelegate::clientCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clients_.size();
}

template <typename Map>
typename Map::mapped_type SocketDelegate::lookup(const Map& map, int socket) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = map.find(socket);
  return it == map.end() ? typename Map::mapped_type{} : it->second;
}

void SocketDelegate::run() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pollThread_ = std::this_thread::get_id();
    polling_ = true;
  }
  while (running_) {
    pass();
    ++passes_;
  }
  // From here on a removed socket is closed by whoever removes it; those
  // left to this thread are closed by stop().
  std::lock_guard<std::mutex> lock(mutex_);
  polling_ = false;
}

void SocketDelegate::pass() {
  // Nothing of the last pass touches a removed socket any more.
  closeRemoved();
  fillPending();
  std::vector<pollfd> fds;
  std::vector<uint64_t> serials;  // of the clients, in fds' order after the listeners
  size_t listenerCount = 0;
  int timeout = kPollTimeoutMs;
  const int64_t start = clock_.nowMs();
  const bool listening = start >= pausedUntil_;
  if (!listening) timeout = static_cast<int>(std::min<int64_t>(timeout, pausedUntil_ - start));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fds.push_back({wakeRead_, POLLIN, 0});
    if (listening) {
      for (auto& entry : listeners_) fds.push_back({entry.first, POLLIN, 0});
      listenerCount = listeners_.size();
    }
    for (auto& entry : clients_) {
      if (entry.second.endReported) continue;
      short events = POLLIN;
      // Writability is asked only while something waits to go out, or the
      // poll would return at once on every idle connection.
      if (!entry.second.pending.empty() || connectCallbacks_.count(entry.first)) events |= POLLOUT;
      fds.push_back({entry.first, events, 0});
      serials.push_back(entry.second.serial);
    }
  }
  if (poll(fds.data(), fds.size(), timeout) <= 0) return;
  if (fds[0].revents != 0) {
    char drain[64];
    while (read(wakeRead_, drain, sizeof(drain)) > 0) {
    }
  }
  std::vector<Ended> ended;
  for (size_t i = 1; i < fds.size() && running_; ++i) {
    if (fds[i].revents == 0) continue;
    if (i <= listenerCount) {
      // Paused by an earlier listener of this pass: the rest wait as well.
      if (pausedUntil_ > start) continue;
      if (fds[i].revents & POLLERR) {
        if (auto callback = lookup(errorCallbacks_, fds[i].fd)) callback(fds[i].fd);
      } else {
        acceptFrom(fds[i].fd);
      }
    } else {
      serveClient(fds[i].fd, serials[i - 1 - listenerCount], fds[i].revents, ended);
    }
  }
  for (const Ended& end : ended) {
    if (!isClient(end.socket, end.serial)) continue;
    if (auto callback = lookup(end.broken ? errorCallbacks_ : closeCallbacks_, end.socket)) callback(end.socket);
  }
}

void SocketDelegate::acceptFrom(int listener) {
  AcceptCallback callback = lookup(listeners_, listener);
  if (!callback) return;
  int socket = -1;
  for (;;) {
    socket = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket >= 0) break;
    // A client that reset before we took it, or a signal: the next one.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // Out of descriptors or memory: the connection stays in the backlog and
    // the listener readable, so trying again at once would only spin.
    pauseAccepting(listener, errno);
    return;
  }
  pauseLogged_ = false;
  bool taken = false;
  RoomMaker makeRoom;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The listener's own place, kept for this connection, or a free one.
    const bool held = holding_.erase(listener) > 0;
    taken = held || placesTakenLocked() < maxClients_;
    if (taken) addClientLocked(socket, held ? listener : -1);
    if (!taken) makeRoom = roomMaker_;
  }
  if (!taken) {
    // Looked at again: an outgoing connection may have taken the room.
    bool made = makeRoom && makeRoom(listener, Want::kSlot);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!made || placesTakenLocked() >= maxClients_) {
      close(socket);
      return;
    }
    addClientLocked(socket);
  }
  callback(listener, socket);
}

void SocketDelegate::pauseAccepting(int listener, int error) {
  ++failedAccepts_;
  if (!pauseLogged_) {
    cocos2d::log("socket delegate: accept failed (%s), %zu clients; accepting again in %d ms", strerror(error),
                 clientCount(), kAcceptPauseMs);
    pauseLogged_ = true;
  }
  pausedUntil_ = clock_.nowMs() + kAcceptPauseMs;
  RoomMaker makeRoom;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    makeRoom = roomMaker_;
  }
  if (makeRoom) makeRoom(listener, Want::kDescriptor);
}

void SocketDelegate::serveClient(int socket, uint64_t serial, short revents, std::vector<Ended>& ended) {
  // Removed by an earlier callback of this pass, or by another thread, and
  // the number perhaps taken by a connection accepted since.
  if (!isClient(socket, serial)) return;
  const bool error = revents & POLLERR;
  if (auto connected = lookup(connectCallbacks_, socket)) {
    if (error) {
      // A connection that never came about: nothing came to read.
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = clients_.find(socket);
      if (it != clients_.end()) endLocked(socket, it->second, true, ended);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connectCallbacks_.erase(socket);
    }
    connected(socket);
    return;
  }
  ReadEnd end = ReadEnd::kDrained;
  // At an error what the kernel holds is read first: the peer's FIN may
  // lie behind its last bytes, ahead of the reset.
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    size_t limit = kMaxReadPerPass;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = clients_.find(socket);
      if (it != clients_.end()) limit = it->second.readLimit;
    }
    std::string received;
    end = readSome(socket, limit, received);
    // What came before an error is handed on all the same; the end that
    // follows says whether it was all.
    if (!received.empty()) {
      size_t seen = largestRead_.load();
      while (received.size() > seen && !largestRead_.compare_exchange_weak(seen, received.size())) {
      }
      if (auto callback = lookup(receivers_, socket)) {
        callback(socket, reinterpret_cast<const uint8_t*>(received.data()), received.size());
      }
    }
  }
  {
    // The read's end is known before a send is tried: a clean close read
    // here stays one whatever the send meets next.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = clients_.find(socket);
    if (it == clients_.end() || it->second.serial != serial) return;
    // What is left waits in the kernel (kLimit): the next pass reads on
    // before any hang-up is reported, so no byte the peer sent is dropped.
    const bool hungUp = (revents & POLLHUP) && end != ReadEnd::kLimit;
    // An error the read found nothing in front of is a break all the same.
    if (end == ReadEnd::kError || (error && end == ReadEnd::kDrained)) {
      endLocked(socket, it->second, true, ended);
    } else if (end == ReadEnd::kPeerClosed || hungUp) {
      endLocked(socket, it->second, false, ended);
    }
  }
  // A send would take the pending error before the read got to the FIN.
  if ((revents & POLLOUT) && !error) flush(socket, ended);
}

void SocketDelegate::endLocked(int socket, Client& client, bool broken, std::vector<Ended>& ended) {
  if (client.endReported) return;
  client.endReported = true;
  ended.push_back({socket, client.serial, broken});
}

SocketDelegate::ReadEnd SocketDelegate::readSome(int socket, size_t limit, std::string& into) {
  char piece[kReadPiece];
  while (into.size() < limit) {
    ssize_t n = io_.receive(socket, piece, std::min(sizeof(piece), limit - into.size()), 0);
    if (n > 0) {
      into.append(piece, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return ReadEnd::kPeerClosed;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? ReadEnd::kDrained : ReadEnd::kError;
  }
  return ReadEnd::kLimit;
}

void SocketDelegate::fillPending() {
  struct Ask {
    int socket;
    uint64_t serial;
    bool closing;  // closeAfterSend was set before this ask
    SendSupplier supplier;
  };
  std::vector<Ask> asks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : clients_) {
      if (!entry.second.pending.empty() || entry.second.endReported) continue;
      auto supplier = suppliers_.find(entry.first);
      if (supplier != suppliers_.end() && supplier->second) {
        asks.push_back({entry.first, entry.second.serial, entry.second.closeAfterSend, supplier->second});
      } else if (entry.second.closeAfterSend) {
        entry.second.suppliedAll = true;
      }
    }
  }
  for (Ask& ask : asks) {
    std::string out;
    ask.supplier(ask.socket, out);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = clients_.find(ask.socket);
    if (it == clients_.end() || it->second.serial != ask.serial) continue;
    it->second.pending += out;
    // An ask that began before the close was asked for may have missed the
    // reply queued just before it: only a later empty one lets it close.
    if (out.empty() && ask.closing) it->second.suppliedAll = true;
  }
  // A connection that was asked to close once its last reply left, and has
  // nothing left, is reported closed on this pass.
  std::vector<int> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : clients_) {
      if (entry.second.closeAfterSend && entry.second.suppliedAll && entry.second.pending.empty() &&
          !entry.second.endReported) {
        entry.second.endReported = true;
        done.push_back(entry.first);
      }
    }
  }
  for (int socket : done) {
    if (auto callback = lookup(closeCallbacks_, socket)) callback(socket);
  }
}

void SocketDelegate::flush(int socket, std::vector<Ended>& ended) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = clients_.find(socket);
  if (it == clients_.end() || it->second.pending.empty()) return;
  std::string& pending = it->second.pending;
  ssize_t n = io_.send(socket, pending.data(), pending.size(), MSG_NOSIGNAL);
  if (n > 0) {
    pending.erase(0, static_cast<size_t>(n));
  } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    // A reset or a broken pipe: the connection is broken, here and now,
    // for a read after this send would return 0 as if the peer had closed
    // cleanly.
    endLocked(socket, it->second, true, ended);
  }
}
