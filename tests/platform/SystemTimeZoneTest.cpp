// The zone name the sign-in requests carry: from TZ, /etc/timezone or the
// /etc/localtime link, checked against the tz database, in a root of the
// test's own. Only a zone the program's clock runs on is named.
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
    for (const char* zone : {"Europe/Paris", "Asia/Tokyo", "America/Argentina/Buenos_Aires", "UTC",
                             "posix/Europe/Paris", "right/Asia/Tokyo", "posixrules", "Factory"}) {
      std::string path = root.file(std::string("usr/share/zoneinfo/") + zone);
      testsupport::runCommand("mkdir -p \"$(dirname '" + path + "')\" && printf 'TZif2' > '" + path + "'");
    }
    // What else the folder holds: tables and notes, and the link back.
    testsupport::runCommand("printf '# leap seconds' > '" + root.file("usr/share/zoneinfo/leapseconds") + "'");
    testsupport::runCommand("ln -s /etc/localtime '" + root.file("usr/share/zoneinfo/localtime") + "'");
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
      // The same zone in the database's other trees.
      {"posix/Europe/Paris", "Europe/Paris"},
      {":right/Asia/Tokyo", "Asia/Tokyo"},
      {"/usr/share/zoneinfo/posix/Europe/Paris", "Europe/Paris"},
      // The clock runs on a rule or on what the C library makes of a name
      // it cannot find: no zone of the system's is true of it.
      {"CET-1CEST,M3.5.0,M10.5.0/3", ""},
      {"EST5", ""},
      {"Mars/Olympus", ""},
      {"../../etc/passwd", ""},
      {"Europe/../Asia/Tokyo", ""},
      {"posixrules", ""},
      {"Factory", ""},
      {"leapseconds", ""},
      {"posix/Factory", ""},
      {"right/", ""},
      // TZ empty is UTC to the C library.
      {"", "UTC"},
      // This system's own file.
      {":", "Asia/Tokyo"},
      {"localtime", "Asia/Tokyo"},
      {":/etc/localtime", "Asia/Tokyo"},
      {nullptr, "Asia/Tokyo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemTimeZone::nameFrom(c.tz, root.path()), c.name) << (c.tz ? c.tz : "(unset)");
  }
}

TEST_F(SystemTimeZoneTest, TheSystemsZoneFromItsFileOrItsLink) {
  struct Case {
    const char* timezoneFile;  // null: none
    const char* linkTarget;
    const char* name;
  } cases[] = {
      {"Asia/Tokyo\n", "/usr/share/zoneinfo/Europe/Paris", "Asia/Tokyo"},
      {"Mars/Olympus\n", "/usr/share/zoneinfo/America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
      {nullptr, "../usr/share/zoneinfo/Europe/Paris", "Europe/Paris"},  // the relative link Debian makes
      {"posix/Asia/Tokyo\n", "/usr/share/zoneinfo/Europe/Paris", "Asia/Tokyo"},
      {nullptr, "/usr/share/zoneinfo/posix/Europe/Paris", "Europe/Paris"},
      {nullptr, "/usr/share/zoneinfo/right/Asia/Tokyo", "Asia/Tokyo"},
      {"localtime\n", "/usr/share/zoneinfo/Europe/Paris", "Europe/Paris"},
      {"Factory\n", "/usr/share/zoneinfo/Factory", ""},
      {nullptr, "/usr/share/zoneinfo/posixrules", ""},
      {nullptr, "/usr/share/zoneinfo/localtime", ""},
      {nullptr, "/usr/share/zoneinfo/leapseconds", ""},
      {nullptr, "/etc/some-copy", ""},
  };
  for (const Case& c : cases) {
    unlink(root.file("etc/timezone").c_str());
    if (c.timezoneFile) writeTimezoneFile(c.timezoneFile);
    linkLocaltime(c.linkTarget);
    EXPECT_EQ(SystemTimeZone::nameFrom(nullptr, root.path()), c.name)
        << (c.timezoneFile ? c.timezoneFile : "(no file)") << " " << c.linkTarget;
  }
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
