/*
 * Listens on a TCP port and answers each connection on a pool worker with the live stream, a
 * sequence of encrypted JPEG pictures or an error page. The gate, run by the accept thread, passes
 * connections to the pool, whose workers enter at handleConnection. Workers run side by side, so
 * the open sockets, the stream places and the failure times are shared under one mutex. An address
 * holds one stream place at a time: a newer request takes a higher serial, which makes the older
 * session end. stop must end the accept thread before the pool, and the pool before the listener
 * closes.
 */
#include "devicehost/serve/LocalServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "cocos2d.h"
#include "core/base/AccountMode.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/MD5.h"
#include "core/session/AccountData.h"
#include "devicehost/net/SendProgress.h"
#include "devicehost/serve/HttpWorkerPool.h"
#include "devicehost/serve/LocalConnection.h"
#include "devicehost/serve/LocalRequest.h"
#include "devicehost/serve/LocalStreamSink.h"
#include "devicehost/serve/ReaderPace.h"
#include "devicehost/serve/RequestGate.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/stream/MediaChunkChain.h"
#include "devicehost/stream/SegmentOpener.h"

namespace {

// Splits the time as timeval needs it: 1500 ms becomes 1 s and 500000 us. A value of 0 would mean
// no time-out at all.
void setTimeout(int socket, int option, int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv);
}

bool sameInConstantTime(const std::string& a, const std::string& b) {
  // The length is no secret (an MD5 hex has 32 digits); the contents are.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over the full length instead of returning at the first one, so the
  // time taken does not tell how many leading characters were right.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

LocalServer::LocalServer(CameraServer* buffers, int port, SteadyClock::Source clock)
    : buffers_(buffers), port_(port), clock_(std::move(clock)) {}

int LocalServer::streamSessionCount() {
  std::lock_guard<std::mutex> guard(mutex_);
  return streamSessions_;
}

LocalServer::~LocalServer() { stop(); }

bool LocalServer::start() {
  // A second start while running changes nothing. The failure paths below close the listener and
  // leave the members untouched, so start can be tried again.
  if (running_) return true;
  // Non-blocking: the accept thread takes connections in bursts until the
  // backlog is empty.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    cocos2d::log("socket error");
    return false;
  }
  // Lets a restart bind the port while connections of the previous run are still in TIME_WAIT.
  int on = 1;
  if (setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    cocos2d::log("setsockopt: %s", strerror(errno));
    ::close(listener);
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    cocos2d::log("bind error");
    ::close(listener);
    return false;
  }
  if (listen(listener, kBacklog) != 0) {
    cocos2d::log("listen error");
    ::close(listener);
    return false;
  }
  socklen_t length = sizeof address;
  // With port 0 the system picks a free port; reading the address back gives the real one.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  boundPort_ = ntohs(address.sin_port);
  listener_ = listener;
  stop_.reset();
  // The pool is built before the gate, whose callback queues into it, and both before the thread
  // that runs the gate.
  pool_ = std::make_unique<HttpWorkerPool>(kWorkers, kMaxQueued,
                                           [this](const LocalConnection& c) { handleConnection(c); });
  // The callback passes on enqueue's false, which tells the gate that the socket was not taken.
  gate_ = std::make_unique<RequestGate>(listener_, kRequestBytes,
                                        [this](const LocalConnection& c) { return pool_->enqueue(c); });
  running_ = true;
  acceptThread_ = std::thread([this] { gate_->run(stop_); });
  return true;
}

void LocalServer::stop() {
  // The exchange lets just one caller do the teardown; the destructor's call after an explicit
  // stop returns here.
  if (!running_.exchange(false)) return;
  stop_.request();
  {
    // A stream request waiting for its address's older session to end
    // looks at the stop at once.
    std::lock_guard<std::mutex> guard(mutex_);
  }
  // Taking the mutex once after the stop request closes a gap: a waiter in claimStream has either
  // seen the request or is already asleep and gets this wake-up.
  streamEnded_.notify_all();
  // Once this thread is joined nothing uses the gate or queues into the pool, so both can go.
  if (acceptThread_.joinable()) acceptThread_.join();
  gate_.reset();
  {
    // Workers blocked on a client (a send to one that never reads) return
    // at once.
    std::lock_guard<std::mutex> guard(mutex_);
    // Only shut down, not closed: each worker still closes its own socket, so no descriptor number
    // is freed while a worker uses it.
    for (int socket : open_) ::shutdown(socket, SHUT_RDWR);
  }
  // Joins the workers, which still use this object's state and the buffers, before the pool is
  // destroyed.
  if (pool_) pool_->shutdown();
  pool_.reset();
  ::close(listener_);
  listener_ = -1;
  boundPort_ = 0;
}

// stop requests the stop before it walks the open sockets under this mutex. A socket added before
// that walk is cut by it; one added later finds the stop requested here and is cut at once.
void LocalServer::track(int socket, bool open) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (open) {
    open_.insert(socket);
  } else {
    open_.erase(socket);
  }
  // A connection accepted just as stop() cut the others is cut as well.
  if (open && stop_.requested()) ::shutdown(socket, SHUT_RDWR);
}

// Returns how much went out; fewer bytes than given means the client is gone, the send time-out
// passed or stop cut the socket. Callers compare the result with the size.
size_t LocalServer::sendAll(int socket, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // would end the process.
    ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A signal that interrupts the call is no failure; the same rest is sent again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  return sent;
}

void LocalServer::handleConnection(const LocalConnection& connection) {
  const int socket = connection.socket;
  track(socket, true);
  // Bounds how long a client that stops reading can hold a worker in one send.
  setTimeout(socket, SO_SNDTIMEO, kSendTimeoutMs);
  LocalRequest request = LocalRequest::parse(connection.request);
  if (request.kind == LocalRequest::Kind::kStream) serveStream(socket, connection.peer);
  if (request.kind == LocalRequest::Kind::kHttp) serveHttp(socket, request, connection.peer);
  // A short linger instead of a fixed sleep: what was written still reaches
  // the client, and the worker is free at once.
  ::shutdown(socket, SHUT_WR);
  // Forgotten before the close: afterwards the system may give the same number to a new
  // connection, which this erase would drop from the set or stop would cut by mistake.
  track(socket, false);
  ::close(socket);
}

void LocalServer::serveStream(int socket, const std::string& peer) {
  ReaderPace::Mark mark;
  // When no first reading can be had, paced stays false and the loop leaves out the pace check.
  const bool paced = ReaderPace::read(socket, &mark);
  std::shared_ptr<ReaderPace> pace;
  const uint64_t serial = claimStream(peer, mark, &pace);
  // A refused request holds no place, so there is nothing to release. After a claim every way out
  // has to reach releaseStream at the end, which is why the code below breaks out and does not
  // return.
  if (serial == 0) return;
  // Ends at a stop, or when a newer request from the same address took over.
  auto live = [this, &peer, serial] { return !stop_.requested() && ownsStream(peer, serial); };
  int slot = -1;
  int client = buffers_->addClient(&slot);
  if (client > 0) {
    std::vector<uint8_t> header(kHeaderCapacity);
    int headerLength = buffers_->waitForStreamHeader(slot, header.data(), header.size(),
                                                     kHeaderTries * kHeaderRetryMs, live);
    cocos2d::log("extraLength%u", static_cast<unsigned>(headerLength > 0 ? headerLength : 0));
    LocalStreamSink sink([this, socket](const std::string& bytes) { return sendAll(socket, bytes); });
    if (headerLength > 0 &&
        sink.sendStreamHeader(std::string(reinterpret_cast<char*>(header.data()), headerLength))) {
      MediaChunkChain chain(&sink, [] { return AccountData::getInstance()->getDeviceKey(); }, false);
      SegmentOpener opener(SegmentOpener::Rule::kEveryKey);
      std::vector<uint8_t> packet(kPacketBuffer);
      SendProgress progress(socket);
      // Looked at on each pass, so a takeover by the same address ends this session after at most
      // one idle wait plus the send in progress.
      while (live()) {
        MediaPacketHeader h;
        // Woken by the next push; the loop's flag is looked at every kIdleReadMs.
        int got = buffers_->getDataWaiting(slot, client, &h, packet.data(), packet.size(), kIdleReadMs);
        // A stop that came during the wait: nothing more goes out after it.
        if (got < 0 || stop_.requested()) break;
        // Its place is one of three the whole LAN shares, and the request
        // carries nothing to tell a viewer from a stranger.
        const int64_t stalled = progress.stalledMs(nowMs());
        // This check and the next stand before the skip of empty reads, so they also run while the
        // camera delivers nothing.
        if (stalled >= kStalledReaderMs) {
          cocos2d::log("local stream to %s ended: nothing taken for %lld ms", peer.c_str(),
                       static_cast<long long>(stalled));
          break;
        }
        // A host that keeps its window shut, on this connection or across
        // its renewals, holds a place it does not use.
        if (paced && ReaderPace::read(socket, &mark) && pace->farBehind(nowMs(), mark)) {
          cocos2d::log("local stream to %s ended: its host %s", peer.c_str(), pace->lastFigures().c_str());
          break;
        }
        if (got == 0) continue;
        if (h.size == 0) continue;
        if (!chain.writeRecord(h, packet.data(), opener.opens(h.isKeyFrame(), h.time))) {
          // Gone, or nothing taken within the send time-out.
          cocos2d::log("local stream to %s ended: a send failed or took longer than %d ms", peer.c_str(), kSendTimeoutMs);
          break;
        }
      }
    }
    // The slot goes back before the place is released, so a successor waiting in claimStream
    // starts after this reader has gone.
    buffers_->removeClient(slot, client);
  }
  cocos2d::log("close connfd");
  releaseStream(peer, serial, pace);
}

// Waits for the address's older session to leave and then takes a place; returns the claim's
// serial, or 0 when refused. Say serial 4 is streaming and a new request gets 5: session 4 no
// longer owns the address, ends and releases, and 5 wakes to find the address free. If a request 6
// came meanwhile, 5 gives way to it.
uint64_t LocalServer::claimStream(const std::string& peer, const ReaderPace::Mark& mark,
                                  std::shared_ptr<ReaderPace>* pace) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t serial = ++nextStreamSerial_;
  // The older session of this address sees this at its next look and ends.
  streamOwner_[peer] = serial;
  // Reads the map directly because the mutex is already held here; ownsStream would lock it a
  // second time.
  auto owner = [this, &peer]() -> uint64_t {
    auto it = streamOwner_.find(peer);
    return it == streamOwner_.end() ? 0 : it->second;
  };
  // The wait gives the mutex up, which the older session needs to see the new owner and to release
  // its place. After kTakeOverMs the checks below decide with whatever is true then.
  streamEnded_.wait_for(lock, std::chrono::milliseconds(kTakeOverMs), [&] {
    return stop_.requested() || owner() != serial || streaming_.count(peer) == 0;
  });
  const bool mine = owner() == serial;
  if (!mine || stop_.requested() || streaming_.count(peer) != 0 || streamSessions_ >= kMaxStreamSessions) {
    // Only the current owner clears the entry; when a newer request has replaced it, the entry is
    // that request's claim.
    if (mine) {
      streamOwner_.erase(peer);
      cocos2d::log("stream request refused: %d sessions run", streamSessions_);
    }
    return 0;
  }
  *pace = paceOf(peer);
  if ((*pace)->judge(nowMs())) {
    // Its host still keeps its windows shut: the place stays free for another.
    streamOwner_.erase(peer);
    cocos2d::log("stream request from %s refused: its host %s", peer.c_str(), (*pace)->lastFigures().c_str());
    return 0;
  }
  // The count and the set change together under the lock held since the checks above, so two
  // requests cannot both take the last place. releaseStream undoes both.
  ++streamSessions_;
  streaming_.insert(peer);
  (*pace)->begin(nowMs(), mark);
  return serial;
}

// The caller must hold the mutex, as claimStream does, since the map is changed here without
// locking. The shared pointer keeps a session's record alive even after its entry is dropped.
std::shared_ptr<ReaderPace> LocalServer::paceOf(const std::string& peer) {
  const int64_t now = nowMs();
  // Once a window has passed since an address's last session ended its
  // record judges nothing more; only addresses seen within it are kept.
  for (auto it = paces_.begin(); it != paces_.end();) {
    it = it->second->idleFor(now, ReaderPace::kWindowMs) ? paces_.erase(it) : std::next(it);
  }
  std::shared_ptr<ReaderPace>& pace = paces_[peer];
  // The lookup has just created an empty pointer for an address that had no entry.
  if (!pace) pace = std::make_shared<ReaderPace>();
  return pace;
}

// Locks the mutex itself, so it must not be called with it held.
bool LocalServer::ownsStream(const std::string& peer, uint64_t serial) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = streamOwner_.find(peer);
  return it != streamOwner_.end() && it->second == serial;
}

void LocalServer::releaseStream(const std::string& peer, uint64_t serial, const std::shared_ptr<ReaderPace>& pace) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    pace->end(nowMs());
    --streamSessions_;
    streaming_.erase(peer);
    auto it = streamOwner_.find(peer);
    // After a takeover the entry carries the newer serial and must stay, or the waiting request
    // would find its claim gone and be refused.
    if (it != streamOwner_.end() && it->second == serial) streamOwner_.erase(it);
  }
  // Wakes all waiters, as they may belong to different addresses and each checks its own.
  streamEnded_.notify_all();
}

void LocalServer::serveHttp(int socket, const LocalRequest& request, const std::string& peer) {
  // Never the query: it holds the password's hash.
  cocos2d::log("local server: %s %s", request.method.c_str(), request.path.c_str());
  if (request.method == "GET" && request.path == "/video.mjpeg") {
    // Failures count per address: one host guessing locks only itself out.
    bool admitted = admitAttempt(peer);
    if (admitted && credentialsMatch(request.user, request.password,
                                     AccountData::getInstance()->getLocalCameraInfo())) {
      serveMjpeg(socket);
      return;
    }
    // An attempt refused for too many failures is not counted again, so repeated tries do not
    // lengthen the lockout. Until it runs out even the right password gets the 401 page.
    if (admitted) noteFailure(peer);
    sendAll(socket, errorPage(401, ""));
    return;
  }
  if (request.method == "GET") {
    sendAll(socket, errorPage(404, request.path));
    return;
  }
  // A POST is read and left unanswered.
  if (request.method == "POST") return;
  sendAll(socket, errorPage(501, request.method));
}

void LocalServer::serveMjpeg(int socket) {
  std::string head = mjpegStreamHeader();
  // A short send means the client is gone or stuck, so no picture is tried.
  if (sendAll(socket, head) != head.size()) return;
  while (!stop_.requested()) {
    if (!sendMjpegPart(socket)) {
      cocos2d::log("response_file /video.mjpeg failed");
      return;
    }
    // The pause between pictures is cut short by a stop, which ends the stream.
    if (!stop_.sleepFor(kPartIntervalMs)) return;
  }
}

// False ends the whole stream, whether the device is no longer in camera mode, has no picture, the
// encryption gave nothing or the client took only a part.
bool LocalServer::sendMjpegPart(int socket) {
  AccountData* session = AccountData::getInstance();
  if (session->getMode() != kModeCamera) return false;
  uint32_t width = 0, height = 0;
  std::string picture = session->getSnapshotData(width, height);
  if (picture.empty()) return false;
  unsigned char iv[16] = {};
  std::string cipher = EncodeAESWithIV(session->getDeviceKey(), picture, iv);
  if (cipher.empty()) return false;
  // Both sizes go into the header, as the encrypted body can be longer than the picture it holds.
  std::string part = mjpegPartHeader(static_cast<int>(width), static_cast<int>(height), picture.size(),
                                     cipher.size());
  part += cipher;
  return sendAll(socket, part) == part.size();
}

// Drops the address's failures older than the window, then admits it while fewer than kMaxFailures
// are left. The lockout thus ends by itself as the oldest entries expire.
bool LocalServer::admitAttempt(const std::string& peer) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = failures_.find(peer);
  if (it == failures_.end()) return true;
  int64_t now = nowMs();
  std::deque<int64_t>& times = it->second;
  while (!times.empty() && now - times.front() > kFailureWindowMs) times.pop_front();
  if (times.empty()) {
    failures_.erase(it);
    return true;
  }
  return static_cast<int>(times.size()) < kMaxFailures;
}

void LocalServer::noteFailure(const std::string& peer) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Appended at the back, so the times stay oldest first, which admitAttempt relies on when it
  // drops from the front.
  failures_[peer].push_back(nowMs());
}

bool LocalServer::credentialsMatch(const std::string& user, const std::string& passwordMd5,
                                   const CameraInfo& camera) {
  // Without a user name set nobody is let in; otherwise an empty name in the request would match.
  if (camera.username.empty()) return false;
  // Both comparisons run before they are combined, so a wrong name does not skip the password's
  // check and answer sooner.
  bool userOk = sameInConstantTime(user, camera.username);
  bool passwordOk = sameInConstantTime(passwordMd5, MD5::md5Hex(camera.password));
  return userOk && passwordOk;
}

// Applied to text from the client before it goes into a page. Each input character is looked at
// once, so the ampersand of an inserted entity is not escaped again: the 3 characters a<b become
// 6.
std::string LocalServer::htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string LocalServer::errorPage(int code, const std::string& detail) {
  std::string page = "<html><title>Tinyhttpd Error</title><body>\r\n";
  switch (code) {
    case 401:
      page += " 401\r\n<p>401 - Unauthorized :Access is denied due to invalid credentials."
              "<hr><h3>You do not have permission to view this directory or page using the "
              "credentials that you supplied.<h3></body>";
      break;
    case 404:
      page += " 404\r\n <p>GET: Can't find the " + htmlEscape(detail) + "<hr><h3>The Tiny Web Server<h3></body>";
      break;
    default:
      page += " " + std::to_string(code) + "\r\n <p>" + htmlEscape(detail) +
              ": Httpd does not implement this method<hr><h3>The Tiny Web Server<h3></body>";
      break;
  }
  // The length is taken once the page is complete, since the escaped detail varies in size.
  return "HTTP/1.1 " + std::to_string(code) + " OK\r\nConnection: Close\r\ncontent-length:" +
         std::to_string(page.size()) + "\r\n\r\n" + page;
}

const char* LocalServer::mjpegStreamHeader() {
  // The boundary named here must stay the same as the one that starts each part in
  // mjpegPartHeader, or a reader cannot split the stream.
  return "HTTP/1.1 200 OK\r\nConnection: close\r\nServer: LocalServer\r\n"
         "Cache-Control: no-store, no-cache, must-revalidate, pre-check=0, post-check=0, max-age=0\r\n"
         "Pragma: no-cache\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";
}

std::string LocalServer::mjpegPartHeader(int width, int height, size_t plainLength, size_t cipherLength) {
  char text[320];
  // The leading line break ends the previous part and is not in that part's Content-Length, which
  // counts the encrypted bytes alone. The fixed text and four numbers at their longest stay under
  // 200 characters, so the buffer holds them.
  snprintf(text, sizeof text,
           "\r\n--myboundary\r\nContent-Type: image/jpeg\r\nWidth: %d\r\nHeight: %d\r\n"
           "Content-Encode: true\r\nContent-DeLength: %zu\r\nContent-Length: %zu\r\n\r\n",
           width, height, plainLength, cipherLength);
  return text;
}
