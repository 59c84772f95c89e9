// A real Internet gateway device for the UPnP tests: Debian's miniupnpd run
// in the foreground inside one host of a NetLab, with its config, lease file
// and log in a temp folder of its own. Owned and used by one test thread.
#pragma once

#include <sys/types.h>

#include <string>

#include "NetLab.h"
#include "support/TempDir.h"

class MiniUpnpd {
 public:
  // The address the gateway declares as its public one. It exists on no
  // interface anywhere: the daemon refuses every private or reserved address
  // as an external one, and this is only a label it reports and writes into
  // its answers, so no packet is ever sent to it.
  static constexpr const char* kExternalIp = "11.0.0.7";

  explicit MiniUpnpd(NetLab* lab) : lab_(lab) {}
  ~MiniUpnpd();
  MiniUpnpd(const MiniUpnpd&) = delete;
  MiniUpnpd& operator=(const MiniUpnpd&) = delete;

  // Whether the daemon and the upnpc client are installed; why not when not.
  static bool available(std::string* why);

  // Starts the daemon in host: its WAN side is wanIf, it serves the LAN on
  // lanIf and lets lanCidr map ports of its own hosts only. True once it
  // listens for HTTP; false (with the log in why) when it fails or stays
  // silent within the time-out.
  bool start(const std::string& host, const std::string& wanIf, const std::string& lanIf,
             const std::string& lanCidr, std::string* why, int timeoutMs = 15000);
  // Asks the daemon to end and reaps it; kills it when it does not end in time.
  void stop();
  std::string log() const;

 private:
  bool listening() const;
  bool exited();

  NetLab* lab_;
  testsupport::TempDir dir_;
  pid_t pid_ = -1;
};
