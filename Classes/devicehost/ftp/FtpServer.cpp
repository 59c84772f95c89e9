#include "devicehost/ftp/FtpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cocos2d.h"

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

void FtpServer::commandLoop() {
  // Connections and STORs past their time are looked for a few times per
  // idle, login and data wait time.
  const auto sweep = std::chrono::milliseconds(std::clamp(std::min({idleMs_, loginMs_, kDataWaitMs}) / 4, 10, 1000));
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
    expireDataWaits();
  }
}

void FtpServer::handle(const QueuedCommand& queued) {
  if (queued.resumes != 0) {
    resumeStore(queued.socket, queued.serial, queued.resumes);
    replayHeld(queued.socket, queued.serial);
    return;
  }
  bool wasLoggedIn = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(queued.socket, queued.serial);
    if (!session) return;  // the connection went while the command waited
    // Replies leave in the order of the commands: behind a STOR that waits
    // for its data connection, the commands after it wait too.
    if (session->storWaiting) {
      session->heldCommands.push_back(queued.command);
      return;
    }
    if (session->backlog > 0) --session->backlog;
    wasLoggedIn = session->loggedIn;
  }
  const bool storing = wasLoggedIn && queued.command.code == FtpCommandTable::kStor;
  std::string reply;
  if (storing) {
    // It queues its own replies: the 125 only once the data connection is ours.
    store(queued.socket, queued.serial, queued.command.argument);
  } else {
    reply = answer(queued.socket, queued.serial, queued.command);
  }
  {
    // Every command of a logged-in camera shows it is there, a NOOP
    // keep-alive as much as a TYPE.
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(queued.socket, queued.serial);
    if (session && (wasLoggedIn || session->loggedIn)) touchLocked(*session);
  }
  if (storing) return;
  queueReply(queued.socket, queued.serial, reply,
             queued.command.code == FtpCommandTable::kQuit || reply == kLockedOut || reply == kTooManySessions);
}

void FtpServer::replayHeld(int socket, uint64_t serial) {
  for (;;) {
    QueuedCommand next{socket, serial, {}};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Session* session = sessionLocked(socket, serial);
      if (!session || session->storWaiting || session->heldCommands.empty()) return;
      next.command = std::move(session->heldCommands.front());
      session->heldCommands.pop_front();
    }
    handle(next);
  }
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
  // A logged-in session's STOR goes to store(), which answers it itself.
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
