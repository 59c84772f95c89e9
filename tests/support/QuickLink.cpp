/*
 * Prepares the process-wide state for a link test: options with short pauses, a session filled
 * from one struct, and a reset of the shared singletons. resetClientState() resets the same
 * session that pointSessionAt() fills, so it belongs before it.
 */
#include "support/QuickLink.h"

#include "core/base/ByteStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "ui/texts/LanguageManager.h"

namespace testsupport {

LinuxNetMgr::Options quickLinkOptions() {
  LinuxNetMgr::Options options;
  options.reconnectPauseMs = 20;
  options.sendIdleSleepMs = 5;
  options.dataChannel.idleSleepMs = 20;
  options.dataChannel.receiveTimeoutMs = 100;
  options.dataChannel.sendLoopMs = 5;
  return options;
}

void pointSessionAt(const QuickSession& session) {
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    // The current and the default server get the same values, so either pair leads to the same
    // host and port.
    s.serverHost = session.host;
    s.defaultServerIp = session.host;
    s.serverPort = session.port;
    s.defaultServerPort = session.port;
    s.ownAddrId = session.ownAddrId;
    s.serverPublicKey = session.serverPublicKey;
    s.token = session.token;
    // The key is the bytes the hex digits stand for, not their text: a token of 32 digits makes a
    // 16-byte key.
    s.aesKey = hexStringToBytes(session.token);
    s.sessionUserId = session.userId;
    s.userId = session.userId;
    s.mode = session.mode;
  });
}

void resetClientState() {
  LanguageManager::destroyInstance();
  // Fixes the language, so texts do not depend on what an earlier test chose.
  LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
  SessionState::getInstance()->reset();
  abm::EventCustonListenerManager::getInstance()->resetForTest();
  abm::EventCustonListenerManager::getInstance()->scheduleDelivery();
  AccountData::resetInstanceForTest();
}

}  // namespace testsupport
