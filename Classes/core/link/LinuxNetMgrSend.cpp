#include "core/link/LinuxNetMgr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include <json/json.h>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/link/GatewayFrame.h"
#include "core/link/LinuxNetConnect.h"
#include "core/link/SessionState.h"

// The link's send side: frames built under the session's keys and queued for
// the send thread (uploads and talk-back sound written at once), heartbeats
// when nothing else goes out, and file uploads in numbered blocks.

uint32_t LinuxNetMgr::takeSequence() {
  ScopedLock guard(seqLock_);
  uint32_t seq = sequence_;
  sequence_ = GatewayFrame::nextSequence(sequence_);
  return seq;
}

bool LinuxNetMgr::buildFrame(uint8_t cmd, uint8_t type, const std::string& payload, int mode, int target,
                             uint32_t* seq, std::string* frame) {
  SessionSnapshot s = SessionState::getInstance()->get();
  if (!socket_.isOpen() || GetConnectState() != CONNECT_OK) return false;
  if (s.ownAddrId == 0 && cmd != FRAME_CMD_GET_ADDR_ID) return false;
  *seq = takeSequence();
  return LinkFrames::seal(s, *seq, cmd, type, payload, mode, target, frame) == LinkFrames::Seal::kSealed;
}

bool LinuxNetMgr::writeNow(const std::string& frame) {
  if (socket_.sendAll(frame.data(), frame.size())) {
    ScopedLock guard(sendIdleLock_);
    sendIdle_ = 0;
    return true;
  }
  askReconnect();
  return false;
}

bool LinuxNetMgr::sendFrame(uint8_t cmd, uint8_t type, const std::string& payload, int mode, int target) {
  if (cmd == FRAME_CMD_CAMERA_CHANNEL_PACKET || cmd == FRAME_CMD_DATA_LOGIN_VIEWER) {
    LinuxNetConnect* channel = dataChannel();
    // Media leaves only on a logged-in channel: the service ignores what a
    // channel sends before its login (after a reconnect too).
    if (channel && cmd == FRAME_CMD_CAMERA_CHANNEL_PACKET && !channel->isLoggedIn()) return false;
    return channel && channel->sendFrame(cmd, type, payload, mode, target);
  }
  waitUntilResumed();
  uint32_t seq;
  std::string frame;
  if (!buildFrame(cmd, type, payload, mode, target, &seq, &frame)) return false;
  if (cmd == FRAME_CMD_FILE_UPLOAD || cmd == FRAME_CMD_PLAYER_SOUND) return writeNow(frame);
  {
    ScopedLock guard(queueLock_);
    sendQueue_.push_back(std::move(frame));
  }
  wakeSender();
  return true;
}

bool LinuxNetMgr::sendFrameLogged(uint8_t cmd, uint8_t type, const std::string& payload, int* outSeq, int mode,
                                  int target) {
  if (cmd == FRAME_CMD_CAMERA_CHANNEL_PACKET) {
    LinuxNetConnect* channel = dataChannel();
    if (channel && !channel->isLoggedIn()) return false;
    return channel && channel->sendFrame(cmd, type, payload, mode, target);
  }
  waitUntilResumed();
  std::string cmdName = getFrameCmdName(cmd), typeName = getFrameTypeName(type);
  uint32_t seq;
  std::string frame;
  if (!buildFrame(cmd, type, payload, mode, target, &seq, &frame)) {
    cocos2d::log("sendFrame error (%s,%s)\n", cmdName.c_str(), typeName.c_str());
    return false;
  }
  // RSA-mode bodies hold credentials, device commands travel plain with a
  // Wi-Fi password inside, and the password check and the security panel's
  // modes carry the account password or the panel code: their text is never
  // logged.
  bool secret = cmd == FRAME_CMD_DEVICE_COMMAND || cmd == FRAME_CMD_USER_VERIFY_PASSWORD ||
                cmd == FRAME_CMD_SECURITY_DISARM || cmd == FRAME_CMD_SECURITY_AWAY || cmd == FRAME_CMD_SECURITY_STAY;
  if (GatewayFrame::effectiveMode(mode) == GatewayFrame::kModeRsa || secret) {
    cocos2d::log("sendFrame(%s,%s):<%zu bytes>", cmdName.c_str(), typeName.c_str(), payload.size());
  } else {
    cocos2d::log("sendFrame(%s,%s):%s", cmdName.c_str(), typeName.c_str(), payload.c_str());
  }
  if (outSeq) *outSeq = static_cast<int>(seq);
  if (cmd == FRAME_CMD_FILE_UPLOAD || cmd == FRAME_CMD_FILE_DATA) {
    if (writeNow(frame)) return true;
    cocos2d::log("FRAME_CMD_PLAYER_CAMERA_CHANNEL send error %d", -1);
    return false;
  }
  {
    ScopedLock guard(queueLock_);
    sendQueue_.push_back(std::move(frame));
  }
  wakeSender();
  return true;
}

bool LinuxNetMgr::isSendQueueFlushed() const {
  ScopedLock guard(queueLock_);
  return sendQueue_.empty() && framesInFlight_ == 0;
}

bool LinuxNetMgr::SendRaw(const void* bytes, size_t length) { return socket_.sendAll(bytes, length); }

void LinuxNetMgr::sendLoop() {
  while (running_) {
    std::vector<std::string> batch;
    {
      ScopedLock guard(queueLock_);
      batch.swap(sendQueue_);
      framesInFlight_ = batch.size();
    }
    if (!batch.empty()) {
      {
        ScopedLock guard(sendIdleLock_);
        sendIdle_ = 0;
      }
      bool hardError = false;
      socket_.sendBatch(batch.data(), batch.size(), &hardError);
      {
        ScopedLock guard(queueLock_);
        framesInFlight_ = 0;
      }
      if (hardError) {
        // The rest of the batch is lost with the connection; the receive
        // thread reconnects.
        askReconnect();
        if (!stop_.sleepFor(options_.sendIdleSleepMs)) break;
      }
      continue;
    }
    bool beat = false;
    {
      ScopedLock guard(sendIdleLock_);
      if (sendIdle_ > options_.heartbeatAfterSeconds) {
        sendIdle_ = 0;
        beat = true;
      }
    }
    if (beat) {
      const char heartbeat = static_cast<char>(GatewayFrame::kHeartbeat);
      SendRaw(&heartbeat, 1);
      continue;
    }
    if (!waitForSendWork(options_.sendIdleSleepMs)) break;
  }
}

void LinuxNetMgr::wakeSender() {
  {
    std::lock_guard<std::mutex> guard(sendWakeMutex_);
    sendWanted_ = true;
  }
  sendWake_.notify_one();
}

// A queued frame goes out at once, not at the end of an idle period (which
// held every request and the relay's signalling up to 100 ms).
bool LinuxNetMgr::waitForSendWork(int ms) {
  std::unique_lock<std::mutex> lock(sendWakeMutex_);
  sendWake_.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0),
                     [this] { return sendWanted_ || stop_.requested(); });
  sendWanted_ = false;
  return !stop_.requested();
}

// ---- Uploads ------------------------------------------------------------------

int LinuxNetMgr::takeUploadId() {
  ScopedLock guard(uploadIdLock_);
  int id = uploadId_;
  uploadId_ = uploadId_ + 1 > kMaxUploadId ? 1 : uploadId_ + 1;
  return id;
}

void LinuxNetMgr::addUploadPending(UploadPendingEntry* entry) {
  ScopedLock guard(uploadLock_);
  uploads_.push_back(entry);
}

void LinuxNetMgr::removeUploadPending(int id) {
  ScopedLock guard(uploadLock_);
  uploads_.erase(std::remove_if(uploads_.begin(), uploads_.end(), [id](UploadPendingEntry* e) { return e->id == id; }),
                 uploads_.end());
}

void LinuxNetMgr::setUploadStatus(int id, int status) {
  {
    ScopedLock guard(uploadLock_);
    auto it = std::find_if(uploads_.begin(), uploads_.end(), [id](UploadPendingEntry* e) { return e->id == id; });
    if (it == uploads_.end()) return;
    (*it)->status = status;
  }
  uploadAnswered_.notify_all();
}

// The answer usually comes within a round trip: the blocks follow it at
// once rather than at the next reading, so a backlog of recordings drains
// at the pace of the link and the service, not one a second.
int LinuxNetMgr::awaitUploadAnswer(const UploadPendingEntry& entry) {
  std::unique_lock<LinuxLock> lock(uploadLock_);
  const auto answered = [&] { return entry.status != 0 || !running_; };
  for (int reading = 0; reading < options_.uploadAckPolls; ++reading) {
    if (uploadAnswered_.wait_for(lock, std::chrono::milliseconds(std::max(0, options_.uploadAckPollMs)), answered)) {
      break;
    }
  }
  return entry.status;
}

bool LinuxNetMgr::uploadFile(const std::string& path, int cameraId, int64_t startTime, int64_t endTime) {
  return offerFile(path, cameraId, startTime, endTime) == FileUploadReply::kTaken;
}
