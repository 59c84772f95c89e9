// The place where this PC keeps its secrets (session token, device private
// key, security codes) apart from the plain settings store. Any thread; an
// implementation serialises its own reads and writes.
#pragma once

#include <memory>
#include <string>

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // False when the name is absent or the store cannot be read; a damaged
  // store reads as empty, so the caller goes on as if nothing were kept.
  virtual bool read(const std::string& name, std::string* value) = 0;
  // False when the value could not be kept durably.
  virtual bool write(const std::string& name, const std::string& value) = 0;
  // True when the name is absent afterwards.
  virtual bool erase(const std::string& name) = 0;

  // The store in force: the one installed, else the platform's own, else
  // one that keeps nothing (reads find nothing, writes fail), so a secret is
  // never put anywhere less safe.
  static SecretStore* get();
  // The platform's own store, given once at start by the application shell;
  // never freed, since a link thread may hold it while the process ends.
  static void setPlatformStore(SecretStore* store);
  // Replaces the store in force (null brings back the platform's own); the
  // caller keeps no pointer to the old one.
  static void install(std::unique_ptr<SecretStore> store);
};
