#include "core/link/LinuxNetP2PSink.h"

#include "core/base/FrameCmd.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayFrame.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"

#include <mutex>

namespace {

std::mutex& hooksMutex() {
  static std::mutex mutex;
  return mutex;
}

LinuxNetP2PSink::PlayHooks& storedHooks() {
  static LinuxNetP2PSink::PlayHooks hooks;
  return hooks;
}

}  // namespace

void LinuxNetP2PSink::setPlayHooks(PlayHooks hooks) {
  std::lock_guard<std::mutex> guard(hooksMutex());
  storedHooks() = std::move(hooks);
}

LinuxNetP2PSink::PlayHooks LinuxNetP2PSink::playHooks() {
  std::lock_guard<std::mutex> guard(hooksMutex());
  return storedHooks();
}

// Copies are called with no lock held: stopping the output joins its thread.
void LinuxNetP2PSink::startP2PPlay() {
  if (auto hook = playHooks().start) hook();
}

void LinuxNetP2PSink::stopP2PPlay() {
  if (auto hook = playHooks().stop) hook();
}

void LinuxNetP2PSink::p2pPlayAck() {
  if (auto hook = playHooks().ack) hook();
}

std::string LinuxNetP2PSink::mediaKey() {
  auto hook = playHooks().mediaKey;
  return hook ? hook() : std::string();
}

int LinuxNetP2PSink::accountMode() { return SessionState::getInstance()->get().mode; }

// The play view is called through a counted reference with no link lock
// held: a screen torn down meanwhile stays alive until the call is over.
void LinuxNetP2PSink::dispatchP2PMedia(const std::string& message) { link_->dispatchP2PMedia(message); }

void LinuxNetP2PSink::onFileMessage(int32_t peerId, const std::string& data) {
  int ownAddrId = SessionState::getInstance()->get().ownAddrId;
  abm::EventCustonListenerManager::getInstance()->postFrame(GatewayFrame::kModePlain, 1, peerId, ownAddrId,
                                                           FRAME_CMD_FILE_DATA, FRAME_CMD_RES, data);
}
