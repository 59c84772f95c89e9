/*
 * Plays a recording or fetches a thumbnail by trading JSON commands with the device that keeps the
 * file. start() registers on the event bus and sends the first command; onServerFrame() then drops
 * frames that are not this file's replies and passes the rest to handle(). Media units go into
 * stream_, from which popData() takes finished records, while a header reply fills the base
 * class's header fields. state_ gates the exchange: replies count just while it is
 * kMediaRequested.
 */
#include "player/recorded/NetCameraFileOtherClient.h"

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/media/FmFileHeader.h"
#include "core/session/AccountData.h"

namespace {

std::function<void()>& fileRemoved() {
  static std::function<void()> handler;
  return handler;
}

// Printable ASCII only, capped: the text comes from another device.
std::string plainText(const std::string& text, size_t cap) {
  std::string out;
  for (char c : text) {
    if (out.size() >= cap) break;
    out += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return out;
}

}  // namespace

void NetCameraFileOtherClient::setFileRemovedHandler(std::function<void()> handler) {
  fileRemoved() = std::move(handler);
}

std::function<void()> NetCameraFileOtherClient::fileRemovedHandler() { return fileRemoved(); }

NetCameraFileOtherClient::NetCameraFileOtherClient(const std::string& host, const std::string& path,
                                                   int ownAddrId, const std::string& headerKey,
                                                   const std::string& mediaKey, int startIndex,
                                                   int fastSec, bool isp2p)
    : NetCameraFileV3(host, path, ownAddrId, headerKey, mediaKey, startIndex, fastSec),
      isp2p_(isp2p),
      stream_(mediaKey) {}

// The bus and the delayed call both hold a bare pointer to this object, so both must let go before
// it is freed.
NetCameraFileOtherClient::~NetCameraFileOtherClient() {
  listen(false);
  AccountData::getInstance()->cancelDelayedCall(delayedCallName());
}

std::string NetCameraFileOtherClient::delayedCallName() const {
  // Unique per fetcher: two thumbnails of one file must not cancel each other.
  return "hubthumb:" + parsed_.fileName + ":" + std::to_string(reinterpret_cast<uintptr_t>(this));
}

void NetCameraFileOtherClient::listen(bool on) {
  auto* bus = abm::EventCustonListenerManager::getInstance();
  if (on && !bus->isRegistered(this)) bus->addListener(this);
  if (!on) bus->removeListener(this);
}

bool NetCameraFileOtherClient::sendCommand(int command) {
  Json::Value body;
  body["command"] = command;
  body["fileName"] = parsed_.fileName;
  if (command == kPlay || command == kThumbnailStart) {
    body["offset"] = startIndex_;
    body["fastSec"] = fastSec_;
  }
  body["isp2p"] = isp2p_;
  return GatewayLinkPort::get()->sendFrame(FRAME_CMD_FILE_DATA, FRAME_CMD_REQ, jsonToString(body),
                                           GatewayFrame::kModeAes, deviceId());
}

void NetCameraFileOtherClient::start(int startIndex, int fastSec, DataCallback callback) {
  active_ = true;
  startIndex_ = startIndex;
  fastSec_ = fastSec;
  touch();
  state_ = kStarting;
  callback_ = std::move(callback);
  // An empty record means the stream is drained. Records left from an earlier start belong to the
  // old position and must not be read as part of the new one.
  while (!stream_.pop().empty()) {
  }
  GatewayLinkPort::get()->openDataChannel();
  const bool addressed = !parsed_.fileName.empty() && deviceId() != 0;
  if (fastSec_ == kThumbnail) {
    if (!cachedResult_.empty()) {
      state_ = kComplete;
      DataCallback cb = std::move(callback_);
      callback_ = nullptr;
      if (cb) cb(this, cachedResult_);
      stop();
      return;
    }
    if (!addressed) {
      stop();
      return;
    }
    listen(true);
    stream_.reset();
    // Set before sending, because onServerFrame() ignores replies in every other state.
    state_ = kMediaRequested;
    sendCommand(kThumbnailStart);
    AccountData* account = AccountData::getInstance();
    account->cancelDelayedCall(delayedCallName());
    // The destructor cancels this call, so it never runs on a freed fetcher.
    account->addDelayedCall(delayedCallName(), [this] {
      active_ = false;
      state_ = kStopped;
      listen(false);
    }, kThumbnailWaitS);
    return;
  }
  // With no file name or device id nothing is sent and the state stays kStarting, which
  // readRecord() reports as waiting and later as kHeaderTimedOut.
  if (addressed) {
    listen(true);
    stream_.reset();
    state_ = kMediaRequested;
    sendCommand(kPlay);
  }
}

// Does nothing on a fetcher that is not active, so repeated calls send one kStop. A thumbnail ask
// has its timer cancelled instead of sending kStop.
void NetCameraFileOtherClient::stop() {
  if (!active_) return;
  while (!stream_.pop().empty()) {
  }
  active_ = false;
  state_ = kStopped;
  listen(false);
  if (fastSec_ == kThumbnail) {
    AccountData::getInstance()->cancelDelayedCall(delayedCallName());
  } else if (!parsed_.fileName.empty() && deviceId() != 0) {
    sendCommand(kStop);
  }
}

// Leaves active_ set, unlike stop(): readRecord() already answers kInactive because of the state,
// and a later stop() still tells the device to end a play.
void NetCameraFileOtherClient::fail() {
  state_ = kStopped;
  listen(false);
}

void NetCameraFileOtherClient::onServerFrame(EventCustonServerFrame* frame) {
  if (frame->getCmd() != FRAME_CMD_FILE_DATA && frame->getCmd() != FRAME_CMD_DATA_REPLY) return;
  if (frame->getType() != FRAME_CMD_RES || state_ != kMediaRequested) return;
  if (frame->getSender() == GatewayFrame::kServerAddrId) {
    if (active_) fail();  // the device cannot be reached
    return;
  }
  // Only the device that keeps the file speaks for it.
  if (frame->getSender() != deviceId()) return;
  HubFileReply reply;
  if (!HubFileReply::parse(frame->getBody(), &reply)) {
    fail();
    return;
  }
  // Several fetchers can wait on the same device at once, so the name picks out the replies for
  // this one's file.
  if (jsonfields::getText(reply.json, "fileName") != parsed_.fileName) return;
  const int command = jsonfields::getInt(reply.json, "command");
  // Keep-alives ride on incoming replies, so a silent device gets none and lastActivity_ ages
  // towards the time-out. The clock counts whole seconds: after activity at 100, a reply at 101
  // passes quietly and one at 102 sends a keep-alive. Units that arrive before the header make the
  // fetcher ask for the header at the same pace.
  if (nowSeconds() - lastActivity_ > 1) {
    touch();
    sendCommand(kKeepAlive);
    if (command == kUnit && !headerReceived_) sendCommand(kAskHeader);
  }
  handle(reply);
}

void NetCameraFileOtherClient::handle(const HubFileReply& reply) {
  const int command = jsonfields::getInt(reply.json, "command");
  const bool isKey = jsonfields::getBool(reply.json, "iskey");
  switch (command) {
    case kUnit: {
      bool ok = isKey ? stream_.keyUnit(reply.payload) : stream_.chainedUnit(reply.payload);
      if (!ok) {
        cocos2d::log("hub recording: records beyond %zu bytes, clip given up",
                     HubUnitStream::kMaxRecordBytes);
        fail();
        return;
      }
      // Records still in the stream stay readable: readRecord() hands them out first and reports
      // kFinished once the stream is empty.
      if (jsonfields::getInt(reply.json, "playend") == 1) state_ = kComplete;
      return;
    }
    case kHeader:
      if (parseHeader(reply.payload)) {
        headerReceived_ = true;
      } else {
        stop();
      }
      return;
    case kEnd:
      stop();
      return;
    case kStop: {
      if (fastSec_ == kThumbnail) {
        DataCallback cb = std::move(callback_);
        callback_ = nullptr;
        if (cb) cb(this, "");
        return;
      }
      std::string info = plainText(jsonfields::getText(reply.json, "errorinfo"), kMaxErrorInfo);
      cocos2d::log("hub recording: device stopped (%s)", info.c_str());
      if (!jsonfields::getBool(reply.json, "bGetMotion") &&
          info.find("FrameList error") != std::string::npos && fileRemoved())
        fileRemoved()();
      return;
    }
    case kThumbUnit: {
      if (fastSec_ != kThumbnail) return;
      isKey ? stream_.keyUnit(reply.payload) : stream_.chainedUnit(reply.payload);
      // Taken before stop(), which drains the stream. An empty result does not count as cached, so
      // the next start asks the device again.
      cachedResult_ = stream_.pop();
      DataCallback cb = std::move(callback_);
      callback_ = nullptr;
      if (cb) cb(this, cachedResult_);
      stop();
      return;
    }
    default:
      return;
  }
}

// Members are written after every check has passed, so a refused header leaves earlier values as
// they were. A zero timeScale or incomplete extradata is refused.
bool NetCameraFileOtherClient::parseHeader(const std::string& payload) {
  FmFileHeader::Parsed parsed;
  if (!FmFileHeader::parse(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                           headerKey_, &parsed))
    return false;
  if (parsed.header.timeScale == 0 || parsed.extradataCut) return false;
  header_ = parsed.header;
  headerParsed_ = true;
  videoExtradata_ = std::move(parsed.videoExtradata);
  audioExtradata_ = std::move(parsed.audioExtradata);
  return true;
}
