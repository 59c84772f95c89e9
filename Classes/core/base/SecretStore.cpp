/*
 * Keeps two slots under one mutex, an installed store that is owned and a platform store that is
 * only borrowed, and picks between them on each get(). The lock covers the choice alone, not the
 * use of the returned pointer, so install() must not run while another thread still works with the
 * old store.
 */
#include "core/base/SecretStore.h"

#include <mutex>

#include "cocos2d.h"

namespace {

std::mutex gStoreMutex;
// Before the platform's store is given (a start-up fault): nothing is kept.
class NoSecretStore : public SecretStore {
 public:
  bool read(const std::string&, std::string*) override { return false; }
  bool write(const std::string& name, const std::string&) override {
    cocos2d::log("SecretStore: no platform store, \"%s\" not kept", name.c_str());
    return false;
  }
  // Nothing is held here, so the name is absent afterwards and erasing counts as done.
  bool erase(const std::string&) override { return true; }
};

SecretStore* gPlatform = nullptr;
std::unique_ptr<SecretStore> gInstalled;

}  // namespace

SecretStore* SecretStore::get() {
  std::lock_guard<std::mutex> guard(gStoreMutex);
  if (gInstalled) return gInstalled.get();
  if (gPlatform) return gPlatform;
  static NoSecretStore none;
  return &none;
}

void SecretStore::setPlatformStore(SecretStore* store) {
  std::lock_guard<std::mutex> guard(gStoreMutex);
  gPlatform = store;
}

void SecretStore::install(std::unique_ptr<SecretStore> store) {
  std::lock_guard<std::mutex> guard(gStoreMutex);
  gInstalled = std::move(store);
}
