// Port mapping against a real gateway: miniupnpd as the router of an
// emulated home, checked with the upnpc client from the same LAN.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MiniUpnpd.h"
#include "NetLab.h"
#include "core/lan/UpnpGatewayClient.h"

namespace {

const char* kRouterLan = "10.0.5.1";
const char* kClientIp = "10.0.5.2";

// "TCP 10554->10.0.5.2:554 'desc'" for each mapping row of `upnpc -l`.
std::set<std::string> upnpcRows(const std::string& out) {
  static const std::regex row(R"(^\s*\d+\s+(TCP|UDP)\s+(\d+)->([0-9.]+):(\d+)\s+'([^']*)')");
  std::set<std::string> rows;
  std::istringstream lines(out);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (!std::regex_search(line, m, row)) continue;
    rows.insert(m[1].str() + " " + m[2].str() + "->" + m[3].str() + ":" + m[4].str() + " '" + m[5].str() + "'");
  }
  return rows;
}

std::string rowOf(const PortMappingEntry& e) {
  return e.protocol + " " + e.externalPort + "->" + e.internalClient + ":" + e.internalPort + " '" +
         e.description + "'";
}

// lan: the home's client; gw: its router running miniupnpd; isp: the far end
// of the router's WAN link. Nothing links these hosts to anything else, and
// the router has no default route.
class UpnpOnRealGateway : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!NetLab::available(&why)) GTEST_SKIP() << why;
    if (!MiniUpnpd::available(&why)) GTEST_SKIP() << why;
    lab = std::make_unique<NetLab>();
    for (const char* h : {"lan", "gw", "isp"}) ASSERT_TRUE(lab->addHost(h)) << h;
    ASSERT_TRUE(lab->link("lan", "eth0", std::string(kClientIp) + "/24", "gw", "lan0",
                          std::string(kRouterLan) + "/24"));
    ASSERT_TRUE(lab->link("gw", "wan0", "198.18.0.1/30", "isp", "up0", "198.18.0.2/30"));
    ASSERT_TRUE(lab->defaultRoute("lan", kRouterLan));
    gateway = std::make_unique<MiniUpnpd>(lab.get());
    ASSERT_TRUE(gateway->start("gw", "wan0", "lan0", "10.0.5.0/24", &why)) << why;
  }
  void TearDown() override {
    gateway.reset();
    lab.reset();
  }

  // Our client, found the gateway from the LAN host; the calls run there too.
  void inLan(const std::function<void(UpnpGatewayClient&)>& fn) {
    ASSERT_TRUE(lab->runIn("lan", [&] { fn(client); }));
  }
  void discover() {
    int found = -1;
    inLan([&](UpnpGatewayClient& c) {
      // miniupnpd answers a search after a random delay of up to a few
      // seconds, later still on a loaded machine; the search ends at the
      // first answer, so the allowance costs nothing when it comes.
      c.setTimeouts(20000, 5000);
      found = c.discover();
    });
    ASSERT_EQ(found, 0) << "gateway log:\n" << gateway->log();
    EXPECT_EQ(client.host(), kRouterLan);
  }
  std::set<std::string> upnpcList() {
    std::string out;
    EXPECT_EQ(lab->exec("lan", "timeout 20 upnpc -l 2>&1", &out), 0) << out;
    return upnpcRows(out);
  }

  std::unique_ptr<NetLab> lab;
  std::unique_ptr<MiniUpnpd> gateway;
  UpnpGatewayClient client;
};

TEST_F(UpnpOnRealGateway, MappingsMadeShowInUpnpcAndInOurListing) {
  ASSERT_NO_FATAL_FAILURE(discover());
  const PortMappingEntry made[] = {
      {kClientIp, "554", "10554", "TCP", "yard cam 1"},
      {kClientIp, "6000", "16000", "UDP", ""},  // the name the gateway shows then
  };
  std::string external;
  std::vector<int> added;
  inLan([&](UpnpGatewayClient& c) {
    external = c.getExternalIPAddress();
    for (const PortMappingEntry& e : made) added.push_back(c.addPortMapping(e));
  });
  EXPECT_EQ(external, MiniUpnpd::kExternalIp);
  ASSERT_EQ(added, (std::vector<int>{0, 0})) << gateway->log();

  std::set<std::string> rows = upnpcList();
  EXPECT_TRUE(rows.count(rowOf(made[0]))) << "upnpc -l lists the TCP mapping";
  PortMappingEntry unnamed = made[1];
  unnamed.description = "Skerrion";
  EXPECT_TRUE(rows.count(rowOf(unnamed))) << "upnpc -l lists the UDP mapping under the default name";

  // One made by upnpc: our listing reads the gateway, not what we sent.
  std::string out;
  ASSERT_EQ(lab->exec("lan", "timeout 20 upnpc -e by-upnpc -a 10.0.5.2 7000 17000 TCP 2>&1", &out), 0) << out;
  std::vector<PortMappingEntry> listed;
  inLan([&](UpnpGatewayClient& c) { listed = c.listPortMappings(); });
  std::set<std::string> ours;
  for (const PortMappingEntry& e : listed) ours.insert(rowOf(e));
  EXPECT_EQ(ours, upnpcList());
  EXPECT_EQ(ours.size(), 3u);
  EXPECT_TRUE(ours.count("TCP 17000->10.0.5.2:7000 'by-upnpc'"));
}

TEST_F(UpnpOnRealGateway, ARefusedMappingIsAnErrorAndNotListed) {
  ASSERT_NO_FATAL_FAILURE(discover());
  struct Case {
    const char* what;
    PortMappingEntry entry;
  };
  const Case cases[] = {
      {"another LAN host's ports (the gateway lets a host map only itself)",
       {"10.0.5.9", "554", "10555", "TCP", "other"}},
      {"an external port the gateway's rules deny", {kClientIp, "554", "80", "TCP", "low"}},
  };
  for (const Case& c : cases) {
    int added = 0;
    inLan([&](UpnpGatewayClient& cl) { added = cl.addPortMapping(c.entry); });
    EXPECT_EQ(added, -1) << c.what;
  }
  EXPECT_TRUE(upnpcList().empty());
  std::vector<PortMappingEntry> listed{PortMappingEntry{}};
  inLan([&](UpnpGatewayClient& c) { listed = c.listPortMappings(); });
  EXPECT_TRUE(listed.empty());
}

}  // namespace
