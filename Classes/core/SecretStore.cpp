#include "core/SecretStore.h"

#include <mutex>

#include "FileSecretStore.h"

namespace {

std::mutex gStoreMutex;
// Never freed: a link thread may still hold the pointer while the process ends.
SecretStore* gStore = nullptr;
std::unique_ptr<SecretStore> gInstalled;

}  // namespace

SecretStore* SecretStore::get() {
  std::lock_guard<std::mutex> guard(gStoreMutex);
  if (gInstalled) return gInstalled.get();
  if (!gStore) gStore = new FileSecretStore();
  return gStore;
}

void SecretStore::install(std::unique_ptr<SecretStore> store) {
  std::lock_guard<std::mutex> guard(gStoreMutex);
  gInstalled = std::move(store);
}
