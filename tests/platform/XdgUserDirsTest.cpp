// The videos folder as the desktop names it: what `xdg-user-dir VIDEOS`
// prints for the same settings, and ~/Videos where the settings name none.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "XdgUserDirs.h"
#include "support/TempDir.h"

namespace {

// Sets a variable for the test's span, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string xdgUserDir(const std::string& home, const std::optional<std::string>& config) {
  std::string out;
  std::string env = std::string("env ") + (config ? "XDG_CONFIG_HOME='" + *config + "' " : "-u XDG_CONFIG_HOME ") +
                    "HOME='" + home + "' ";
  if (testsupport::runCommand(env + "xdg-user-dir VIDEOS", &out) != 0) return "(failed)";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(XdgUserDirsTest, TheVideosFolderIsTheOneTheDesktopNames) {
  testsupport::TempDir dir;
  const std::string home = dir.file("home");
  struct Case {
    const char* name;
    const char* settings;  // null: no settings file
    std::string expected;  // "~" stands for the home folder
    bool peerAgrees;       // xdg-user-dir prints the same
  };
  const Case cases[] = {
      {"the default", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "~/Videos", true},
      {"a translated name", "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Vid\xc3\xa9os\"\n",
       "~/Vid\xc3\xa9os", true},
      {"an absolute path", "XDG_VIDEOS_DIR=\"/srv/media/clips/\"\n", "/srv/media/clips", false},
      {"the last line wins", "XDG_VIDEOS_DIR=\"$HOME/old\"\nXDG_VIDEOS_DIR=\"$HOME/new\"\n", "~/new", true},
      {"escaped quotes", "XDG_VIDEOS_DIR=\"$HOME/My \\\"Films\\\"\"\n", "~/My \"Films\"", true},
      {"$HOME only as a prefix", "XDG_VIDEOS_DIR=\"$HOMEWARD/x\"\n", "~/Videos", false},
      {"only other folders", "XDG_MUSIC_DIR=\"$HOME/Music\"\n# XDG_VIDEOS_DIR=\"$HOME/no\"\n", "~/Videos", false},
      {"a relative path (not allowed)", "XDG_VIDEOS_DIR=\"Videos\"\n", "~/Videos", false},
      {"an unquoted value", "XDG_VIDEOS_DIR=$HOME/bare\n", "~/Videos", false},
      {"no settings file", nullptr, "~/Videos", false},
  };
  const bool havePeer = testsupport::runCommand("command -v xdg-user-dir >/dev/null") == 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string config = dir.file("config" + std::to_string(n++));
    ASSERT_EQ(testsupport::runCommand("mkdir -p '" + config + "' '" + home + "'"), 0);
    if (c.settings) ASSERT_TRUE(testsupport::writeFile(config + "/user-dirs.dirs", c.settings));
    std::string expected = c.expected[0] == '~' ? home + c.expected.substr(1) : c.expected;
    ScopedEnv homeEnv("HOME", home);
    ScopedEnv configEnv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(XdgUserDirs::videos(), expected);
    if (havePeer && c.peerAgrees) EXPECT_EQ(xdgUserDir(home, config), expected);
  }
}

// Without XDG_CONFIG_HOME the settings live in ~/.config; without a home
// there is no folder to name.
TEST(XdgUserDirsTest, TheSettingsFileFollowsTheEnvironment) {
  testsupport::TempDir dir;
  const std::string home = dir.file("home");
  ASSERT_EQ(testsupport::runCommand("mkdir -p '" + home + "/.config'"), 0);
  ASSERT_TRUE(testsupport::writeFile(home + "/.config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Clips\"\n"));
  {
    ScopedEnv homeEnv("HOME", home);
    ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(XdgUserDirs::settingsFile(), home + "/.config/user-dirs.dirs");
    EXPECT_EQ(XdgUserDirs::videos(), home + "/Clips");
    if (testsupport::runCommand("command -v xdg-user-dir >/dev/null") == 0) {
      EXPECT_EQ(xdgUserDir(home, std::nullopt), home + "/Clips");
    }
  }
  {
    ScopedEnv homeEnv("HOME", std::nullopt);
    ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(XdgUserDirs::videos(), "");
  }
}

}  // namespace
