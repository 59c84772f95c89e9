/*
 * Tests the gateway client first on plain strings and then against a scripted gateway on loopback,
 * whose mode name selects how it behaves. Each gateway test points the search at the script's UDP
 * port and runs discover before making calls, since the calls need the gateway it finds. The
 * script's log shows which requests really went out, so a refused call can be told from one that
 * merely failed.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>

#include "NetLab.h"
#include "P2PTestSupport.h"
#include "core/lan/UpnpGatewayClient.h"
#include "support/ScriptedGateway.h"
#include "support/TempDir.h"

// The three accepted answers spell the header name in different cases, so the match must ignore
// case. The output strings are compared only where parsing should succeed.
TEST(UpnpGatewayClient, ReadsTheLocationOfAnSsdpAnswer) {
  struct Case {
    const char* what;
    std::string answer;
    bool ok;
    std::string host, port, path;
  };
  const Case cases[] = {
      {"host, port 5000 and a one-segment path", "HTTP/1.1 200 OK\r\nLocation: http://192.168.1.1:5000/rootDesc.xml\r\n\r\n",
       true, "192.168.1.1", "5000", "/rootDesc.xml"},
      {"no port: the HTTP default", "HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.1/igd.xml\r\n\r\n", true, "10.0.0.1", "80",
       "/igd.xml"},
      {"no path", "HTTP/1.1 200 OK\r\nlocation: http://10.0.0.1:1900\r\n\r\n", true, "10.0.0.1", "1900", "/"},
      {"no Location at all", "HTTP/1.1 200 OK\r\nST: x\r\n\r\n", false, "", "", ""},
      {"no scheme", "HTTP/1.1 200 OK\r\nLocation: 10.0.0.1:80/x\r\n\r\n", false, "", "", ""},
      {"a port that is no number", "HTTP/1.1 200 OK\r\nLocation: http://10.0.0.1:8o/x\r\n\r\n", false, "", "", ""},
      {"a host name, not an address", "HTTP/1.1 200 OK\r\nLocation: http://router.lan:80/x\r\n\r\n", false, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string host, port, path;
    EXPECT_EQ(UpnpGatewayClient::parseLocation(c.answer, &host, &port, &path), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.what;
    EXPECT_EQ(port, c.port) << c.what;
    EXPECT_EQ(path, c.path) << c.what;
  }
}

TEST(UpnpGatewayClient, OnlyStatus200Succeeds) {
  EXPECT_EQ(UpnpGatewayClient::statusOf("HTTP/1.1 200 OK\r\n"), "200");
  EXPECT_EQ(UpnpGatewayClient::statusOf("HTTP/1.1 500 Internal Server Error\r\n"), "500");
  // The whole status word is returned, so 2000 cannot pass for 200 by its first three digits.
  EXPECT_EQ(UpnpGatewayClient::statusOf("HTTP/1.1 2000 \r\n"), "2000");
  EXPECT_EQ(UpnpGatewayClient::statusOf(""), "");
  EXPECT_EQ(UpnpGatewayClient::xmlTagValue("<a><b>x</b></a>", "b"), "x");
  // A tag that is never closed gives an empty value, not the rest of the text.
  EXPECT_EQ(UpnpGatewayClient::xmlTagValue("<b>open", "b"), "");
}

using testsupport::ScriptedGateway;

TEST(UpnpGatewayClient, MapsListsAndReadsTheExternalAddress) {
  ScriptedGateway gw;
  ASSERT_TRUE(gw.start("normal"));
  UpnpGatewayClient client;
  client.setSearchTarget("127.0.0.1", gw.udp);
  ASSERT_EQ(client.discover(), 0);
  EXPECT_EQ(client.controlUrl(), "/ctl/IPConn");
  EXPECT_EQ(client.getExternalIPAddress(), "198.18.0.7");

  // The description holds each character that would break the XML, so the log shows whether all of
  // them were escaped.
  PortMappingEntry entry{"10.0.0.9", "554", "10554", "TCP", "cam <&> \"9\""};
  EXPECT_EQ(client.addPortMapping(entry), 0);
  EXPECT_NE(gw.log().find("<NewPortMappingDescription>cam &lt;&amp;&gt; &quot;9&quot;</NewPortMappingDescription>"),
            std::string::npos)
      << "the description is escaped, never pasted as XML";
  // An empty description is replaced by a default text before sending.
  PortMappingEntry unnamed{"10.0.0.9", "80", "8080", "TCP", ""};
  EXPECT_EQ(client.addPortMapping(unnamed), 0);
  EXPECT_NE(gw.log().find("<NewPortMappingDescription>Skerrion</NewPortMappingDescription>"), std::string::npos);

  // The listing has no count to go by: it asks for index 0, 1, 2 and so on until one fails. Three
  // mappings therefore cost four requests.
  std::vector<PortMappingEntry> list = client.listPortMappings();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].internalClient, "10.0.0.4");
  EXPECT_EQ(list[2].externalPort, "18002");
  size_t asked = 0;
  for (size_t at = gw.log().find("#GetGenericPortMappingEntry"); at != std::string::npos;
       at = gw.log().find("#GetGenericPortMappingEntry", at + 1)) {
    ++asked;
  }
  EXPECT_EQ(asked, 4u) << "three mappings, then the index that fails";
}

TEST(UpnpGatewayClient, RefusesEntriesThatWouldChangeTheRequest) {
  ScriptedGateway gw;
  ASSERT_TRUE(gw.start("normal"));
  UpnpGatewayClient client;
  client.setSearchTarget("127.0.0.1", gw.udp);
  ASSERT_EQ(client.discover(), 0);
  // Each entry breaks one rule: markup in the address, a letter in a port, a port above 65535,
  // markup in the protocol. Unlike the description, these fields are refused and not escaped.
  const PortMappingEntry bad[] = {
      {"10.0.0.9</NewInternalClient><x>", "554", "10554", "TCP", "d"},
      {"10.0.0.9", "55a", "10554", "TCP", "d"},
      {"10.0.0.9", "554", "70000", "TCP", "d"},
      {"10.0.0.9", "554", "10554", "TCP<", "d"},
  };
  for (const PortMappingEntry& e : bad) EXPECT_EQ(client.addPortMapping(e), -1);
  EXPECT_EQ(gw.log().find("AddPortMapping"), std::string::npos) << "nothing was sent";
}

TEST(UpnpGatewayClient, MalformedAndSilentGatewaysFailCleanly) {
  {
    ScriptedGateway gw;  // every index answers: the listing stops at its cap
    ASSERT_TRUE(gw.start("endless"));
    UpnpGatewayClient client;
    client.setSearchTarget("127.0.0.1", gw.udp);
    ASSERT_EQ(client.discover(), 0);
    EXPECT_EQ(client.listPortMappings().size(), static_cast<size_t>(UpnpGatewayClient::kMaxListedMappings));
  }
  {
    ScriptedGateway gw;  // Location without a port: port 80, nothing there
    ASSERT_TRUE(gw.start("noport"));
    UpnpGatewayClient client;
    client.setSearchTarget("127.0.0.1", gw.udp);
    client.setTimeouts(20000, 300);
    EXPECT_LT(client.discover(), 0);
    // The default port was taken from the answer even though the connection then failed, which
    // shows that parsing was not the step that stopped discovery.
    EXPECT_EQ(client.port(), "80");
  }
  for (const char* mode : {"status2000", "fault", "silent"}) {
    ScriptedGateway gw;
    ASSERT_TRUE(gw.start(mode));
    UpnpGatewayClient client;
    client.setSearchTarget("127.0.0.1", gw.udp);
    client.setTimeouts(20000, 300);
    // Discovery succeeds in all three modes, so the failures below come from the calls themselves.
    // Each kind of call has its own failure value: -1, an empty string or an empty list.
    ASSERT_EQ(client.discover(), 0) << mode;
    EXPECT_EQ(client.addPortMapping({"10.0.0.9", "554", "10554", "TCP", "d"}), -1) << mode;
    EXPECT_EQ(client.getExternalIPAddress(), "") << mode;
    EXPECT_TRUE(client.listPortMappings().empty()) << mode;
  }
  UpnpGatewayClient nobody;  // nothing answers the search
  nobody.setSearchTarget("127.0.0.1", 9);
  nobody.setTimeouts(200, 200);
  EXPECT_LT(nobody.discover(), 0);
  EXPECT_EQ(nobody.addPortMapping({"10.0.0.9", "554", "10554", "TCP", "d"}), -1) << "no gateway, no call";
}

TEST(UpnpGatewayClient, OnlyTheAnsweringLanDeviceIsAskedForItsDescription) {
  struct Case {
    const char* address;
    bool lan;
  } cases[] = {{"192.168.1.1", true}, {"10.255.0.1", true},  {"172.16.0.1", true},   {"172.31.255.254", true},
               {"172.32.0.1", false}, {"169.254.3.4", true}, {"127.0.0.2", true},    {"8.8.8.8", false},
               {"192.169.0.1", false}, {"", false},          {"router.lan", false}, {"10.0.0", false}};
  for (const Case& c : cases) EXPECT_EQ(UpnpGatewayClient::isLanAddress(c.address), c.lan) << c.address;

  ScriptedGateway gw;  // answers from 127.0.0.1, names 127.0.0.2
  ASSERT_TRUE(gw.start("elsewhere"));
  UpnpGatewayClient client;
  client.setSearchTarget("127.0.0.1", gw.udp);
  client.setTimeouts(20000, 300);
  EXPECT_LT(client.discover(), 0);
  EXPECT_EQ(client.host(), "") << "no description was fetched";
}

TEST(UpnpGatewayClient, NoCallGoesOutOnceStopped) {
  ScriptedGateway gw;
  ASSERT_TRUE(gw.start("endless"));
  UpnpGatewayClient client;
  client.setSearchTarget("127.0.0.1", gw.udp);
  ASSERT_EQ(client.discover(), 0);
  // The flag is set only after discovery, so the client has a gateway it could call. In this mode
  // every index answers, so an empty list can only come from the stop, and the empty log confirms
  // that neither call was sent.
  std::atomic<bool> stop{true};
  client.setStopFlag(&stop);
  EXPECT_TRUE(client.listPortMappings().empty());
  EXPECT_EQ(client.addPortMapping({"10.0.0.9", "554", "10554", "TCP", "d"}), -1);
  EXPECT_EQ(gw.log(), "");
}
