// Resolves resource names, reads files and owns the writable folder.
// Thread-safe: search paths and the writable path are kept under one mutex.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/Data.h"

namespace cocos2d {

class FileUtils {
 public:
  static FileUtils* getInstance();

  // The per-user folder the program may write, with a trailing '/':
  // $ORVENDALE_HOME, else $XDG_DATA_HOME/orvendale, else
  // ~/.local/share/orvendale. Created with mode 0700 when missing.
  std::string getWritablePath();
  // Overrides the folder above (empty text returns to the default rule).
  void setWritablePath(const std::string& path);

  // Absolute names are returned as they are when the file exists; relative
  // names are looked up in the search paths, then in the resource folders.
  // "" when nothing matches.
  std::string fullPathForFilename(const std::string& filename);
  void addSearchPath(const std::string& path, bool front = false);
  std::vector<std::string> getSearchPaths();

  std::string getStringFromFile(const std::string& filename);
  Data getDataFromFile(const std::string& filename);
  bool writeStringToFile(const std::string& text, const std::string& fullPath);
  bool writeDataToFile(const Data& data, const std::string& fullPath);

  bool isFileExist(const std::string& filename);
  bool isDirectoryExist(const std::string& path);
  bool createDirectory(const std::string& path);
  bool removeFile(const std::string& path);

 private:
  FileUtils() = default;
  std::vector<std::string> resourceRoots();
  static std::string systemDataPath(const std::string& filename);
  bool readAll(const std::string& filename, std::string& out);

  std::mutex mutex_;
  std::vector<std::string> searchPaths_;
  std::string writableOverride_;
  std::string createdWritablePath_;
};

}  // namespace cocos2d
