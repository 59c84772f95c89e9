// The secret store in force on this platform: the platform's owner-only file
// behind the store interface the session uses. Any thread; the file store
// serialises its own reads and writes.
#pragma once

#include <string>

#include "FileSecretStore.h"
#include "core/base/SecretStore.h"

class PlatformSecretStore : public SecretStore {
 public:
  bool read(const std::string& name, std::string* value) override { return file_.read(name, value); }
  bool write(const std::string& name, const std::string& value) override { return file_.write(name, value); }
  bool erase(const std::string& name) override { return file_.erase(name); }

 private:
  FileSecretStore file_;
};
