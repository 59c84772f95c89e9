// What every headless screen test does around its screens: the toolkit's
// design size and English texts, an empty event bus, frames handed to the
// bus as the link's job hands them, and a look at the texts shown.
// Test thread only.
#pragma once

#include <cstdint>
#include <string>

#include "support/SceneHarness.h"

namespace testsupport {

// Design and screen size 640 x 853, English texts, no bus listeners.
void resetScreenState();
// Hands a frame to the bus from the given sender, then runs one frame.
void deliverFrame(SceneHarness& harness, int sender, uint8_t cmd, uint8_t type, const std::string& body);
// The local day `daysAgo` days before today as the event lists write it
// (YYYY-MM-DD).
std::string dayText(int daysAgo);
// Some shown text holds the part.
bool showsText(const SceneHarness& harness, const std::string& part);

}  // namespace testsupport
