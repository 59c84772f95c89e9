// Emulated hosts for the network tests: network namespaces joined by veth
// pairs and bridges, with NAT and loss set up by the tools a router would
// use (iproute2, nftables, tc). Names are unique per process, so tests can
// run in parallel; everything made is deleted when the lab goes away.
#pragma once

#include <functional>
#include <string>
#include <vector>

class NetLab {
 public:
  NetLab();
  ~NetLab();
  NetLab(const NetLab&) = delete;
  NetLab& operator=(const NetLab&) = delete;

  // Whether namespaces, veth pairs and nftables NAT can be made here; when
  // not, why (the test then reports itself skipped with that reason).
  static bool available(std::string* why);

  // A host; its loopback is up, IPv6 addresses skip duplicate detection and
  // no socket bound to port 0 there is given a port of the peer protocol.
  bool addHost(const std::string& host);
  // A veth pair between two hosts, each end with an address ("" = none).
  bool link(const std::string& hostA, const std::string& ifA, const std::string& cidrA,
            const std::string& hostB, const std::string& ifB, const std::string& cidrB);
  // A bridge inside a host (the switch of a LAN).
  bool bridge(const std::string& host, const std::string& name, const std::string& cidr);
  bool attach(const std::string& host, const std::string& ifName, const std::string& bridgeName);
  bool defaultRoute(const std::string& host, const std::string& via);
  // A router that masquerades what leaves wanIf. Cone: the public port of a
  // mapping equals the private one, and anything arriving on a forwarded
  // port reaches the private host (a full-cone NAT). Symmetric: every
  // destination gets its own random public port and nothing comes in
  // unasked.
  bool nat(const std::string& router, const std::string& wanIf, bool cone,
           const std::string& privateHost = "", const std::string& ports = "");
  // Random loss of forwarded UDP that is not rendezvous traffic (9000-9001).
  bool forwardLoss(const std::string& router, int percent);
  // Reordering without netem: a random `percent` of the UDP that leaves
  // ifName (rendezvous traffic aside) is held in a slow htb class and leaves
  // after packets sent behind it; what that class cannot carry is dropped.
  // IPv4 packets leave numbered in send order (see PathOrderWatch).
  // False, with why, when htb or nftables cannot be set up here.
  bool reorderOn(const std::string& host, const std::string& ifName, int percent, std::string* why);
  // Packets that went through the slow class of reorderOn; -1 when unknown.
  long heldBackPackets(const std::string& host, const std::string& ifName);

  // Runs a shell command inside the host; its exit status.
  int exec(const std::string& host, const std::string& command, std::string* out = nullptr);
  // Runs fn on a thread that lives in the host's network namespace: sockets
  // made there (and threads it starts) stay in that host.
  bool runIn(const std::string& host, const std::function<void()>& fn);
  std::string nsName(const std::string& host) const;

 private:
  static bool probe(std::string* why);
  bool sh(const std::string& command);
  std::string prefix_;
  std::vector<std::string> hosts_;
};
