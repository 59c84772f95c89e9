// Every test program starts as the program does: the application shell's
// hooks in place (screens, secret store, security state, alarms), so a test
// of one room sees the others as they run together.
//
// Each test process keeps its settings in a folder of its own: CTest runs
// many processes at once, and one that picks a language or a mode in a
// shared settings file would change what another reads mid-test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/AppHooks.h"

namespace {

std::string makeOwnHome() {
  const char* set = getenv("ORVENDALE_HOME");
  if (set && *set) return "";
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvendale-test-XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  setenv("ORVENDALE_HOME", pattern.c_str(), 1);
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string home = makeOwnHome();
  AppHooks::install();
  const int result = RUN_ALL_TESTS();
  if (!home.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  return result;
}
