/*
 * Chooses one source of folders under a mutex: the installed one, owned here, goes before the
 * platform's, which is borrowed. install() destroys the source it replaces, so no thread may still
 * be using that pointer from get().
 */
#include "core/base/UserFolders.h"

#include <mutex>

namespace {

std::mutex gFoldersMutex;

class NoUserFolders : public UserFolders {
 public:
  std::string videos() override { return ""; }
};

UserFolders* gPlatformFolders = nullptr;
std::unique_ptr<UserFolders> gInstalledFolders;

}  // namespace

UserFolders* UserFolders::get() {
  std::lock_guard<std::mutex> guard(gFoldersMutex);
  if (gInstalledFolders) return gInstalledFolders.get();
  if (gPlatformFolders) return gPlatformFolders;
  static NoUserFolders none;
  return &none;
}

void UserFolders::setPlatform(UserFolders* folders) {
  std::lock_guard<std::mutex> guard(gFoldersMutex);
  gPlatformFolders = folders;
}

void UserFolders::install(std::unique_ptr<UserFolders> folders) {
  std::lock_guard<std::mutex> guard(gFoldersMutex);
  gInstalledFolders = std::move(folders);
}
