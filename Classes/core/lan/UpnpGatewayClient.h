// Port mapping on the LAN's Internet gateway device over UPnP: SSDP search,
// description fetch, and the WANIPConnection SOAP calls. Holds the gateway
// found; each call opens and closes its own socket and blocks its caller up
// to its time-out, so callers run it on a worker, never on the UI thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/lan/PortMappingEntry.h"

class UpnpGatewayClient {
 public:
  // A silent gateway ends a call after these (the SSDP search itself lets
  // gateways answer within 30 s by its MX value; they answer at once).
  static constexpr int kSsdpTimeoutMs = 5000;
  static constexpr int kHttpTimeoutMs = 10000;
  // A gateway that answers every index would make the listing endless.
  static constexpr int kMaxListedMappings = 256;
  static constexpr size_t kMaxAnswer = 1 << 20;

  UpnpGatewayClient();

  // 0 when a gateway with a WANIPConnection control URL was found; a
  // negative value when a step failed. The description is fetched only
  // from the device that answered the search, and only when that is a LAN
  // (private or loopback) address: any host on the LAN can answer, and its
  // Location must not steer the calls elsewhere.
  int discover();
  std::string getExternalIPAddress();
  // 0 when the gateway answered 200; -1 otherwise, also for an entry whose
  // ports are not numbers or whose client is not a dotted IPv4 address.
  int addPortMapping(const PortMappingEntry& entry);
  std::vector<PortMappingEntry> listPortMappings();
  PortMappingEntry getGenericPortMappingEntry(int index, bool* ok);

  // Where the search goes (239.255.255.250:1900) and the time-outs; tests
  // aim them at a scripted responder.
  void setSearchTarget(const std::string& address, int port);
  void setTimeouts(int ssdpMs, int httpMs);
  // Once the flag is set no further call goes out (the one under way ends
  // at its time-out), so the thread running the client can be joined soon.
  void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }
  const std::string& controlUrl() const { return controlUrl_; }

  // Host, port ("80" when the URL names none) and path of the Location in
  // an SSDP answer; false when it has none or it is not an http URL.
  static bool parseLocation(const std::string& answer, std::string* host, std::string* port,
                            std::string* path);
  static std::string xmlTagValue(const std::string& xml, const std::string& name);
  // The status code of an HTTP answer ("" when there is no status line).
  static std::string statusOf(const std::string& answer);
  static std::string xmlEscape(const std::string& text);
  // A dotted IPv4 address in 10/8, 172.16/12, 192.168/16, 169.254/16 or
  // 127/8.
  static bool isLanAddress(const std::string& address);

 private:
  std::string httpGet(const std::string& host, const std::string& port, const std::string& path);
  std::string soapCall(const std::string& action, const std::string& body, bool* ok);
  std::string exchange(const std::string& request);

  std::string searchAddress_ = "239.255.255.250";
  int searchPort_ = 1900;
  int ssdpTimeoutMs_ = kSsdpTimeoutMs;
  int httpTimeoutMs_ = kHttpTimeoutMs;
  std::string host_;
  std::string port_;
  std::string controlUrl_;
  const std::atomic<bool>* stop_ = nullptr;
};
