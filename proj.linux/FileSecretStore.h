// This platform's place for secrets: one 0600 file in a 0700 folder of the
// writable path, replaced whole on each change. The application shell puts it
// behind the secret store. Any thread: one lock serialises every read and
// read-modify-write of the file.
#pragma once

#include <map>
#include <mutex>
#include <string>

class FileSecretStore {
 public:
  static constexpr char kFolderName[] = "secrets";
  static constexpr char kFileName[] = "secrets.json";
  // Far above a key pair, a token and a code per user; anything longer is
  // not a file this program wrote.
  static constexpr size_t kMaxFileBytes = 1 << 20;

  // folder "" follows the engine's writable path ("<writable>secrets/"), read
  // at each call so a changed writable path takes effect at once.
  explicit FileSecretStore(std::string folder = "");

  // False when the name is absent or the file cannot be read (a damaged
  // file reads as empty); false when a value could not be kept durably;
  // erase is true when the name is absent afterwards.
  bool read(const std::string& name, std::string* value);
  bool write(const std::string& name, const std::string& value);
  bool erase(const std::string& name);

  // The file's path for the folder in force.
  std::string filePath() const;

 private:
  using Entries = std::map<std::string, std::string>;
  enum class Load { kOk, kAbsent, kDamaged, kUnreadable };

  std::string folder() const;
  bool ensureFolder(const std::string& dir) const;
  Load load(Entries* entries) const;
  bool loadForChange(Entries* entries) const;
  bool save(const Entries& entries) const;

  const std::string folder_;
  std::mutex mutex_;
};
