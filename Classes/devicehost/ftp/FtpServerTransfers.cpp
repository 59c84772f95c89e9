// The FTP server's transfers: a PASV and the place it holds for its data
// connection, a STOR that waits for that connection to be ours, the bytes
// that came before the STOR, and how a transfer ends (closed whole, cut off
// by its owner, broken or never connected), each with its reply.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "cocos2d.h"
#include "devicehost/ftp/FtpServer.h"

std::string FtpServer::openPassive(int socket, uint64_t serial) {
  cocos2d::log("pasv : ,id : %d", socket);
  int previous = -1;
  size_t abandoned = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(socket, serial);
    if (!session) return kCantOpenData;
    std::swap(previous, session->passiveListener);
    if (previous >= 0) dataToControl_.erase(previous);
    // A data connection that came and went with no STOR was given up: a new
    // PASV starts the next transfer afresh.
    if (session->dataSocket < 0 && !session->storing) {
      abandoned = session->early.size();
      std::string().swap(session->early);
      session->earlyEnd = EarlyEnd::kOpen;
    }
  }
  if (abandoned > 0) cocos2d::log("%zu bytes sent with no STOR dropped : %d", abandoned, socket);
  // A second PASV replaces the first listener, and the place it held,
  // instead of leaking them.
  if (previous >= 0) sockets_.removeListener(previous);
  // The kernel picks a free port: no loop over guesses, never 0 or taken.
  const int listener = SocketDelegate::createSocket(address_, 0, 0, true);
  if (listener < 0) return kCantOpenData;
  // Listening, with its place held, before the session names it: the
  // camera learns the port only from the reply, and a session that went
  // meanwhile cannot have missed a listener to close.
  sockets_.setAcceptCallback(listener, [this](int l, int s) { onDataAccepted(l, s); });
  if (!holdDataPlace(socket, listener)) {
    sockets_.removeListener(listener);
    cocos2d::log("pasv refused, every place is taken by sessions that keep theirs : %d", socket);
    return kCantOpenData;
  }
  bool kept = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Session* session = sessionLocked(socket, serial)) {
      session->passiveListener = listener;
      dataToControl_[listener] = socket;
      kept = true;
    }
  }
  if (!kept) {
    sockets_.removeListener(listener);
    return kCantOpenData;
  }
  std::string reply = pasvReply(address_, SocketDelegate::boundPort(listener));
  // The reply's own line end would leave an empty line in the log.
  const size_t shown = reply.find_last_not_of("\r\n") + 1;
  cocos2d::log("pasvResponse : %.*s", static_cast<int>(shown), reply.c_str());
  return reply;
}

bool FtpServer::holdDataPlace(int spared, int listener) {
  for (int tries = 0; tries < kPlaceTries; ++tries) {
    if (sockets_.holdPlace(listener)) return true;
    if (!makeRoomFor(spared, SocketDelegate::Want::kSlot)) return false;
  }
  return sockets_.holdPlace(listener);
}

void FtpServer::store(int socket, uint64_t serial, const std::string& name) {
  cocos2d::log("stor : %s", name.c_str());
  bool broken = false;
  bool unconnected = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(socket, serial);
    if (!session) return;
    broken = session->earlyEnd == EarlyEnd::kFailed;
    unconnected = session->passiveListener < 0 && session->dataSocket < 0 && session->earlyEnd == EarlyEnd::kOpen;
  }
  if (broken || unconnected) {
    // No data connection is or will be ours (no PASV, or it broke before
    // the STOR): the camera hears so now and tries again.
    dropTransfer(socket, serial);
    cocos2d::log(broken ? "stor without its data connection, which broke before it : %d"
                        : "stor without a passive data connection : %d",
                 socket);
    queueReply(socket, serial, broken ? kTransferAborted : kCantOpenData);
    return;
  }
  // The owner hears of the file before any of its bytes: the data
  // connection's bytes are held until beginTransfer.
  const FtpStoreResult admitted = onStore_ ? onStore_(socket, name) : FtpStoreResult::kKept;
  if (admitted != FtpStoreResult::kKept) {
    dropTransfer(socket, serial);
    queueReply(socket, serial, storeReply(admitted));
    return;
  }
  bool gone = false;
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(socket, serial);
    gone = session == nullptr;
    // Ours when it is open here, or came and ended before the STOR.
    if (!gone && session->dataSocket < 0 && session->earlyEnd == EarlyEnd::kOpen) {
      // onDataAccepted sees this under the same lock and resumes it.
      session->storWaiting = true;
      session->storWaitSinceMs = clock_.nowMs();
      ++session->storWait;
      waiting = true;
    }
  }
  if (gone) {
    // The store callback has run for it: what it began ends as failed.
    if (onDataError_) onDataError_(socket);
    return;
  }
  if (waiting) {
    cocos2d::log("stor waits for its data connection : %d", socket);
    return;
  }
  beginTransfer(socket, serial, kTransferStarting);
}

void FtpServer::resumeStore(int socket, uint64_t serial, uint64_t wait) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Session* session = sessionLocked(socket, serial);
    // Already ended: answered 425 by the sweep, or the session went.
    if (!session || !session->storWaiting || session->storWait != wait) return;
    session->storWaiting = false;
  }
  beginTransfer(socket, serial, kTransferStarting);
}

void FtpServer::expireDataWaits() {
  std::vector<std::pair<int, uint64_t>> expired;
  {
    const int64_t now = clock_.nowMs();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [socket, session] : sessions_) {
      if (!session.storWaiting || now - session.storWaitSinceMs < kDataWaitMs) continue;
      session.storWaiting = false;
      expired.emplace_back(socket, session.serial);
    }
  }
  for (const auto& [socket, serial] : expired) {
    cocos2d::log("data connection not opened within %d ms of its STOR, refused : %d", kDataWaitMs, socket);
    dropTransfer(socket, serial);
    // The store callback ran: the owner lets go of what it began.
    if (onDataError_) onDataError_(socket);
    queueReply(socket, serial, kCantOpenData);
    replayHeld(socket, serial);
  }
}

void FtpServer::onDataAccepted(int listener, int socket) {
  cocos2d::log("new data client : %d", socket);
  std::string peer = SocketDelegate::peerAddress(socket);
  bool taken = false;
  int control = -1;
  uint64_t serial = 0;
  uint64_t resumes = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto link = dataToControl_.find(listener);
    auto session = link == dataToControl_.end() ? sessions_.end() : sessions_.find(link->second);
    // Only the control connection's own host may bring the data; anyone else
    // on the LAN is turned away and the passive port stays open for it.
    if (session != sessions_.end() && session->second.peer == peer && session->second.dataSocket < 0) {
      control = link->second;
      dataToControl_.erase(link);
      dataToControl_[socket] = control;
      Session& s = session->second;
      s.dataSocket = socket;
      s.passiveListener = -1;
      s.earlyLogged = false;
      serial = s.serial;
      if (s.storWaiting) resumes = s.storWait;
      taken = true;
    }
  }
  if (!taken) {
    cocos2d::log("data client refused : %d", socket);
    // The place the listener held is its own again (SocketDelegate).
    sockets_.removeSocket(socket);
    return;
  }
  sockets_.setReceiveCallback(
      socket, [this](int s, const uint8_t* bytes, size_t length) { onDataReceived(s, bytes, length); });
  sockets_.setCloseCallback(socket, [this](int s) { onDataEnded(s, false); });
  sockets_.setErrorCallback(socket, [this](int s) { onDataEnded(s, true); });
  cocos2d::log("close data listen socket");
  sockets_.removeListener(listener);
  if (resumes == 0) return;
  // Its STOR waits on the command thread, which begins the transfer.
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back({control, serial, {}, resumes});
  }
  queueCv_.notify_one();
}

void FtpServer::onDataReceived(int socket, const uint8_t* bytes, size_t length) {
  int control = -1;
  uint64_t serial = 0;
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
    serial = s.serial;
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
  if (held) return;
  const FtpStoreResult result = onData_ ? onData_(control, bytes, length) : FtpStoreResult::kKept;
  if (result != FtpStoreResult::kKept) cutOff(control, serial, result);
}

void FtpServer::onDataEnded(int socket, bool error) {
  int control = -1;
  uint64_t serial = 0;
  bool wasStoring = false;
  bool beforeStor = false;
  size_t held = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto link = dataToControl_.find(socket);
    if (link != dataToControl_.end()) {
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
  }
  // Closed only after its link is gone: on this thread the number is freed
  // at once, and the kernel may hand it straight to a PASV listener the
  // command thread opens, whose link under the same key is not ours.
  sockets_.removeSocket(socket);
  if (control < 0) return;
  cocos2d::log(error ? "data client err : %d" : "data client close : %d", socket);
  if (beforeStor) cocos2d::log("data client ended before STOR, %zu bytes held : %d", held, socket);
  if (!wasStoring) return;
  if (error) {
    // The camera's data connection broke mid-way: no file, and a reply it
    // can act on rather than a wait for one that never comes.
    if (onDataError_) onDataError_(control);
    queueReply(control, serial, kTransferAborted);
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

void FtpServer::cutOff(int control, uint64_t serial, FtpStoreResult result) {
  // The rest of the clip would only be read to be dropped: the data
  // connection is closed on it (the camera's next send fails) and the
  // refusal goes out now, so the camera keeps its file and tries later.
  const char* reply = storeReply(result);
  cocos2d::log("upload refused part-way, data connection closed, answered %.3s : %d", reply, control);
  dropTransfer(control, serial);
  queueReply(control, serial, reply);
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
    session->storing = false;
    session->storWaiting = false;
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
        end = session->earlyEnd;
        session->earlyEnd = EarlyEnd::kOpen;
        // A data connection that broke meanwhile gets no 125, only 426.
        if (end != EarlyEnd::kFailed) {
          session->replies.push_back(reply);
          ++session->backlog;
        }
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
      const FtpStoreResult result =
          onData_ ? onData_(socket, reinterpret_cast<const uint8_t*>(held.data()), held.size())
                  : FtpStoreResult::kKept;
      if (result == FtpStoreResult::kKept) continue;
      // Refused before the 125: the refusal is the STOR's only reply.
      cutOff(socket, serial, result);
      return;
    }
    sockets_.wake();
    // Its reply follows the 125 queued above.
    if (end == EarlyEnd::kClosed) finishTransfer(socket, serial);
    if (end == EarlyEnd::kFailed) {
      if (onDataError_) onDataError_(socket);
      queueReply(socket, serial, kTransferAborted);
    }
    return;
  }
}
