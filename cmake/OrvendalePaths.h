// Where this build's sources and binaries are, for the tests, benchmarks
// and stand-in peers that read fixtures from the checkout, and for the
// program's last place to look for its resources. The paths themselves are
// compiled once, into the build folder's own small library (from
// OrvendalePaths.cpp.in): every other object reads the same for any checkout,
// so a compiler cache shares it between clones.
#pragma once

const char* orvendaleSourceDir();
const char* orvendaleBinaryDir();
const char* orvendaleSourceResources();

#define ORVENDALE_SOURCE_DIR orvendaleSourceDir()
#define ORVENDALE_TEST_BINARY_DIR orvendaleBinaryDir()
#define ORVENDALE_SOURCE_RESOURCES orvendaleSourceResources()
