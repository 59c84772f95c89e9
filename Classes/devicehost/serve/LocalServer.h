// This PC's camera on the LAN (camera mode): TCP port 18080 serves the
// encrypted live stream to our own viewers ("GET_VIDEO") and the encrypted
// detection pictures as "/video.mjpeg" to HTTP clients that give the
// camera's user name and the MD5 of its password.
//
// One accept thread, which holds each connection until its request has come
// (RequestGate), and a pool of seven workers that serve requests, started by
// start() and all joined by stop(), which also closes the listening socket
// and cuts the connections being served, so the port is free again when it
// returns. The failure windows (one per address), the set of open
// connections and the stream sessions are under one mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/base/SteadyClock.h"
#include "core/base/StopSignal.h"
#include "core/session/CameraInfo.h"
#include "devicehost/serve/ReaderPace.h"

class CameraServer;
class HttpWorkerPool;
class RequestGate;
struct LocalConnection;
struct LocalRequest;

class LocalServer {
 public:
  static constexpr int kPort = 18080;
  static constexpr int kWorkers = 7;
  static constexpr int kBacklog = 10;
  // Requests waiting for a worker; beyond them a request is dropped.
  static constexpr size_t kMaxQueued = 16;
  // Stream sessions take the reader slots 2..5; one is left for the P2P
  // output (a fifth reader would take a busy slot over).
  static constexpr int kMaxStreamSessions = 3;
  // One session per address, so that no single host can hold them all; a
  // newer request from the same address takes its session over (a viewer
  // that reconnects before its old connection is noticed gone), and goes on
  // with its record of how long its host kept its window shut (ReaderPace),
  // so that asking again never buys a host a fresh start. The older session sees it within
  // kIdleReadMs; past this the newer one gives up.
  static constexpr int kTakeOverMs = 2000;
  // A client that stops reading frees its worker after this.
  static constexpr int kSendTimeoutMs = 5000;
  // A stream viewer whose socket has taken nothing for this long while bytes
  // waited for it has stopped reading (its receive buffer full) or is gone:
  // a reading viewer's host acknowledges within a round trip, and a Wi-Fi
  // hand-over or a busy moment holds it up for a second or two, TCP's
  // back-off a few more. Judged at the viewer's end, since a small low-rate
  // picture fills no buffer of ours for minutes: a host that reads nothing
  // holds a place for the time its receive buffer takes to fill plus this
  // (a default 128 KiB buffer at 64 kbit/s: about 16 s + 10 s).
  static constexpr int kStalledReaderMs = 10000;
  static constexpr int kPartIntervalMs = 500;
  static constexpr int kHeaderTries = 50;
  static constexpr int kHeaderRetryMs = 100;
  static constexpr int kIdleReadMs = 50;
  static constexpr size_t kRequestBytes = 4095;
  static constexpr size_t kPacketBuffer = 1024 * 1024;
  // The local stream's length field is 16 bits.
  static constexpr size_t kHeaderCapacity = 65535;
  // After this many refused credentials within the window every further
  // attempt is refused until the window has passed.
  static constexpr int kMaxFailures = 5;
  static constexpr int64_t kFailureWindowMs = 60'000;

  // buffers: the live-stream buffers the stream sessions read; port 0 binds
  // an ephemeral port (tests); clock: for the failure windows and the
  // judgement of stalled viewers (tests drive it by hand).
  explicit LocalServer(CameraServer* buffers, int port = kPort, SteadyClock::Source clock = {});
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Binds, listens and starts the threads; false (nothing runs) when the
  // port cannot be bound.
  bool start();
  void stop();
  bool isRunning() const { return running_.load(); }
  int boundPort() const { return boundPort_.load(); }
  // "GET_VIDEO" sessions running now.
  int streamSessionCount();

  // The pages and texts of the HTTP side.
  static std::string errorPage(int code, const std::string& detail);
  static std::string htmlEscape(const std::string& text);
  static const char* mjpegStreamHeader();
  static std::string mjpegPartHeader(int width, int height, size_t plainLength, size_t cipherLength);
  // User name and MD5 hex of the password, exact and in constant time.
  static bool credentialsMatch(const std::string& user, const std::string& passwordMd5,
                               const CameraInfo& camera);

 private:
  void handleConnection(const LocalConnection& connection);
  void serveStream(int socket, const std::string& peer);
  // Takes the address's stream session (ending an older one of it) and a
  // free one of the three: the session's serial, or 0 when there is none or
  // a newer request from the address came meanwhile.
  // pace: the address's record of its hosts' shut windows, carried from its
  // earlier sessions and begun with the connection's mark; a request of an
  // address whose host keeps its windows shut is refused.
  uint64_t claimStream(const std::string& peer, const ReaderPace::Mark& mark, std::shared_ptr<ReaderPace>* pace);
  std::shared_ptr<ReaderPace> paceOf(const std::string& peer);  // under mutex_
  bool ownsStream(const std::string& peer, uint64_t serial);
  void releaseStream(const std::string& peer, uint64_t serial, const std::shared_ptr<ReaderPace>& pace);
  void serveHttp(int socket, const LocalRequest& request, const std::string& peer);
  void serveMjpeg(int socket);
  bool sendMjpegPart(int socket);
  // False when that address's failure window is full (the attempt is not
  // even checked).
  bool admitAttempt(const std::string& peer);
  void noteFailure(const std::string& peer);
  size_t sendAll(int socket, const std::string& bytes);
  void track(int socket, bool open);
  int64_t nowMs() const { return clock_.nowMs(); }

  CameraServer* buffers_;
  const int port_;
  const SteadyClock clock_;
  int listener_ = -1;
  std::atomic<int> boundPort_{0};
  std::atomic<bool> running_{false};
  StopSignal stop_;
  std::thread acceptThread_;
  std::unique_ptr<HttpWorkerPool> pool_;
  std::unique_ptr<RequestGate> gate_;  // the accept thread's

  std::mutex mutex_;
  std::set<int> open_;             // under mutex_
  std::map<std::string, std::deque<int64_t>> failures_;  // under mutex_: refused attempts by address
  int streamSessions_ = 0;                             // under mutex_
  uint64_t nextStreamSerial_ = 0;                      // under mutex_
  std::map<std::string, uint64_t> streamOwner_;        // under mutex_: newest stream request by address
  std::set<std::string> streaming_;                    // under mutex_: addresses with a session running
  // Under mutex_: by address, handed to the one session of it that runs.
  std::map<std::string, std::shared_ptr<ReaderPace>> paces_;
  std::condition_variable streamEnded_;                // with mutex_
};
