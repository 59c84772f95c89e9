#include "NetLab.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/p2p/PeerSocket.h"
#include "support/TempDir.h"

namespace {

std::atomic<int> labCounter{0};

}  // namespace

NetLab::NetLab() {
  char text[32];
  snprintf(text, sizeof text, "orv%d_%d_", static_cast<int>(getpid()), labCounter++);
  prefix_ = text;
}

NetLab::~NetLab() {
  for (auto it = hosts_.rbegin(); it != hosts_.rend(); ++it) {
    sh("ip netns pids " + nsName(*it) + " 2>/dev/null | xargs -r kill -9 2>/dev/null; ip netns del " +
       nsName(*it) + " 2>/dev/null");
  }
}

bool NetLab::available(std::string* why) {
  // Probed once per process: the answer does not change between tests.
  static std::string reason;
  static const bool ok = probe(&reason);
  *why = reason;
  return ok;
}

bool NetLab::probe(std::string* why) {
  if (geteuid() != 0) {
    *why = "network namespaces need root";
    return false;
  }
  std::string out;
  if (testsupport::runCommand("command -v ip nft >/dev/null 2>&1 && echo ok", &out) != 0 ||
      out.find("ok") == std::string::npos) {
    *why = "ip (iproute2) or nft (nftables) missing: run scripts/setup.sh";
    return false;
  }
  NetLab probe;
  if (!probe.addHost("a") || !probe.addHost("b") ||
      !probe.link("a", "x", "10.255.0.1/30", "b", "y", "10.255.0.2/30")) {
    *why = "cannot make a network namespace with a veth pair here";
    return false;
  }
  if (!probe.nat("a", "x", true)) {
    *why = "cannot make an nftables NAT here";
    return false;
  }
  return true;
}

std::string NetLab::nsName(const std::string& host) const { return prefix_ + host; }

bool NetLab::sh(const std::string& command) {
  std::string out;
  return testsupport::runCommand("(" + command + ") >/dev/null 2>&1", &out) == 0;
}

int NetLab::exec(const std::string& host, const std::string& command, std::string* out) {
  return testsupport::runCommand("ip netns exec " + nsName(host) + " sh -c '" + command + "'", out);
}

bool NetLab::addHost(const std::string& host) {
  if (!sh("ip netns add " + nsName(host))) return false;
  hosts_.push_back(host);
  // The peer protocol binds its two ports by number, while a host may also
  // hold sockets bound to port 0 (a link's LAN endpoint, a test's own peer
  // client): should one of those be drawn onto 41527, the fixed bind fails
  // for as long as it lives. Reserved ports are never drawn but may still
  // be bound by number.
  const std::string peerPorts =
      std::to_string(PeerSocket::kBasePort) + "-" + std::to_string(PeerSocket::kBasePort + 1);
  return exec(host, "ip link set lo up && sysctl -qw net.ipv6.conf.all.accept_dad=0 "
                    "net.ipv6.conf.default.accept_dad=0 net.ipv4.ip_local_reserved_ports=" + peerPorts +
                    " >/dev/null") == 0;
}

bool NetLab::link(const std::string& hostA, const std::string& ifA, const std::string& cidrA,
                  const std::string& hostB, const std::string& ifB, const std::string& cidrB) {
  std::string a = nsName(hostA), b = nsName(hostB);
  if (!sh("ip -n " + a + " link add " + ifA + " type veth peer name " + ifB + " netns " + b)) {
    return false;
  }
  if (!cidrA.empty() && !sh("ip -n " + a + " addr add " + cidrA + " dev " + ifA)) return false;
  if (!cidrB.empty() && !sh("ip -n " + b + " addr add " + cidrB + " dev " + ifB)) return false;
  return sh("ip -n " + a + " link set " + ifA + " up && ip -n " + b + " link set " + ifB + " up");
}

bool NetLab::bridge(const std::string& host, const std::string& name, const std::string& cidr) {
  std::string n = nsName(host);
  if (!sh("ip -n " + n + " link add " + name + " type bridge")) return false;
  if (!cidr.empty() && !sh("ip -n " + n + " addr add " + cidr + " dev " + name)) return false;
  return sh("ip -n " + n + " link set " + name + " up");
}

bool NetLab::attach(const std::string& host, const std::string& ifName,
                    const std::string& bridgeName) {
  return sh("ip -n " + nsName(host) + " link set " + ifName + " master " + bridgeName);
}

bool NetLab::defaultRoute(const std::string& host, const std::string& via) {
  return sh("ip -n " + nsName(host) + " route add default via " + via);
}

bool NetLab::nat(const std::string& router, const std::string& wanIf, bool cone,
                 const std::string& privateHost, const std::string& ports) {
  std::string rules =
      "sysctl -qw net.ipv4.ip_forward=1 >/dev/null && nft add table ip nat && "
      "nft \"add chain ip nat post { type nat hook postrouting priority 100 ; }\" && "
      "nft \"add chain ip nat pre { type nat hook prerouting priority -100 ; }\" && ";
  if (cone) {
    rules += "nft add rule ip nat post oifname " + wanIf + " masquerade";
    if (!privateHost.empty()) {
      rules += " && nft add rule ip nat pre iifname " + wanIf + " udp dport " + ports +
               " dnat to " + privateHost;
    }
  } else {
    rules += "nft add rule ip nat post oifname " + wanIf + " masquerade fully-random";
  }
  return exec(router, rules) == 0;
}

bool NetLab::forwardLoss(const std::string& router, int percent) {
  std::string rules =
      "nft add table inet loss && "
      "nft \"add chain inet loss drops { type filter hook forward priority 0 ; }\" && "
      "nft add rule inet loss drops udp sport != 9000-9001 udp dport != 9000-9001 numgen random mod "
      "100 \\< " + std::to_string(percent) + " drop";
  return exec(router, rules) == 0;
}

// Unmarked packets take htb's direct queue, which is always served first;
// marked ones wait for the slow class (one ~1400-byte packet per 1.4 ms,
// at most 16 queued: up to ~23 ms behind), so later packets overtake them.
// The mark is the packet priority naming the class (major 1: minor 2),
// which htb reads itself: no tc filter module is needed. Before the queue
// every IPv4 packet gets its send order in the identification field, which
// unfragmentable UDP does not use, so a receiver can tell what was overtaken.
// (nftables 1.0 turns the 32-bit count to network order and then writes its
// first two bytes: the shift puts the count there. Should a later version
// write the low half, every number reads 0 and PathOrderWatch says so.)
bool NetLab::reorderOn(const std::string& host, const std::string& ifName, int percent,
                       std::string* why) {
  std::string out;
  std::string qdisc = "tc qdisc add dev " + ifName + " root handle 1: htb && "
                      "tc class add dev " + ifName + " parent 1: classid 1:2 htb rate 8mbit "
                      "ceil 8mbit && tc qdisc add dev " + ifName + " parent 1:2 pfifo limit 16";
  if (exec(host, "(" + qdisc + ") 2>&1", &out) != 0) {
    *why = "tc cannot set up an htb qdisc here: " + out;
    return false;
  }
  std::string rules =
      "nft add table inet reorder && "
      "nft \"add chain inet reorder out { type filter hook postrouting priority 0 ; }\" && "
      "nft add rule inet reorder out oifname " + ifName +
      " ip id set numgen inc mod 65536 \\<\\< 16 && "
      "nft add rule inet reorder out oifname " + ifName +
      " udp sport != 9000-9001 udp dport != 9000-9001 numgen random mod 100 \\< " +
      std::to_string(percent) + " meta priority set 1:2";
  if (exec(host, "(" + rules + ") 2>&1", &out) != 0) {
    *why = "nftables cannot number or mark packets here: " + out;
    return false;
  }
  return true;
}

long NetLab::heldBackPackets(const std::string& host, const std::string& ifName) {
  std::string out;
  if (exec(host, "tc -s class show dev " + ifName + " classid 1:2", &out) != 0) return -1;
  // "... Sent 285516 bytes 198 pkt (dropped 38, ..."
  size_t bytes = out.find(" bytes ");
  if (bytes == std::string::npos) return -1;
  return std::strtol(out.c_str() + bytes + 7, nullptr, 10);
}

bool NetLab::runIn(const std::string& host, const std::function<void()>& fn) {
  std::string path = "/var/run/netns/" + nsName(host);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool entered = false;
  std::thread t([&] {
    entered = setns(fd, CLONE_NEWNET) == 0;
    if (entered) fn();
  });
  t.join();
  close(fd);
  return entered;
}
