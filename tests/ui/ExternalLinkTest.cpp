/*
 * Checks which addresses may be handed to the system, which host is read from them, and that a
 * refused address does not reach the opener.
 */
#include "ui/dialogs/ExternalLink.h"

#include <gtest/gtest.h>

TEST(ExternalLink, OnlyPlainWebAddressesWithAHostAreAcceptable) {
  struct Case {
    std::string url;
    const char* host;  // "" when refused
  } cases[] = {
      {"https://status.example.org/31", "status.example.org"},
      {"HTTP://Example.org", "Example.org"},
      {"http://10.0.0.7:8080/admin", "10.0.0.7"},
      {"https://user@real.example/x", "real.example"},  // the host is what follows the user part
      {"https://bank.example@evil.example/", "evil.example"},
      {"", ""},
      {"ftp://example.org", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"https://", ""},
      {"https:///path", ""},
      {"http://a b", ""},
      {"http://a\tb", ""},
      {"https://example.org/\x7f", ""},
      {"https://example.org:0/", ""},
      {"https://example.org:65536/", ""},
      {"https://example.org:/", ""},
      {"https://exa_mple.org/", ""},
      {"https://" + std::string(ExternalLink::kMaxLength, 'a'), ""},
  };
  for (const Case& c : cases) {
    // Shortened because of the overlong last case.
    SCOPED_TRACE(c.url.substr(0, 60));
    EXPECT_EQ(ExternalLink::isAcceptable(c.url), *c.host != '\0');
    if (*c.host) EXPECT_EQ(ExternalLink::hostOf(c.url), c.host);
  }
}

TEST(ExternalLink, BuiltInAddressesOpenAtOnceAndRefusedOnesNever) {
  std::vector<std::string> opened;
  // The opener is shared by the whole process and this one refers to a local list, so it must be
  // reset before the test ends.
  ExternalLink::setOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(ExternalLink::open("https://www.example.org/group", ExternalLink::Kind::kBuiltIn));
  EXPECT_FALSE(ExternalLink::open("file:///etc/passwd", ExternalLink::Kind::kBuiltIn));
  EXPECT_FALSE(ExternalLink::open("http://a b", ExternalLink::Kind::kServer));
  ExternalLink::setOpener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.org/group"});
}
