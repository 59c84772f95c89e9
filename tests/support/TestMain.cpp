// Every test program starts as the program does: the application shell's
// hooks in place (screens, secret store, security state, alarms), so a test
// of one room sees the others as they run together.
#include <gtest/gtest.h>

#include "app/AppHooks.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  AppHooks::install();
  return RUN_ALL_TESTS();
}
