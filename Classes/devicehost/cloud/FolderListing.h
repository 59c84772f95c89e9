// The regular files of one folder with their sizes and times, and the small
// file operations of the local store. Plain values and free functions; any
// thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

struct FolderEntry {
  std::string fullPath;
  std::string fileName;
  struct stat status;
};

struct FolderListing {
  std::string folder;  // ends in "/"
  bool exists = false;
  int64_t totalSize = 0;
  std::vector<FolderEntry> entries;
};

// sortMode 1: by modification time, 2: by size, otherwise directory order;
// equal keys keep directory order. Sub-folders are never listed.
FolderListing scanFolder(const std::string& folder, int sortMode, bool ascending);
bool pathExists(const std::string& path);
bool deleteFile(const std::string& path);
// The platform's rename result: 0 on success.
int renameFile(const std::string& from, const std::string& to);
// Creates the folder and its missing parents (mode 0700); true when it exists.
bool makeFolders(const std::string& folder);
