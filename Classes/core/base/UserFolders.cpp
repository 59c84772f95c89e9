#include "core/base/UserFolders.h"

#include <mutex>

namespace {

std::mutex gFoldersMutex;

class NoUserFolders : public UserFolders {
 public:
  std::string videos() override { return ""; }
};

UserFolders* gPlatform = nullptr;
std::unique_ptr<UserFolders> gInstalled;

}  // namespace

UserFolders* UserFolders::get() {
  std::lock_guard<std::mutex> guard(gFoldersMutex);
  if (gInstalled) return gInstalled.get();
  if (gPlatform) return gPlatform;
  static NoUserFolders none;
  return &none;
}

void UserFolders::setPlatform(UserFolders* folders) {
  std::lock_guard<std::mutex> guard(gFoldersMutex);
  gPlatform = folders;
}

void UserFolders::install(std::unique_ptr<UserFolders> folders) {
  std::lock_guard<std::mutex> guard(gFoldersMutex);
  gInstalled = std::move(folders);
}
