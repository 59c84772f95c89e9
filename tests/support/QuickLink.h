// A gateway link for tests against a stand-in gateway on loopback: short
// pauses so reconnects and data-channel turns take milliseconds, and a
// session that points at the stand-in as one signed-in user.
#pragma once

#include <string>

#include "core/link/LinuxNetMgr.h"

namespace testsupport {

// Link options with the pauses cut down for loopback.
LinuxNetMgr::Options quickLinkOptions();

struct QuickSession {
  int port = 0;                 // the stand-in's port, also the default one
  std::string serverPublicKey;  // the stand-in's key, PEM
  int ownAddrId = 0;
  std::string token;            // hex; the session's AES key is its bytes
  int userId = 0;
  int mode = 0;
  std::string host = "127.0.0.1";  // where the stand-in listens (also the rendezvous server's host)
};

// Points the process-wide session at the stand-in (on loopback unless host says).
void pointSessionAt(const QuickSession& session);

}  // namespace testsupport
