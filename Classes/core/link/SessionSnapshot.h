// The session and addressing values that threads other than the UI thread
// read (gateway link, data channel, LAN and P2P threads). A plain value: it is
// only ever handed out as a copy taken under SessionState's lock.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/AccountMode.h"

struct SessionSnapshot {
  // Session: set at login, cleared at logout.
  std::string aesKey;  // session AES key bytes of 0xFE frames; "" after logout
  std::string token;
  int userId = 0;
  int sessionUserId = -1;
  std::string socketId;
  int mode = kModeSignedOut;  // an AccountMode

  // Gateway addressing: start-up, the server switch and the handshakes.
  std::string serverHost;
  uint16_t serverPort = 0;
  std::string serverPublicKey;  // PEM, from the server-info handshake
  int ownAddrId = 0;
  int socketTimeout = 15;  // seconds of receive silence before a reconnect

  // The device key pair, cached once from the settings store so no thread
  // but the UI thread ever touches the store.
  std::string devicePublicKey;
  std::string devicePrivateKey;

  // Built-in gateway address; the environment may point it elsewhere.
  std::string defaultServerHost = "localhost";
  std::string defaultServerIp = "127.0.0.1";
  uint16_t defaultServerPort = 18004;
};
