// The user folders in force on this platform: the desktop's xdg-user-dirs
// settings behind the interface the screens use. Any thread; stateless.
#pragma once

#include <string>

#include "XdgUserDirs.h"
#include "core/base/UserFolders.h"

class PlatformUserFolders : public UserFolders {
 public:
  std::string videos() override { return XdgUserDirs::videos(); }
};
