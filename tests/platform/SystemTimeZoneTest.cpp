// The zone name the sign-in requests carry: from TZ, /etc/timezone or the
// /etc/localtime link, checked against the tz database, in a root of the
// test's own.
#include "SystemTimeZone.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <unistd.h>

#include "PlatformHooks.h"
#include "support/TempDir.h"

namespace {

class SystemTimeZoneTest : public ::testing::Test {
 protected:
  SystemTimeZoneTest() {
    for (const char* zone : {"Europe/Paris", "Asia/Tokyo", "America/Argentina/Buenos_Aires", "UTC"}) {
      std::string path = root.file(std::string("usr/share/zoneinfo/") + zone);
      testsupport::runCommand("mkdir -p \"$(dirname '" + path + "')\" && : > '" + path + "'");
    }
    testsupport::runCommand("mkdir -p '" + root.file("etc") + "'");
  }
  void writeTimezoneFile(const std::string& text) {
    testsupport::runCommand("printf '%s' '" + text + "' > '" + root.file("etc/timezone") + "'");
  }
  void linkLocaltime(const std::string& target) {
    unlink(root.file("etc/localtime").c_str());
    ASSERT_EQ(symlink(target.c_str(), root.file("etc/localtime").c_str()), 0);
  }
  testsupport::TempDir root;
};

}  // namespace

TEST_F(SystemTimeZoneTest, TzThenTheTimezoneFileThenTheLocaltimeLink) {
  writeTimezoneFile("Asia/Tokyo\n");
  linkLocaltime("/usr/share/zoneinfo/America/Argentina/Buenos_Aires");
  struct Case {
    const char* tz;
    const char* name;
  } cases[] = {
      {":Europe/Paris", "Europe/Paris"},
      {"Europe/Paris", "Europe/Paris"},
      {"/usr/share/zoneinfo/Europe/Paris", "Europe/Paris"},
      {"UTC", "UTC"},
      // Not a zone of the database: the system's own zone instead.
      {"CET-1CEST,M3.5.0,M10.5.0/3", "Asia/Tokyo"},
      {"../../etc/passwd", "Asia/Tokyo"},
      {"Europe/../Asia/Tokyo", "Asia/Tokyo"},
      {":", "Asia/Tokyo"},
      {"", "Asia/Tokyo"},
      {nullptr, "Asia/Tokyo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemTimeZone::nameFrom(c.tz, root.path()), c.name) << (c.tz ? c.tz : "(unset)");
  }
  writeTimezoneFile("Mars/Olympus\n");
  EXPECT_EQ(SystemTimeZone::nameFrom(nullptr, root.path()), "America/Argentina/Buenos_Aires");
  linkLocaltime("../usr/share/zoneinfo/Europe/Paris");  // the relative link Debian makes
  EXPECT_EQ(SystemTimeZone::nameFrom(nullptr, root.path()), "Europe/Paris");
  linkLocaltime("/etc/some-copy");
  EXPECT_EQ(SystemTimeZone::nameFrom(nullptr, root.path()), "");
}

// The sign-in requests' "timezone" comes from the information hook.
TEST_F(SystemTimeZoneTest, TheInformationHookGivesTheSystemsZone) {
  std::string name = getInfoString();
  if (!name.empty()) EXPECT_TRUE(SystemTimeZone::isKnownZone(name, "/")) << name;
  if (!SystemTimeZone::isKnownZone("Asia/Tokyo", "/")) GTEST_SKIP() << "no tz database here";
  const char* before = getenv("TZ");
  std::string saved = before ? before : "";
  setenv("TZ", ":Asia/Tokyo", 1);
  EXPECT_EQ(getInfoString(), "Asia/Tokyo");
  if (before) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}
