#include "devicehost/ftp/FtpServer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "cocos2d.h"
#include "core/base/SteadyClock.h"

namespace {

bool allowedBeforeLogin(int code) {
  return code == FtpCommandTable::kUser || code == FtpCommandTable::kPass || code == FtpCommandTable::kQuit ||
         code == FtpCommandTable::kSyst;
}

// A stranger that sends these has begun a login, as a camera does right
// after the banner.
bool beginsLogin(int code) { return code == FtpCommandTable::kUser || code == FtpCommandTable::kPass; }

}  // namespace

FtpServer::FtpServer(PasswordSource password) : password_(std::move(password)) { guests_.lendSpareRoom(true); }

FtpServer::~FtpServer() { stop(); }

int FtpServer::start(const std::string& address, int port) {
  if (running_) return 0;
  int listener = SocketDelegate::createSocket(address, static_cast<uint16_t>(port), 0, true);
  if (listener < 0) return -1;
  address_ = address;
  listener_ = listener;
  port_ = SocketDelegate::boundPort(listener);
  sockets_.setAcceptCallback(listener, [this](int, int socket) { onControlAccepted(socket); });
  sockets_.setErrorCallback(listener, [this](int socket) {
    cocos2d::log("control server err : %d", socket);
    sockets_.removeListener(socket);
  });
  sockets_.setRoomMaker([this](int listener, SocketDelegate::Want want) { return makeRoom(listener, want); });
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = false;
  }
  running_ = true;
  commandThread_ = std::thread([this] { commandLoop(); });
  sockets_.start();
  return 0;
}

void FtpServer::stop() {
  sockets_.stop();
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = true;
    queue_.clear();
  }
  queueCv_.notify_all();
  if (commandThread_.joinable()) commandThread_.join();
  running_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.clear();
  dataToControl_.clear();
  guests_ = WaitingLimits(kMaxGuests, kMaxGuestsPerAddress, kGuestGraceMs);
  guests_.lendSpareRoom(true);
}

std::string FtpServer::pasvReply(const std::string& address, int port) {
  std::string host = address;
  for (char& c : host) {
    if (c == '.') c = ',';
  }
  char tail[32];
  std::snprintf(tail, sizeof(tail), ",%d,%d).\r\n", port / 256, port % 256);
  return "227 Entering Passive Mode(" + host + tail;
}

bool FtpServer::passwordMatches(const std::string& given, const std::string& expected) {
  if (expected.empty()) return false;
  // Every byte of the longer text is looked at, so the time taken does not
  // tell how much of a guess was right.
  size_t length = given.size() > expected.size() ? given.size() : expected.size();
  unsigned difference = given.size() == expected.size() ? 0u : 1u;
  for (size_t i = 0; i < length; ++i) {
    unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}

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
      // A camera's data connection never pushes out its own session.
      auto link = dataToControl_.find(listener);
      const int spared = link == dataToControl_.end() ? -1 : link->second;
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
  return session.passiveListener >= 0 || session.dataSocket >= 0 || session.storing || !session.early.empty();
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

void FtpServer::onControlReceived(int socket, const uint8_t* bytes, size_t length) {
  std::vector<std::string> lines;
  std::vector<FtpCommand> commands;
  bool usable = false;
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(socket);
    if (it == sessions_.end()) return;
    serial = it->second.serial;
    usable = it->second.lines.feed(reinterpret_cast<const char*>(bytes), length, lines);
    it->second.backlog += lines.size();
    usable = usable && it->second.backlog <= kMaxBacklog;
    for (const std::string& line : lines) {
      commands.push_back(FtpCommandTable::parse(line));
      // Heard at once, not when the command thread gets to it: the camera
      // is then no longer among the first to give way to a newcomer.
      if (beginsLogin(commands.back().code)) guests_.heard(serial);
    }
  }
  if (!usable) {
    cocos2d::log("control client dropped : %d", socket);
    dropControl(socket, false);
    return;
  }
  if (commands.empty()) return;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    for (FtpCommand& command : commands) queue_.push_back({socket, serial, std::move(command)});
  }
  queueCv_.notify_one();
}

void FtpServer::supplyReply(int socket, std::string& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(socket);
  if (it == sessions_.end() || it->second.replies.empty()) return;
  out = std::move(it->second.replies.front());
  it->second.replies.pop_front();
  if (it->second.backlog > 0) --it->second.backlog;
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
    storing = it->second.storing;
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

void FtpServer::onDataAccepted(int listener, int socket) {
  cocos2d::log("new data client : %d", socket);
  std::string peer = SocketDelegate::peerAddress(socket);
  bool taken = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto link = dataToControl_.find(listener);
    auto session = link == dataToControl_.end() ? sessions_.end() : sessions_.find(link->second);
    // Only the control connection's own host may bring the data; anyone else
    // on the LAN is turned away and the passive port stays open for it.
    if (session != sessions_.end() && session->second.peer == peer && session->second.dataSocket < 0) {
      int control = link->second;
      dataToControl_.erase(link);
      dataToControl_[socket] = control;
      session->second.dataSocket = socket;
      session->second.passiveListener = -1;
      session->second.earlyLogged = false;
      taken = true;
    }
  }
  if (!taken) {
    cocos2d::log("data client refused : %d", socket);
    sockets_.removeSocket(socket);
    return;
  }
  sockets_.setReceiveCallback(
      socket, [this](int s, const uint8_t* bytes, size_t length) { onDataReceived(s, bytes, length); });
  sockets_.setCloseCallback(socket, [this](int s) { onDataEnded(s, false); });
  sockets_.setErrorCallback(socket, [this](int s) { onDataEnded(s, true); });
  cocos2d::log("close data listen socket");
  sockets_.removeListener(listener);
}

void FtpServer::onDataReceived(int socket, const uint8_t* bytes, size_t length) {
  int control = -1;
  bool held = false;
  bool firstHeld = false;
  bool overflow = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto link = dataToControl_.find(socket);
    if (link == dataToControl_.end()) return;
    auto session = sessions_.find(link->second);
    if (session == sessions_.end()) return;
    Session& s = session->second;
    touchLocked(s);
    control = link->second;
    if (!s.storing) {
      // The STOR has not been handled yet (the camera did not wait for the
      // 125): kept for it, in order, as long as it stays within bounds.
      held = true;
      if (s.early.size() + length > kMaxEarlyBytes) {
        dataToControl_.erase(link);
        s.dataSocket = -1;
        std::string().swap(s.early);
        s.earlyEnd = EarlyEnd::kFailed;
        overflow = true;
      } else {
        s.early.append(reinterpret_cast<const char*>(bytes), length);
        firstHeld = !s.earlyLogged;
        s.earlyLogged = true;
      }
    }
  }
  if (overflow) {
    cocos2d::log("data client sent over %zu bytes before STOR, closed : %d", kMaxEarlyBytes, socket);
    sockets_.removeSocket(socket);
    return;
  }
  if (firstHeld) cocos2d::log("data before STOR held : %d", socket);
  if (!held && onData_) onData_(control, bytes, length);
}

void FtpServer::onDataEnded(int socket, bool error) {
  sockets_.removeSocket(socket);
  int control = -1;
  uint64_t serial = 0;
  bool wasStoring = false;
  bool beforeStor = false;
  size_t held = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto link = dataToControl_.find(socket);
    if (link == dataToControl_.end()) return;
    control = link->second;
    dataToControl_.erase(link);
    auto session = sessions_.find(control);
    if (session != sessions_.end()) {
      Session& s = session->second;
      serial = s.serial;
      s.dataSocket = -1;
      wasStoring = s.storing;
      s.storing = false;
      // Its STOR may still be waiting for the command thread, which then
      // ends the transfer (beginTransfer).
      if (!wasStoring) {
        s.earlyEnd = error ? EarlyEnd::kFailed : EarlyEnd::kClosed;
        beforeStor = true;
        held = s.early.size();
      }
    }
  }
  cocos2d::log(error ? "data client err : %d" : "data client close : %d", socket);
  if (beforeStor) cocos2d::log("data client ended before STOR, %zu bytes held : %d", held, socket);
  if (!wasStoring) return;
  if (error) {
    if (onDataError_) onDataError_(control);
    return;
  }
  finishTransfer(control, serial);
}

void FtpServer::finishTransfer(int control, uint64_t serial) {
  // The camera deletes its copy on a 226: it is said only once the owner
  // has the bytes written and closed, and otherwise the refusal that makes
  // the camera keep its file and try again.
  const FtpStoreResult result = onDataClosed_ ? onDataClosed_(control) : FtpStoreResult::kLocalError;
  if (result == FtpStoreResult::kKept) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Session* session = sessionLocked(control, serial)) {
      session->uploaded = true;
      uploadKeptLocked(session->peer, clock_.nowMs());
    }
  }
  queueReply(control, serial, storeReply(result));
}

const char* FtpServer::storeReply(FtpStoreResult result) {
  switch (result) {
    case FtpStoreResult::kKept:
      return "226 Closing data connection\r\n";
    case FtpStoreResult::kNoSpace:
      return "452 Requested action not taken. Insufficient storage space in system.\r\n";
    case FtpStoreResult::kTooLarge:
      return "552 Requested file action aborted. Exceeded storage allocation.\r\n";
    case FtpStoreResult::kRefused:
      return "550 Requested action not taken.\r\n";
    case FtpStoreResult::kLocalError:
      break;
  }
  return "451 Requested action aborted: local error in processing.\r\n";
}

void FtpServer::commandLoop() {
  // Connections past their time are looked for a few times per idle and
  // login time.
  const auto sweep = std::chrono::milliseconds(std::clamp(std::min(idleMs_, loginMs_) / 4, 10, 1000));
  for (;;) {
    QueuedCommand next;
    bool haveCommand = false;
    {
      std::unique_lock<std::mutex> lock(queueMutex_);
      queueCv_.wait_for(lock, sweep, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      if (!queue_.empty()) {
        next = std::move(queue_.front());
        queue_.pop_front();
        haveCommand = true;
      }
    }
    if (haveCommand) handle(next);
    dropIdle();
  }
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

void FtpServer::handle(const QueuedCommand& queued) {
  bool wasLoggedIn = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(queued.socket, queued.serial);
    if (!session) return;  // the connection went while the command waited
    if (session->backlog > 0) --session->backlog;
    wasLoggedIn = session->loggedIn;
  }
  std::string reply = answer(queued.socket, queued.serial, queued.command);
  {
    // Every command of a logged-in camera shows it is there, a NOOP
    // keep-alive as much as a TYPE.
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(queued.socket, queued.serial);
    if (session && (wasLoggedIn || session->loggedIn)) touchLocked(*session);
  }
  if (queued.command.code == FtpCommandTable::kStor && reply == kTransferStarting) {
    beginTransfer(queued.socket, queued.serial, reply);
    return;
  }
  queueReply(queued.socket, queued.serial, reply,
             queued.command.code == FtpCommandTable::kQuit || reply == kLockedOut || reply == kTooManySessions);
}

FtpServer::Session* FtpServer::sessionLocked(int socket, uint64_t serial) {
  auto it = sessions_.find(socket);
  return it != sessions_.end() && it->second.serial == serial ? &it->second : nullptr;
}

std::string FtpServer::answer(int socket, uint64_t serial, const FtpCommand& command) {
  bool loggedIn = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(socket, serial);
    loggedIn = session && session->loggedIn;
  }
  if (!loggedIn && !allowedBeforeLogin(command.code)) return "530 Not logged in\r\n";
  switch (command.code) {
    case FtpCommandTable::kUser: {
      cocos2d::log("user : %s", command.argument.c_str());
      std::lock_guard<std::mutex> lock(mutex_);
      if (Session* session = sessionLocked(socket, serial)) {
        session->user = command.argument;
        session->loggedIn = false;  // a new USER starts a new login
      }
      return "331 Password required\r\n";
    }
    case FtpCommandTable::kPass:
      return login(socket, serial, command.argument);
    case FtpCommandTable::kPwd:
      return "257 \"/\" is the current directory\r\n";
    case FtpCommandTable::kSyst:
      return "215 UNIX \r\n";
    case FtpCommandTable::kMkd:
      cocos2d::log("mkd : %s", command.argument.c_str());
      return "257 / mkd dir\r\n";
    case FtpCommandTable::kCwd:
      cocos2d::log("cwd : %s", command.argument.c_str());
      return "250 CWD command sucessful\r\n";
    case FtpCommandTable::kType:
      return "200 Type set to " + command.argument + "\r\n";
    case FtpCommandTable::kStor: {
      cocos2d::log("stor : %s", command.argument.c_str());
      // The owner hears of the file before any of its bytes: the data
      // connection's bytes are held until beginTransfer.
      const FtpStoreResult admitted = onStore_ ? onStore_(socket, command.argument) : FtpStoreResult::kKept;
      if (admitted != FtpStoreResult::kKept) {
        dropTransfer(socket, serial);
        return storeReply(admitted);
      }
      return kTransferStarting;
    }
    case FtpCommandTable::kQuit:
      return "221 Goodbye\r\n";
    case FtpCommandTable::kPasv:
      return openPassive(socket, serial);
    default:
      cocos2d::log("not support command : %s", command.word.c_str());
      return "502 Command not implemented\r\n";
  }
}

std::string FtpServer::login(int socket, uint64_t serial, const std::string& password) {
  // The password itself is never logged.
  cocos2d::log("password received : %d", socket);
  bool ok = passwordMatches(password, password_ ? password_() : std::string());
  std::string user;
  bool locked = false;
  bool full = false;
  std::optional<std::pair<int, uint64_t>> pushedOut;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(socket, serial);
    if (!session) return "530 Not logged in\r\n";
    const int64_t now = clock_.nowMs();
    // Once locked out, not even the right password gets in from there.
    locked = lockedOutLocked(session->peer, now);
    if (!ok && !locked) {
      failedLogins_[session->peer].push_back(now);
      locked = lockedOutLocked(session->peer, now);
    }
    ok = ok && !locked;
    if (ok) {
      size_t others = 0;
      for (const auto& [other, s] : sessions_) others += other != socket && !s.guest && s.peer == session->peer;
      // Beyond the address's share its longest silent session goes (a
      // camera that restarted left it behind), never one that is moving an
      // upload: with every one of them uploading the newcomer is turned away.
      if (others >= kMaxSessionsPerAddress) {
        pushedOut = longestSilentLocked(&session->peer, socket, 0, now);
        full = !pushedOut;
      }
    }
    session->loggedIn = ok && !full;
    if (session->loggedIn) {
      session->guest = false;
      guests_.remove(session->serial);
    }
    if (ok) loggedInLocked(session->peer);
    if (!ok) wastedPlaceLocked(session->peer);
    user = session->user;
  }
  if (locked) {
    cocos2d::log("too many failed logins, closing : %d", socket);
    return kLockedOut;  // and the connection is closed once it is sent
  }
  if (!ok) return "530 Not logged in\r\n";
  if (full) {
    cocos2d::log("every session of the address is uploading, login refused : %d", socket);
    return kTooManySessions;  // and the connection is closed once it is sent
  }
  if (pushedOut) {
    cocos2d::log("control client of the same address silent longest, closed for a new login : %d",
                 pushedOut->first);
    dropControl(pushedOut->first, false, pushedOut->second);
  }
  if (onLogin_) onLogin_(socket, user);
  return "230 User logged in\r\n";
}

std::string FtpServer::openPassive(int socket, uint64_t serial) {
  cocos2d::log("pasv : ,id : %d", socket);
  // The kernel picks a free port: no loop over guesses, never 0 or taken.
  int listener = SocketDelegate::createSocket(address_, 0, 0, true);
  if (listener < 0) return "425 Can't open data connection\r\n";
  int previous = -1;
  size_t abandoned = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(socket, serial);
    if (!session) {
      ::close(listener);
      return "425 Can't open data connection\r\n";
    }
    previous = session->passiveListener;
    if (previous >= 0) dataToControl_.erase(previous);
    // A data connection that came and went with no STOR was given up: a new
    // PASV starts the next transfer afresh.
    if (session->dataSocket < 0 && !session->storing) {
      abandoned = session->early.size();
      std::string().swap(session->early);
      session->earlyEnd = EarlyEnd::kOpen;
    }
    session->passiveListener = listener;
    dataToControl_[listener] = socket;
  }
  if (abandoned > 0) cocos2d::log("%zu bytes sent with no STOR dropped : %d", abandoned, socket);
  // A second PASV replaces the first listener instead of leaking it.
  if (previous >= 0) sockets_.removeListener(previous);
  sockets_.setAcceptCallback(listener, [this](int l, int s) { onDataAccepted(l, s); });
  std::string reply = pasvReply(address_, SocketDelegate::boundPort(listener));
  cocos2d::log("pasvResponse : %s", reply.c_str());
  return reply;
}

void FtpServer::dropTransfer(int socket, uint64_t serial) {
  int passive = -1;
  int data = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(socket, serial);
    if (!session) return;
    std::swap(passive, session->passiveListener);
    std::swap(data, session->dataSocket);
    if (passive >= 0) dataToControl_.erase(passive);
    if (data >= 0) dataToControl_.erase(data);
    std::string().swap(session->early);
    session->earlyEnd = EarlyEnd::kOpen;
    session->earlyLogged = false;
  }
  if (passive >= 0) sockets_.removeListener(passive);
  if (data >= 0) sockets_.removeSocket(data);
}

void FtpServer::beginTransfer(int socket, uint64_t serial, const std::string& reply) {
  // What came before the STOR goes to the owner first and in order. The
  // poll thread keeps holding what arrives meanwhile, so the buffer is taken
  // until it stays empty; only then, in the same step, is the 125 queued and
  // the transfer handed over, so a 226 can only follow the 125 and no later
  // bytes overtake held ones. A transfer that ended before its STOR was
  // handled gets its 226 (or refusal) once the owner has closed the file.
  for (;;) {
    std::string held;
    EarlyEnd end = EarlyEnd::kOpen;
    bool gone = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Session* session = sessionLocked(socket, serial);
      // The connection went: its bytes went with it.
      gone = session == nullptr;
      if (!gone && !session->early.empty()) {
        held.swap(session->early);
      } else if (!gone) {
        session->replies.push_back(reply);
        ++session->backlog;
        end = session->earlyEnd;
        session->earlyEnd = EarlyEnd::kOpen;
        session->storing = end == EarlyEnd::kOpen;
      }
    }
    if (gone) {
      // The store callback has run for it: what it began ends as failed.
      // (Only this thread begins transfers, so no newer session on the
      // same socket number has one yet.)
      if (onDataError_) onDataError_(socket);
      return;
    }
    if (!held.empty()) {
      if (onData_) onData_(socket, reinterpret_cast<const uint8_t*>(held.data()), held.size());
      continue;
    }
    sockets_.wake();
    // Its reply follows the 125 queued above.
    if (end == EarlyEnd::kClosed) finishTransfer(socket, serial);
    if (end == EarlyEnd::kFailed && onDataError_) onDataError_(socket);
    return;
  }
}

void FtpServer::queueReply(int socket, uint64_t serial, const std::string& reply, bool close) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(socket, serial);
    if (!session) return;
    session->replies.push_back(reply);
    ++session->backlog;
    // Under the lock: the session, and so its socket, cannot go meanwhile
    // and leave the number to a new connection that this close would end.
    if (close) sockets_.closeAfterSend(socket);
  }
  sockets_.wake();
}
