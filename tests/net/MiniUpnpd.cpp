#include "MiniUpnpd.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The chains the daemon fills, in the table and under the names its config
// below gives: a forward filter that drops what no mapping allows, and the
// NAT hooks its redirections go into.
const char* kRuleset =
    "table inet filter {\n"
    "  chain forward { type filter hook forward priority 0; policy drop; jump miniupnpd; }\n"
    "  chain miniupnpd { }\n"
    "  chain prerouting { type nat hook prerouting priority -100; policy accept; "
    "jump prerouting_miniupnpd; }\n"
    "  chain postrouting { type nat hook postrouting priority 100; policy accept; "
    "jump postrouting_miniupnpd; }\n"
    "  chain prerouting_miniupnpd { }\n"
    "  chain postrouting_miniupnpd { }\n"
    "}\n";

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

MiniUpnpd::~MiniUpnpd() { stop(); }

bool MiniUpnpd::available(std::string* why) {
  std::string out;
  if (testsupport::runCommand("command -v miniupnpd upnpc >/dev/null", &out) != 0) {
    *why = "miniupnpd or upnpc (miniupnpc) missing: run scripts/setup.sh";
    return false;
  }
  return true;
}

bool MiniUpnpd::start(const std::string& host, const std::string& wanIf, const std::string& lanIf,
                      const std::string& lanCidr, std::string* why, int timeoutMs) {
  std::string rules = dir_.file("rules.nft");
  std::string conf = dir_.file("miniupnpd.conf");
  // http_port 0: any free port, announced in the SSDP answers. Secure mode:
  // a LAN host may map ports to itself only, as on a home router.
  std::string text = "ext_ifname=" + wanIf + "\nlistening_ip=" + lanIf + "\next_ip=" + kExternalIp +
                     "\nhttp_port=0\nenable_upnp=yes\nenable_natpmp=no\nsecure_mode=yes\n"
                     "system_uptime=yes\nuuid=3d2a0b1e-7a51-4c0e-9d2b-6b3f0e5a1c42\n"
                     "lease_file=" + dir_.file("leases") +
                     "\nupnp_table_name=filter\nupnp_nat_table_name=filter\nupnp_forward_chain=miniupnpd\n"
                     "upnp_nat_chain=prerouting_miniupnpd\nupnp_nat_postrouting_chain=postrouting_miniupnpd\n"
                     "allow 1024-65535 " + lanCidr + " 1-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
  if (!testsupport::writeFile(rules, kRuleset) || !testsupport::writeFile(conf, text)) {
    *why = "cannot write the daemon's config";
    return false;
  }
  std::string nftOut;
  if (lab_->exec(host, "nft -f " + rules + " 2>&1", &nftOut) != 0) {
    *why = "nft refused the gateway's chains: " + nftOut;
    return false;
  }
  std::string logPath = dir_.file("miniupnpd.log");
  std::string pidPath = dir_.file("miniupnpd.pid");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string ns = lab_->nsName(host);
  // -d keeps it in the foreground, our child: stop() can reap it.
  std::vector<std::string> args = {"ip", "netns", "exec", ns, "miniupnpd", "-d", "-f", conf, "-P", pidPath};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid_, "ip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    *why = "cannot start ip netns exec miniupnpd";
    return false;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // It says it listens for HTTP before it opens the SSDP socket, and a
  // search sent in between is never answered: both must be there.
  auto searchable = [&] {
    std::string out;
    return lab_->exec(host, "ss -Hlun", &out) == 0 && out.find(":1900 ") != std::string::npos;
  };
  while (!listening() || !searchable()) {
    if (exited() || std::chrono::steady_clock::now() >= until) {
      *why = "miniupnpd did not come up; its log:\n" + log();
      return false;
    }
    pause(20);
  }
  return true;
}

void MiniUpnpd::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int waited = 0; waited < 5000; waited += 20) {
    if (exited()) return;
    pause(20);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string MiniUpnpd::log() const { return testsupport::readFile(dir_.file("miniupnpd.log")); }

bool MiniUpnpd::listening() const { return log().find("HTTP listening on port") != std::string::npos; }

bool MiniUpnpd::exited() {
  if (pid_ <= 0) return true;
  if (waitpid(pid_, nullptr, WNOHANG) == 0) return false;
  pid_ = -1;
  return true;
}
