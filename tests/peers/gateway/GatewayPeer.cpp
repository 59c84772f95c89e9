/*
 * Runs a framed TCP server on two listeners with a single I/O thread that polls, reads, dispatches
 * and writes. Received bytes pass through the connection's codec into frames, which are recorded
 * under mutex_ and handled after it is released; handle() tries device handlers, then routing by
 * target, then the command's handler. Replies from any thread are encoded into the connection's
 * outbox and wake the poll, and flush() sends what is due. Waiting tests are notified through
 * changed_. Client sockets are closed by the I/O thread, or by stop() once that thread has ended.
 */
#include "gateway/GatewayPeer.h"
#include "gateway/PeerJson.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <json/json.h>

namespace gatewaypeer {

namespace {

bool parseJson(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // jsoncpp returns false for bad text but throws when the nesting goes too deep; both come out as
  // false here.
  try {
    return reader->parse(text.data(), text.data() + text.size(), out, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

std::string bytesFromHex(const std::string& hex) {
  std::string out;
  // An odd length or a pair that cannot be read as hex gives an empty result, not a partial one.
  // "0a1f" gives the two bytes 0x0a and 0x1f.
  if (hex.size() % 2 != 0) return out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    if (sscanf(hex.c_str() + i, "%2x", &v) != 1) return std::string();
    out.push_back(static_cast<char>(v));
  }
  return out;
}

// Commands whose bodies carry passwords, tokens or keys: never dumped.
bool isSecretCommand(uint8_t cmd) {
  static const uint8_t secret[] = {5, 16, 17, 18, 20, 25, 30, 88, 90, 91, 124, 125, 176, 177};
  return std::find(std::begin(secret), std::end(secret), cmd) != std::end(secret);
}

// Accepting, receiving and sending are repeated until the socket has no more to give or take. On a
// blocking socket the last of those calls would hang the I/O thread.
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

}  // namespace

GatewayPeer::GatewayPeer(PeerOptions options)
    : options_(std::move(options)), addrIds_(options_.stateDir + "/addr_ids") {
  // A key that could not be had shows up later: start() returns false without one.
  rsa_ = PeerRsaKey::loadOrCreate(options_.stateDir + "/server_key.pem");
  // These are defaults that setHandler can replace. 91 gets a copy of the handler of 90, so
  // replacing one leaves the other in place.
  handlers_[90] = [](GatewayPeer& peer, const PeerFrame& f) { peer.handleDataLogin(f); };
  handlers_[91] = handlers_[90];
  handlers_[67] = [](GatewayPeer& peer, const PeerFrame& f) { peer.handleUpload(f); };
}

GatewayPeer::~GatewayPeer() { stop(); }

int GatewayPeer::openListener(uint16_t port, uint16_t* bound) {
  bool v6 = options_.bindAddress.find(':') != std::string::npos;
  // Close-on-exec: the range store and the tools the gateway starts must not
  // keep its ports open after it ends.
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  // Lets a restarted gateway bind its port again while connections of the previous run are still
  // in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage addr{};
  socklen_t len;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    inet_pton(AF_INET6, options_.bindAddress.c_str(), &a->sin6_addr);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    inet_pton(AF_INET, options_.bindAddress.c_str(), &a->sin_addr);
    len = sizeof *a;
  }
  // getsockname reads the address back because a requested port of 0 lets the kernel choose; the
  // caller learns the real port through bound.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  *bound = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                    : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  setNonBlocking(fd);
  return fd;
}

bool GatewayPeer::start() {
  if (!rsa_ || running_) return false;
  listener_ = openListener(options_.port, &port_);
  accountListener_ = openListener(options_.accountPort, &accountPort_);
  wakeFd_ = eventfd(0, EFD_NONBLOCK);
  if (listener_ < 0 || accountListener_ < 0 || wakeFd_ < 0) {
    // stop() also cleans up a start that got halfway: it closes whichever descriptors were opened,
    // and there is no thread to join yet.
    stop();
    return false;
  }
  // Set before the thread exists, because run() returns as soon as it reads false.
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

// The thread is told, woken and joined before a descriptor is closed, so it cannot be polling one
// that is gone. A second call, such as the destructor's, finds nothing left to do. Handlers run on
// that very thread and must not call this, since a thread cannot join itself.
void GatewayPeer::stop() {
  running_ = false;
  wake();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> guard(mutex_);
  for (auto& entry : conns_) close(entry.second->fd);
  conns_.clear();
  for (int* fd : {&listener_, &accountListener_, &wakeFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void GatewayPeer::wake() {
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  // Several wakes before the next read add up in the eventfd's counter and end one poll. A write
  // that fails because the counter is full leaves it readable, so the result does not matter.
  ssize_t n = write(wakeFd_, &one, sizeof one);
  (void)n;
}

void GatewayPeer::run() {
  while (running_) {
    // The first three places are fixed, which puts the client ids[i] at fds[i + 3]. Ids are kept
    // instead of pointers and looked up again after the poll, during which the lock is free.
    std::vector<pollfd> fds = {{wakeFd_, POLLIN, 0}, {listener_, POLLIN, 0}, {accountListener_, POLLIN, 0}};
    std::vector<int> ids;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      const Clock::time_point now = Clock::now();
      for (auto& [id, conn] : conns_) {
        // A stalled connection is not polled for input, so its bytes stay in the kernel's buffer
        // until the sender has to wait.
        short events = now >= conn->readsFrom ? POLLIN : 0;
        // Asked for only while bytes are left over; an idle socket is writable nearly all the time
        // and would end each poll at once.
        if (!conn->wbuf.empty()) events |= POLLOUT;
        fds.push_back({conn->fd, events, 0});
        ids.push_back(id);
      }
    }
    // Short timeout: heartbeats and delayed replies are checked every pass.
    poll(fds.data(), fds.size(), 10);
    if (fds[0].revents & POLLIN) {
      uint64_t n;
      // Reading sets the counter back to zero; left alone, it would make the next poll return
      // immediately.
      ssize_t r = read(wakeFd_, &n, sizeof n);
      (void)r;
    }
    if (fds[1].revents & POLLIN) acceptOn(listener_, false);
    if (fds[2].revents & POLLIN) acceptOn(accountListener_, true);

    std::vector<PeerFrame> frames;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      for (size_t i = 0; i < ids.size(); ++i) {
        auto it = conns_.find(ids[i]);
        if (it == conns_.end()) continue;
        if (Clock::now() < it->second->readsFrom) continue;
        if (fds[i + 3].revents & (POLLIN | POLLHUP | POLLERR)) readFrom(*it->second, &frames);
      }
    }
    // Handlers run without the lock because they call reply() and others that take it. A handled
    // login can free held bytes that contain further frames, even another login, so this goes on
    // until a pass yields none.
    while (!frames.empty()) {
      for (const PeerFrame& frame : frames) handle(frame);
      frames.clear();
      std::lock_guard<std::mutex> guard(mutex_);
      resumePaused(&frames);
    }

    std::lock_guard<std::mutex> guard(mutex_);
    Clock::time_point now = Clock::now();
    // Ids are collected first because closeConn erases from the map this loop is walking.
    std::vector<int> toClose;
    for (auto& [id, conn] : conns_) {
      if (conn->dropRequested) {
        toClose.push_back(id);
        continue;
      }
      flush(*conn, now);
      if (conn->fd < 0) toClose.push_back(id);
    }
    for (int id : toClose) closeConn(id);
  }
}

void GatewayPeer::acceptOn(int listener, bool accountServer) {
  // Takes the whole backlog in one go; accept4 fails once it is empty, which ends the loop.
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    setNonBlocking(fd);
    int on = 1;
    // Turns off Nagle's algorithm, so small frames and single heartbeat bytes are not held back to
    // be joined with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (options_.firstUploadStallMs > 0) {
      // Loopback's buffers would take a file of megabytes whole: a small
      // one makes the sender wait for the stalled reader.
      int bytes = 64 * 1024;
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    auto conn = std::make_unique<Conn>();
    conn->fd = fd;
    conn->info.id = nextConnId_++;
    conn->info.accountServer = accountServer;
    conn->lastHeartbeat = Clock::now();
    ++stats_.accepted;
    conns_[conn->info.id] = std::move(conn);
    changed_.notify_all();
  }
}

// Under mutex_. Frames are collected; their handlers run after the lock is released.
void GatewayPeer::readFrom(Conn& conn, std::vector<PeerFrame>* frames) {
  char buf[65536];
  for (;;) {
    ssize_t n = recv(conn.fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      // The connection is only marked here. Frames already read from it are still handled in this
      // pass, and run() closes it at the end.
      conn.dropRequested = true;
      return;
    }
    if (n < 0) return;
    std::string bytes(buf, static_cast<size_t>(n));
    // Bytes behind an unhandled login join the held ones, which keeps the stream in order until
    // the new key is known.
    if (conn.paused) {
      conn.codec.hold(bytes);
      continue;
    }
    feedConn(conn, bytes, frames);
  }
}

// Under mutex_. A login or relogin binds the key the frames behind it are
// opened with, as a server that takes one frame at a time would: the rest
// waits until its handler has run (resumePaused).
void GatewayPeer::feedConn(Conn& conn, const std::string& bytes, std::vector<PeerFrame>* frames) {
  auto bindsSession = [](const PeerFrame& f) {
    return f.type == 0 && (f.cmd == 16 || f.cmd == 17 || f.cmd == 18 || f.cmd == 90 || f.cmd == 91);
  };
  conn.paused = conn.codec.feed(
      bytes, conn.sessionKey, rsa_.get(),
      [&](PeerFrame&& frame) {
        frame.connId = conn.info.id;
        // The sender a client states becomes the address sendToAddr finds it by. A data channel is
        // left out, as it takes the address of its session in handleDataLogin.
        if (frame.sender != 0 && !conn.info.dataChannel) conn.info.addrId = frame.sender;
        ++stats_.framesIn;
        // Recorded before the move below, which empties the frame.
        record(frame);
        frames->push_back(std::move(frame));
      },
      [&](Rejection why) {
        ++stats_.rejected;
        ++stats_.rejectedBy[rejectionName(why)];
        if (options_.dumpTraffic) fprintf(stderr, "[gateway] conn %d: refused: %s\n", conn.info.id, rejectionName(why));
        changed_.notify_all();
      },
      bindsSession);
  conn.info.heartbeatsIn = conn.codec.heartbeats();
  changed_.notify_all();
}

// Under mutex_: goes on with the bytes held behind a handled login.
void GatewayPeer::resumePaused(std::vector<PeerFrame>* frames) {
  for (auto& [id, conn] : conns_) {
    // Feeding no new bytes makes the codec go on with those it holds, now under the key the
    // handler has bound.
    if (conn->paused) feedConn(*conn, "", frames);
  }
}

void GatewayPeer::record(const PeerFrame& frame) {
  if (options_.dumpTraffic) dump(frame, "in ");
  // Bytes 2 and 3 of an upload hold the block index. A payload starting 00 07 00 00 is a header
  // and passes; one starting 00 07 00 01 is a block and is kept only with keepUploadBlocks.
  const bool block = frame.cmd == 67 && frame.payload.size() >= 4 && (frame.payload[2] != 0 || frame.payload[3] != 0);
  const bool kept = (options_.keepRelayedMedia || frame.cmd != 84) && (options_.keepUploadBlocks || !block);
  // The cap bounds memory. Frames beyond it still reach their handlers, but received() and
  // waitForFrame do not show them.
  if (kept && received_.size() < 200000) received_.push_back(frame);
  changed_.notify_all();
}

// A frame addressed to another client's id goes to that client as it came
// (a device command, a device's answer or signal, relayed media on the data
// channel); the server's own handlers see only what is addressed to it.
bool GatewayPeer::route(const PeerFrame& frame) {
  // A target of 0 or below means the server itself. For the rest the result is true even if no
  // client has that address, so the frame is counted as unroutable and does not fall through to a
  // server handler.
  if (frame.target <= 0) return false;
  bool media = frame.cmd == 84;
  // The frame keeps its protection: plain stays plain, an encrypted one is
  // encrypted again for the receiver.
  bool plain = frame.mode == 0xFD;
  bool sent = sendToAddr(frame.target, frame.cmd, frame.type, frame.payload, frame.sender, media, plain, frame.seq);
  // Taken only now because sendToAddr locks the same mutex, which is not recursive.
  std::lock_guard<std::mutex> guard(mutex_);
  ++(sent ? stats_.routed : stats_.unroutable);
  return true;
}

bool GatewayPeer::sendToAddr(int addrId, uint8_t cmd, uint8_t type, const std::string& payload, int32_t sender,
                             bool dataChannel, bool plain, uint32_t seq) {
  std::lock_guard<std::mutex> guard(mutex_);
  bool sent = false;
  for (auto& [id, conn] : conns_) {
    if (conn->info.addrId != addrId || conn->info.dataChannel != dataChannel) continue;
    if (dataChannel && !conn->info.dataLoggedIn) continue;
    // Every matching connection gets its own encoding, since each may hold a different session
    // key.
    queueFrame(*conn, cmd, type, payload, sender, addrId, seq, plain);
    sent = true;
  }
  if (sent) wake();
  return sent;
}

void GatewayPeer::handle(const PeerFrame& frame) {
  if (frame.cmd == 84) {
    // Media travels only on a data channel whose login (90/91) completed;
    // the service ignores what a channel sends before it.
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = conns_.find(frame.connId);
    if (it == conns_.end() || !it->second->info.dataLoggedIn) {
      ++stats_.mediaBeforeLogin;
      if (options_.dumpTraffic) fprintf(stderr, "[gateway] conn %d: media before its login dropped\n", frame.connId);
      changed_.notify_all();
      return;
    }
  }
  // The handlers are copied out under the lock and called without it, so they can reply or set
  // handlers themselves. A device handler takes precedence over routing, and all parts added for
  // an address see the frame, in the order they were added.
  std::vector<Handler> device;
  if (frame.target > 0) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = deviceHandlers_.find(frame.target);
    if (it != deviceHandlers_.end()) device = it->second;
  }
  if (!device.empty()) {
    for (const Handler& part : device) part(*this, frame);
    return;
  }
  if (route(frame)) return;
  Handler handler;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = handlers_.find(frame.cmd);
    if (it != handlers_.end()) handler = it->second;
  }
  if (handler) handler(*this, frame);
}

void GatewayPeer::setDeviceHandler(int addrId, Handler handler) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Replaces all parts set or added before for this address, where addDeviceHandler appends one.
  deviceHandlers_[addrId] = {std::move(handler)};
}

void GatewayPeer::addDeviceHandler(int addrId, Handler handler) {
  std::lock_guard<std::mutex> guard(mutex_);
  deviceHandlers_[addrId].push_back(std::move(handler));
}

// Under mutex_.
void GatewayPeer::flush(Conn& conn, Clock::time_point now) {
  // Holding stops heartbeats too, as well as bytes already moved to wbuf by an earlier pass.
  if (held_) return;
  if (!silent_ && now - conn.lastHeartbeat >= std::chrono::milliseconds(options_.heartbeatMs)) {
    conn.wbuf.push_back(static_cast<char>(0xFE));  // only ever between whole frames
    conn.lastHeartbeat = now;
  }
  // Only the front's due time counts, which keeps the order of queueing. A frame queued with a
  // delay of 500 ms also holds back one queued right after it with none.
  while (!conn.outbox.empty() && conn.outbox.front().due <= now) {
    conn.wbuf += conn.outbox.front().bytes;
    conn.outbox.pop_front();
  }
  while (!conn.wbuf.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would by
    // default end the process.
    ssize_t n = send(conn.fd, conn.wbuf.data(), conn.wbuf.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n < 0) {
      conn.dropRequested = true;
      return;
    }
    // send may take just a part. The rest stays in wbuf, and run() then polls the socket for room.
    conn.wbuf.erase(0, static_cast<size_t>(n));
  }
}

// Under mutex_.
void GatewayPeer::closeConn(int id) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  Conn& conn = *it->second;
  if (conn.resetRequested) {
    // Lingering switched on with a time of zero makes close() reset the connection and discard
    // unsent data, where it would otherwise end it in an orderly way.
    linger hard{1, 0};
    setsockopt(conn.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  close(conn.fd);
  conns_.erase(it);
  changed_.notify_all();
}

void GatewayPeer::setHandler(uint8_t cmd, Handler handler) {
  std::lock_guard<std::mutex> guard(mutex_);
  handlers_[cmd] = std::move(handler);
}

GatewayPeer::Handler GatewayPeer::handler(uint8_t cmd) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = handlers_.find(cmd);
  // The caller gets a copy, so it can wrap the present handler and install the wrapper with
  // setHandler.
  return it != handlers_.end() ? it->second : Handler();
}

// Under mutex_.
void GatewayPeer::queueFrame(Conn& conn, uint8_t cmd, uint8_t type, const std::string& payload,
                             int32_t sender, int32_t target, uint32_t seq, bool plain) {
  // The key is chosen and the frame encoded now, not at sending. An answer queued before
  // bindSession() keeps the earlier protection even when a delay makes it leave afterwards, so the
  // order of those two calls in a login handler matters.
  std::string key = options_.plainReplies || plain ? std::string() : conn.sessionKey;
  Outgoing out{Clock::now() + std::chrono::milliseconds(replyDelayMs_),
               PeerCodec::encode(seq, sender, target, cmd, type, payload, key)};
  if (options_.dumpTraffic) {
    PeerFrame shown{conn.info.id, static_cast<uint8_t>(key.empty() ? 0xFD : 0xFE), seq, sender, target, cmd, type, payload};
    dump(shown, "out");
  }
  conn.outbox.push_back(std::move(out));
}

void GatewayPeer::reply(const PeerFrame& request, const std::string& payload) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = conns_.find(request.connId);
  if (it == conns_.end()) return;
  // Type 1, the request's sequence number and its sender as target let the client pair the answer
  // with its request. If the connection has gone, the answer is dropped without notice.
  queueFrame(*it->second, request.cmd, 1, payload, -1, request.sender, request.seq);
  wake();
}

void GatewayPeer::pushFrame(int connId, uint8_t cmd, uint8_t type, const std::string& payload,
                            int32_t sender, uint32_t seq) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = conns_.find(connId);
  if (it == conns_.end()) return;
  queueFrame(*it->second, cmd, type, payload, sender, it->second->info.addrId, seq);
  wake();
}

void GatewayPeer::pushRaw(int connId, const std::string& bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = conns_.find(connId);
  if (it == conns_.end()) return;
  // The bytes go out unencoded and without the reply delay, but still behind whatever the outbox
  // already holds.
  it->second->outbox.push_back({Clock::now(), bytes});
  wake();
}

void GatewayPeer::dropConnection(int connId, bool reset) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = conns_.find(connId);
  if (it == conns_.end()) return;
  // Only marks the connection, so its descriptor is closed by the thread that polls it. run()
  // skips flush() for a marked connection, so frames still queued are not sent.
  it->second->dropRequested = true;
  it->second->resetRequested = reset;
  wake();
}

void GatewayPeer::setSilent(bool silent) {
  std::lock_guard<std::mutex> guard(mutex_);
  silent_ = silent;
  Clock::time_point now = Clock::now();
  // The clock restarts on either change, so after a silence the first heartbeat comes a full
  // heartbeatMs later and not at once.
  for (auto& entry : conns_) entry.second->lastHeartbeat = now;
}

void GatewayPeer::holdReplies(bool held) {
  std::lock_guard<std::mutex> guard(mutex_);
  held_ = held;
  wake();
}

void GatewayPeer::setReplyDelayMs(int ms) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Applies to frames queued from now on; those in an outbox keep their due time.
  replyDelayMs_ = ms;
}

std::string GatewayPeer::bindSession(int connId, int userId, const std::string& tokenHex) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = conns_.find(connId);
  if (it == conns_.end()) return std::string();
  Conn& conn = *it->second;
  // From here on, incoming frames are opened and new answers encoded with this key. The token is
  // also kept as text, because a data channel's login is compared with it.
  conn.sessionKey = bytesFromHex(tokenHex);
  conn.token = tokenHex;
  conn.info.userId = userId;
  // Each binding gets a new socket id, so a data channel login that names the earlier one no
  // longer finds this session.
  conn.info.socketId = "sock-" + std::to_string(nextSocketId_++);
  changed_.notify_all();
  return conn.info.socketId;
}

void GatewayPeer::setSessionKey(int connId, const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = conns_.find(connId);
  if (it != conns_.end()) it->second->sessionKey = key;
}

int GatewayPeer::assignAddrId() {
  std::lock_guard<std::mutex> guard(mutex_);
  return addrIds_.assign();
}

bool GatewayPeer::isKnownAddrId(int id) {
  std::lock_guard<std::mutex> guard(mutex_);
  return addrIds_.isKnown(id);
}

void GatewayPeer::handleDataLogin(const PeerFrame& frame) {
  Json::Value body;
  bool parsed = parseJson(frame.payload, &body) && body.isObject();
  std::lock_guard<std::mutex> guard(mutex_);
  auto self = conns_.find(frame.connId);
  if (self == conns_.end()) return;
  Conn& conn = *self->second;
  // Set even when the login is then refused, which takes the connection out of the session traffic
  // in sendToAddr. Whether media may flow is told by dataLoggedIn.
  conn.info.dataChannel = true;
  const Conn* session = nullptr;
  if (parsed && body["socketId"].isString() && body["token"].isString() && body["userId"].isInt()) {
    for (auto& [id, other] : conns_) {
      // Candidates are connections that bindSession has given a socket id; the id, user and token
      // must then all match.
      if (other->info.dataChannel || other->info.socketId.empty()) continue;
      if (other->info.socketId == body["socketId"].asString() &&
          other->info.userId == body["userId"].asInt() && other->token == body["token"].asString()) {
        session = other.get();
      }
    }
  }
  Json::Value answer;
  answer["status"] = session ? 1 : 0;
  if (session) {
    // Copied before the answer is queued, so an accepted login is answered under the session's key
    // and a refused one under whatever key the connection had.
    conn.sessionKey = session->sessionKey;
    conn.info.userId = session->info.userId;
    conn.info.addrId = session->info.addrId;
    conn.info.dataLoggedIn = true;
  } else {
    answer["message"] = "data channel login refused";
  }
  changed_.notify_all();
  queueFrame(conn, frame.cmd, 1, compact(answer), -1, frame.sender, frame.seq);
  wake();
}

// Upload header (block 0): u16 id, u16 0, JSON; answered {"sequence":0,"fileId","status":1}.
// Blocks need no answer: they stay in the received list for the tests.
void GatewayPeer::handleUpload(const PeerFrame& frame) {
  if (frame.payload.size() < 4) return;
  // The high byte comes first: 01 02 gives 258. The casts matter where char is signed, as 0x80
  // would otherwise turn negative.
  int id = (static_cast<uint8_t>(frame.payload[0]) << 8) | static_cast<uint8_t>(frame.payload[1]);
  int index = (static_cast<uint8_t>(frame.payload[2]) << 8) | static_cast<uint8_t>(frame.payload[3]);
  if (index != 0) return;
  Json::Value answer;
  answer["sequence"] = 0;
  answer["fileId"] = id;
  answer["status"] = 1;
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = conns_.find(frame.connId);
  if (it == conns_.end()) return;
  queueFrame(*it->second, 67, 1, compact(answer), -1, frame.sender, 0);
  // Stalls one upload in the peer's lifetime. Only reading pauses, so the answer queued above
  // still goes out meanwhile.
  if (options_.firstUploadStallMs > 0 && !uploadStalled_) {
    uploadStalled_ = true;
    it->second->readsFrom = Clock::now() + std::chrono::milliseconds(options_.firstUploadStallMs);
  }
  wake();
}

void GatewayPeer::dump(const PeerFrame& frame, const char* direction) const {
  std::string shown;
  if (isSecretCommand(frame.cmd)) {
    shown = "<" + std::to_string(frame.payload.size()) + " bytes hidden>";
  } else {
    // Where char is signed, bytes from 0x80 up are negative and count as binary, which includes
    // UTF-8 text beyond ASCII.
    bool printable = std::all_of(frame.payload.begin(), frame.payload.end(),
                                 [](char c) { return c >= 0x20 || c == '\n'; });
    shown = printable ? frame.payload.substr(0, 200) : "<" + std::to_string(frame.payload.size()) + " binary bytes>";
  }
  fprintf(stderr, "[gateway] %s conn %d mode %02x seq %u %d->%d cmd %u type %u %s\n", direction, frame.connId,
          frame.mode, frame.seq, frame.sender, frame.target, frame.cmd, frame.type, shown.c_str());
}

std::vector<ConnInfo> GatewayPeer::connections() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<ConnInfo> out;
  for (auto& entry : conns_) out.push_back(entry.second->info);
  return out;
}

size_t GatewayPeer::receivedCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return received_.size();
}

std::vector<PeerFrame> GatewayPeer::received() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return received_;
}

bool GatewayPeer::waitForFrame(const std::function<bool(const PeerFrame&)>& match, int timeoutMs,
                               PeerFrame* out, size_t from) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Kept across wake-ups so that each frame is tested once. The search starts with frames already
  // recorded, so a receivedCount() taken before an action and passed as from leaves out older
  // ones. match runs under mutex_ and must not call the peer's own methods.
  size_t scanned = from;
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (; scanned < received_.size(); ++scanned) {
      if (match(received_[scanned])) {
        if (out) *out = received_[scanned];
        return true;
      }
    }
    return false;
  });
}

bool GatewayPeer::waitForConnections(const std::function<bool(const std::vector<ConnInfo>&)>& match,
                                     int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // Built anew at each wake-up because a connection's details change in place, unlike the frame
    // list, which grows at its end. match is again called with the lock held.
    std::vector<ConnInfo> infos;
    for (auto& entry : conns_) infos.push_back(entry.second->info);
    return match(infos);
  });
}

PeerStats GatewayPeer::stats() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return stats_;
}

}  // namespace gatewaypeer
