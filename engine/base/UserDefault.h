// The persistent settings store: typed values by key, kept in
// "UserDefault.xml" in the writable folder (layout: UserDefaultXml).
// Thread-safe (one mutex over the value map and the file); every change is
// written through atomically.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace cocos2d {

class UserDefault {
 public:
  // A larger file is moved aside like a damaged one: every change rewrites
  // the whole file on the caller's thread.
  static constexpr size_t kMaxFileBytes = 1024 * 1024;

  static UserDefault* getInstance();
  // Drops the loaded store; the next getInstance reads the file again
  // (a restart of the program, as far as the store can tell).
  static void destroyInstance();

  bool getBoolForKey(const char* key, bool defaultValue = false);
  int getIntegerForKey(const char* key, int defaultValue = 0);
  float getFloatForKey(const char* key, float defaultValue = 0.0f);
  double getDoubleForKey(const char* key, double defaultValue = 0.0);
  std::string getStringForKey(const char* key, const std::string& defaultValue = "");

  void setBoolForKey(const char* key, bool value);
  void setIntegerForKey(const char* key, int value);
  void setFloatForKey(const char* key, float value);
  void setDoubleForKey(const char* key, double value);
  void setStringForKey(const char* key, const std::string& value);
  void deleteValueForKey(const char* key);

  // Makes the file durable (fsync before the rename). Returns false when
  // the file could not be written; the values stay in memory.
  bool flush();

  std::string getXMLFilePath() const { return path_; }

  // Test hook: runs after the temporary file is written and before it
  // replaces the store, so a test can stop the process at that point.
  static void setBeforeRenameHookForTest(std::function<void()> hook);

 private:
  explicit UserDefault(std::string path);
  void load();
  void moveAside(const std::string& reason);
  bool find(const char* key, std::string& value);
  void store(const char* key, std::string value);
  bool writeFile(bool durable);

  const std::string path_;
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

}  // namespace cocos2d
