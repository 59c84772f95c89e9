// Who holds the FTP server's places: newcomers admitted or refused, the
// room made when every place is taken, the standing of addresses among
// strangers, and the sweep that closes sessions past their time.
#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "cocos2d.h"
#include "devicehost/ftp/FtpServer.h"

bool FtpServer::lockedOutLocked(const std::string& peer, int64_t now) {
  auto it = failedLogins_.find(peer);
  if (it == failedLogins_.end()) return false;
  std::deque<int64_t>& times = it->second;
  while (!times.empty() && now - times.front() >= kFailureWindowMs) times.pop_front();
  if (times.empty()) {
    failedLogins_.erase(it);
    return false;
  }
  return static_cast<int>(times.size()) >= kMaxFailedLogins;
}

void FtpServer::onControlAccepted(int socket) {
  cocos2d::log("new control client : %d", socket);
  bool locked = false;
  uint64_t refused = 0;
  uint64_t admittedAfter = 0;
  std::vector<std::pair<int, uint64_t>> pushedOut;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session& session = sessions_[socket];
    session = Session();
    session.serial = ++nextSerial_;
    session.peer = SocketDelegate::peerAddress(socket);
    touchLocked(session);
    session.acceptedMs = session.lastActiveMs;
    locked = lockedOutLocked(session.peer, session.lastActiveMs);
    session.replies.push_back(locked ? kLockedOut : kBanner);
    session.backlog = 1;
    std::optional<std::vector<uint64_t>> admitted =
        guests_.admitAt(session.serial, session.peer, session.acceptedMs,
                        standingLocked(session.peer, session.acceptedMs));
    if (!admitted) {
      // Every stranger's place is taken by one still within its grace: the
      // flood's newcomer goes, not a camera that is logging in.
      sessions_.erase(socket);
      refused = ++refusedInRow_;
    } else {
      for (uint64_t serial : *admitted) pushedOut.emplace_back(socketOfLocked(serial), serial);
      admittedAfter = refusedInRow_;
      refusedInRow_ = 0;
    }
  }
  if (refused > 0) {
    // A flood refuses thousands a second: the first of a run is logged, and
    // then every thousandth.
    if (refused % 1000 == 1) {
      cocos2d::log("control client refused, strangers within their grace fill the room : %d (%llu in a row)", socket,
                   static_cast<unsigned long long>(refused));
    }
    sockets_.removeSocket(socket);
    return;
  }
  if (admittedAfter > 0) {
    cocos2d::log("control clients admitted again after %llu refused", static_cast<unsigned long long>(admittedAfter));
  }
  sockets_.setSendSupplier(socket, [this](int s, std::string& out) { supplyReply(s, out); });
  // A pass reads no more than one command line may hold: an endless line is
  // found out after 4 KiB, not after whatever the sender managed to send.
  sockets_.setReadLimit(socket, FtpLineSplitter::kMaxLine);
  sockets_.setReceiveCallback(
      socket, [this](int s, const uint8_t* bytes, size_t length) { onControlReceived(s, bytes, length); });
  sockets_.setCloseCallback(socket, [this](int s) { dropControl(s, false); });
  sockets_.setErrorCallback(socket, [this](int s) { dropControl(s, true); });
  if (locked) {
    cocos2d::log("control client turned away after failed logins : %d", socket);
    sockets_.closeAfterSend(socket);
  }
  for (const auto& [older, serial] : pushedOut) {
    cocos2d::log("control client not logged in, closed for a newer one : %d", older);
    if (older >= 0) dropControl(older, false, serial);
  }
}

bool FtpServer::makeRoom(int listener, SocketDelegate::Want want) {
  int spared = -1;
  {
    // A camera's data connection never pushes out its own session.
    std::lock_guard<std::mutex> lock(mutex_);
    auto link = dataToControl_.find(listener);
    if (link != dataToControl_.end()) spared = link->second;
  }
  return makeRoomFor(spared, want);
}

bool FtpServer::makeRoomFor(int spared, SocketDelegate::Want want) {
  int socket = -1;
  uint64_t serial = 0;
  bool guest = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::optional<uint64_t> first = guests_.firstToGo(clock_.nowMs())) {
      serial = *first;
      socket = socketOfLocked(serial);
      if (socket < 0) {
        guests_.remove(serial);
        return false;
      }
    } else if (want == SocketDelegate::Want::kSlot) {
      auto silent = longestSilentLocked(nullptr, spared, yieldMs_, clock_.nowMs());
      if (!silent) return false;
      std::tie(socket, serial) = *silent;
      guest = false;
    } else {
      // Short of descriptors, only a stranger's connection is worth less
      // than what the rest of the process needs; cameras keep theirs.
      return false;
    }
  }
  cocos2d::log(guest ? "control client not logged in, closed to make room : %d"
                     : "control client silent longest, closed to make room : %d",
               socket);
  dropControl(socket, false, serial);
  return true;
}

std::optional<std::pair<int, uint64_t>> FtpServer::longestSilentLocked(const std::string* peer, int spared,
                                                                       int64_t minSilentMs, int64_t now) const {
  const Session* best = nullptr;
  int bestSocket = -1;
  for (const auto& [socket, session] : sessions_) {
    if (session.guest || socket == spared || (peer != nullptr && session.peer != *peer)) continue;
    // Only the idle time ends a session with a transfer under way.
    if (transferUnderWayLocked(session)) continue;
    if (now - session.lastActiveMs < minSilentMs) continue;
    if (best == nullptr || session.activity < best->activity) {
      best = &session;
      bestSocket = socket;
    }
  }
  if (best == nullptr) return std::nullopt;
  return std::make_pair(bestSocket, best->serial);
}

int FtpServer::standingLocked(const std::string& peer, int64_t now) {
  auto it = standing_.find(peer);
  if (it == standing_.end()) return kNeverSeen;
  std::deque<int64_t>& uploads = it->second.uploads;
  while (!uploads.empty() && now - uploads.front() >= kUploadRankMs) uploads.pop_front();
  // A rank for each place its uploads earned, not for every place it asks:
  // an address that logged in and holds places without uploading has none.
  if (uploads.size() > guests_.countFrom(peer)) return kUploadedLately;
  // A login earns nothing above a stranger (the password travels in
  // clear), but a host that has it is no waster of places either, whatever
  // its connections did.
  return it->second.wasted && !it->second.loggedIn ? kWastedPlace : kNeverSeen;
}

FtpServer::Record* FtpServer::recordLocked(const std::string& peer) {
  auto it = standing_.find(peer);
  if (it != standing_.end()) return &it->second;
  if (standing_.size() >= kMaxStandings) {
    // Full of addresses (a flood from many): those that only wasted places
    // are forgotten first, which puts them back among those never seen;
    // cameras that logged in or upload are kept.
    for (auto old = standing_.begin(); old != standing_.end();) {
      const bool worthKeeping = !old->second.uploads.empty() || old->second.loggedIn;
      old = worthKeeping ? std::next(old) : standing_.erase(old);
    }
    if (standing_.size() >= kMaxStandings) return nullptr;
  }
  return &standing_[peer];
}

void FtpServer::wastedPlaceLocked(const std::string& peer) {
  if (Record* record = recordLocked(peer)) record->wasted = true;
}

void FtpServer::loggedInLocked(const std::string& peer) {
  if (Record* record = recordLocked(peer)) record->loggedIn = true;
}

void FtpServer::uploadKeptLocked(const std::string& peer, int64_t now) {
  Record* record = recordLocked(peer);
  if (record == nullptr) return;
  record->wasted = false;
  record->uploads.push_back(now);
  // A recorder's channels at once are the most places an address needs.
  while (record->uploads.size() > kMaxSessionsPerAddress) record->uploads.pop_front();
}

bool FtpServer::transferUnderWayLocked(const Session& session) {
  // From its PASV to its last byte: the camera may connect, STOR and write
  // in any order (see beginTransfer).
  return session.passiveListener >= 0 || session.dataSocket >= 0 || storeBegunLocked(session) || !session.early.empty();
}

void FtpServer::touchLocked(Session& session) {
  session.lastActiveMs = clock_.nowMs();
  session.activity = ++activityCount_;
}

int FtpServer::socketOfLocked(uint64_t serial) const {
  for (const auto& [socket, session] : sessions_) {
    if (session.serial == serial) return socket;
  }
  return -1;
}

void FtpServer::dropIdle() {
  std::vector<std::pair<int, uint64_t>> expired;
  {
    const int64_t now = clock_.nowMs();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [socket, session] : sessions_) {
      // Whatever a stranger sends, it has the login time and no more.
      bool late = session.guest && now - session.acceptedMs > loginMs_;
      // An upload keeps its session through its bytes; one whose camera
      // vanished (no FIN on either connection) goes like any silent one.
      bool idle = !session.guest && now - session.lastActiveMs > idleMs_;
      if (late || idle) expired.emplace_back(socket, session.serial);
    }
  }
  for (const auto& [socket, serial] : expired) {
    cocos2d::log("control client silent or not logged in in time, closed : %d", socket);
    dropControl(socket, false, serial);
  }
}

void FtpServer::dropControl(int socket, bool error, uint64_t serial) {
  int passive = -1;
  int data = -1;
  bool storing = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(socket);
    if (it == sessions_.end() || (serial != 0 && it->second.serial != serial)) return;
    passive = it->second.passiveListener;
    data = it->second.dataSocket;
    storing = storeBegunLocked(it->second);
    if (passive >= 0) dataToControl_.erase(passive);
    if (data >= 0) dataToControl_.erase(data);
    guests_.remove(it->second.serial);
    // A place held and given up without a login or an upload: its address
    // comes after those never seen, for the places its uploads did not earn.
    // One that logged in was a camera's session however it ended (a 452 of
    // ours, a login test, a QUIT).
    if (it->second.guest && !it->second.uploaded) wastedPlaceLocked(it->second.peer);
    sessions_.erase(it);
  }
  sockets_.removeSocket(socket);
  if (passive >= 0) sockets_.removeListener(passive);
  if (data >= 0) sockets_.removeSocket(data);
  cocos2d::log(error ? "control client err : %d" : "control client close : %d", socket);
  // A file cut off mid-way is no recording: the transfer ends as a failed one.
  if (storing && onDataError_) onDataError_(socket);
  const SocketCallback& callback = error ? onControlError_ : onControlClosed_;
  if (callback) callback(socket);
}
