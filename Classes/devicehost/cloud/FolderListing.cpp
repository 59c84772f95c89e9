/*
 * Scans one folder of the local store into a listing, and wraps the POSIX calls that test, delete,
 * rename and create paths. A scan gathers and totals the regular files first and sorts them last.
 * Failures come back as return values or as an empty listing, and the calls share no state.
 */
#include "devicehost/cloud/FolderListing.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

bool precedes(const FolderEntry& a, const FolderEntry& b, int sortMode, bool ascending) {
  // Descending order swaps the operands instead of negating the result, so equal keys still
  // compare false both ways, as stable_sort requires.
  const struct stat& x = ascending ? a.status : b.status;
  const struct stat& y = ascending ? b.status : a.status;
  if (sortMode == 1) {
    if (x.st_mtim.tv_sec != y.st_mtim.tv_sec) return x.st_mtim.tv_sec < y.st_mtim.tv_sec;
    return x.st_mtim.tv_nsec < y.st_mtim.tv_nsec;
  }
  return x.st_size < y.st_size;
}

}  // namespace

FolderListing scanFolder(const std::string& folder, int sortMode, bool ascending) {
  FolderListing listing;
  listing.folder = folder;
  if (listing.folder.empty() || listing.folder.back() != '/') listing.folder += '/';
  listing.exists = pathExists(listing.folder);
  if (!listing.exists) return listing;
  DIR* dir = opendir(listing.folder.c_str());
  // A folder that exists but cannot be opened gives exists true with no entries.
  if (!dir) return listing;
  while (struct dirent* d = readdir(dir)) {
    FolderEntry e;
    e.fileName = d->d_name;
    e.fullPath = listing.folder + e.fileName;
    // stat follows links, so a link to a regular file is listed with its target's size; a file
    // deleted since readdir is skipped.
    if (stat(e.fullPath.c_str(), &e.status) != 0) continue;
    if (!S_ISREG(e.status.st_mode)) continue;
    listing.totalSize += e.status.st_size;
    listing.entries.push_back(std::move(e));
  }
  closedir(dir);
  if (sortMode == 1 || sortMode == 2) {
    std::stable_sort(listing.entries.begin(), listing.entries.end(),
                     [&](const FolderEntry& a, const FolderEntry& b) {
                       return precedes(a, b, sortMode, ascending);
                     });
  }
  return listing;
}

bool pathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool deleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

int renameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str());
}

bool makeFolders(const std::string& folder) {
  std::string path;
  size_t at = 0;
  while (at != std::string::npos) {
    // Searching from at + 1 skips a leading slash: "/a/b" makes "/a", then, at npos, the whole
    // "/a/b".
    at = folder.find('/', at + 1);
    path = folder.substr(0, at);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes for a plain file of that name, so the type is checked here.
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
