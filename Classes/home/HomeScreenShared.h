// What several home screens share: the hub's text ids, the text lookup and
// the viewer test. Sources include this, headers do not. UI thread only.
#pragma once

#include <string>

#include "core/base/AccountMode.h"
#include "core/session/AccountData.h"
#include "ui/texts/LanguageManager.h"

inline constexpr int kTextHubName = 407;
inline constexpr int kTextSiren = 408;
inline constexpr int kTextHubNoName = 412;  // "Hub Name can't be empty"

inline std::string text(int id) { return getLangString(id); }

inline bool viewerMode() { return AccountData::getInstance()->getMode() == kModeViewer; }
