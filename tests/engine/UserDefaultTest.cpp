/*
 * Checks the settings store through its singleton: defaults, exact values after a reload, file
 * permissions, and what is left on disk after a crash or damage. Each test works under its own
 * WritableHome, and those that inspect the file find it at home/UserDefault.xml. The singleton
 * keeps values in memory, so a test that wants to see what the disk holds destroys the instance
 * first and lets the next getInstance() load the file.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "support/TempDir.h"

using cocos2d::UserDefault;
using testsupport::WritableHome;

namespace {

mode_t modeOf(const std::string& path) {
  // Zeroed so that a path that cannot be read yields mode 0, which matches neither expected mode.
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(UserDefault, DefaultsWhenAbsent) {
  WritableHome home;
  UserDefault* ud = UserDefault::getInstance();
  EXPECT_EQ(ud->getIntegerForKey("Mode", 7), 7);
  EXPECT_TRUE(ud->getBoolForKey("isShowTutorial", true));
  EXPECT_EQ(ud->getStringForKey("Token", "none"), "none");
  EXPECT_EQ(ud->getStringForKey("Token"), "");
}

TEST(UserDefault, ValuesSurviveRestartExactly) {
  WritableHome home;
  // Each pair is a way for text to get lost in XML: outer spaces, markup characters, a key
  // starting with a digit (not allowed as an element name), a line break, an empty value and
  // multi-byte characters.
  const std::pair<const char*, std::string> strings[] = {
      {"Username", "  two  spaces  "},
      {"Token", "a&b<c>d\"e'f"},
      {"12-34", "per-user key with a dash"},
      {"Password", "line one\nline two"},
      {"Empty", ""},
      {"Utf8", "\xe6\x97\xa5\xe6\x9c\xac"},
  };
  UserDefault* ud = UserDefault::getInstance();
  for (const auto& [key, value] : strings) ud->setStringForKey(key, value);
  ud->setIntegerForKey("Mode", -3);
  ud->setBoolForKey("isFirstRun", false);
  ASSERT_TRUE(ud->flush());

  UserDefault::destroyInstance();
  ud = UserDefault::getInstance();
  // The default "absent" tells a stored empty string from a lost one.
  for (const auto& [key, value] : strings) EXPECT_EQ(ud->getStringForKey(key, "absent"), value) << key;
  EXPECT_EQ(ud->getIntegerForKey("Mode"), -3);
  EXPECT_FALSE(ud->getBoolForKey("isFirstRun", true));
}

TEST(UserDefault, FileAndFolderArePrivate) {
  WritableHome home;
  UserDefault::getInstance()->setStringForKey("privateKey", "secret");
  ASSERT_TRUE(UserDefault::getInstance()->flush());
  EXPECT_EQ(modeOf(home.file("home/UserDefault.xml")), 0600u);
  EXPECT_EQ(modeOf(home.file("home")), 0700u);
}

TEST(UserDefault, CrashBeforeRenameKeepsOldFile) {
  WritableHome home;
  UserDefault::getInstance()->setStringForKey("Token", "old");
  ASSERT_TRUE(UserDefault::getInstance()->flush());
  std::string before = testsupport::readFile(home.file("home/UserDefault.xml"));

  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child inherits the store and dies in the hook, after the new contents are prepared but
  // before they replace the file. Status 9 proves the hook was reached; 0 would mean the change
  // never got as far as the rename. _exit skips destructors, so the child does not tear down the
  // parent's home.
  if (child == 0) {
    UserDefault::setBeforeRenameHookForTest([] { _exit(9); });
    UserDefault::getInstance()->setStringForKey("Token", "new");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);

  EXPECT_EQ(testsupport::readFile(home.file("home/UserDefault.xml")), before);
  // The parent's memory still holds "old", so only a fresh instance shows what the file says.
  UserDefault::destroyInstance();
  EXPECT_EQ(UserDefault::getInstance()->getStringForKey("Token"), "old");
}

// A settings file that is damaged in any way a disk or a crash damages it,
// or that is valid but too large to be rewritten at every change, is moved
// aside and the store starts empty; a large one within the bound loads.
TEST(UserDefault, DamagedOrOversizeFilesAreMovedAside) {
  const std::string valid = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<userDefaultRoot>\n"
                            "    <entry key=\"Username\">\xe5\xbc\xa0\xe4\xb8\x89</entry>\n</userDefaultRoot>\n";
  // Builds a valid file of exactly the given length. The markup takes 34 + 26 = 60 bytes and the
  // value fills the rest, so a length below 60 would wrap around.
  auto sized = [](size_t bytes) {
    const std::string head = "<userDefaultRoot><entry key=\"Big\">";
    const std::string tail = "</entry></userDefaultRoot>";
    return head + std::string(bytes - head.size() - tail.size(), 'v') + tail;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool kept;
  } cases[] = {
      {"whole", valid, true},
      {"cut inside a character", valid.substr(0, valid.find("\xe4")+1), false},
      {"empty", "", false},
      {"zeros", std::string(4096, '\0'), false},
      {"valid, at the bound", sized(UserDefault::kMaxFileBytes), true},
      {"valid, over the bound", sized(UserDefault::kMaxFileBytes + 1), false},
  };
  for (const Case& c : cases) {
    WritableHome home;
    cocos2d::FileUtils::getInstance()->getWritablePath();
    ASSERT_TRUE(testsupport::writeFile(home.file("home/UserDefault.xml"), c.bytes)) << c.name;
    UserDefault* ud = UserDefault::getInstance();
    // The whole file holds Username and the sized ones hold Big, so either key shows that a load
    // succeeded.
    bool loaded = !ud->getStringForKey("Username").empty() || !ud->getStringForKey("Big").empty();
    EXPECT_EQ(loaded, c.kept) << c.name;
    EXPECT_EQ(access(home.file("home/UserDefault.xml.bad").c_str(), F_OK) == 0, !c.kept) << c.name;
  }
}

TEST(UserDefault, CorruptFileStartsEmptyAndIsKept) {
  WritableHome home;
  cocos2d::FileUtils::getInstance()->getWritablePath();
  ASSERT_TRUE(testsupport::writeFile(home.file("home/UserDefault.xml"), "<userDefaultRoot><entry"));
  EXPECT_EQ(UserDefault::getInstance()->getStringForKey("Token", "none"), "none");
  EXPECT_EQ(access(home.file("home/UserDefault.xml.bad").c_str(), F_OK), 0);
}
