/*
 * Mirrors a folder of segment files in a sorted map of names and sizes, so that byte totals are
 * answered from memory. The constructor fills the map from the disk; later moves, writes and
 * deletions change map and totals together, and recount sets them right against the disk. The sort
 * order puts a segment's files side by side, which the searches by key rely on. Figures by camera
 * begin for a segment at know, and each later change of its files must pass through count or tally
 * to keep them true.
 */
#include "devicehost/cloud/AsideFolder.h"

#include <algorithm>

#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/SpoolFiles.h"

AsideFolder::AsideFolder(std::string folder) : folder_(std::move(folder)) {
  for (const FolderEntry& e : scanFolder(folder_, 0, true).entries) {
    // A process killed while it rewrote a segment's facts (its retry
    // schedule) leaves the new facts half written: the old ones stand.
    if (spoolfiles::endsWith(e.fileName, spoolfiles::kPartial)) {
      deleteFile(e.fullPath);
      continue;
    }
    // Only bytes_ covers these files so far; byCamera_ gets them when know is called for their
    // key.
    files_[e.fileName] = e.status.st_size;
    bytes_ += e.status.st_size;
  }
}

std::set<std::string> AsideFolder::keys() const {
  std::set<std::string> keys;
  for (const auto& f : files_) keys.insert(spoolfiles::stemOf(f.first));
  return keys;
}

bool AsideFolder::holds(const std::string& key) const {
  // A file's name begins with its key, so the first name not below key is the one to test; no scan
  // is needed.
  const auto f = files_.lower_bound(key);
  return f != files_.end() && spoolfiles::stemOf(f->first) == key;
}

int64_t AsideFolder::sizeOf(const std::string& fileName) const {
  const auto f = files_.find(fileName);
  return f == files_.end() ? 0 : f->second;
}

bool AsideFolder::moveIn(const std::string& from, const std::string& name, int64_t size) {
  makeFolders(folder_);
  if (renameFile(from, folder_ + name) != 0) return false;
  // Read before the entry is overwritten, so a replaced file counts by its difference: 1200 bytes
  // over 1000 adds 200, and a new name adds its whole size.
  const int64_t before = sizeOf(name);
  files_[name] = size;
  count(name, size - before);
  return true;
}

std::string AsideFolder::readFacts(const std::string& key, int* error) const {
  return spoolfiles::readWhole(folder_ + key + spoolfiles::kFacts, error);
}

int AsideFolder::writeFacts(const std::string& key, const std::string& text) {
  const std::string name = key + spoolfiles::kFacts;
  const int error = spoolfiles::writeFileAtomically(folder_ + name, text);
  if (error != 0) return error;
  const int64_t size = static_cast<int64_t>(text.size());
  const int64_t before = sizeOf(name);
  files_[name] = size;
  count(name, size - before);
  return 0;
}

void AsideFolder::know(const std::string& key, int camera, bool refused) {
  const auto known = known_.find(key);
  // The old share leaves first, so a second call for the same key neither counts it twice nor
  // leaves it under a former camera.
  if (known != known_.end()) tally(key, known->second, -1);
  const Known now{camera, refused};
  known_[key] = now;
  tally(key, now, 1);
}

void AsideFolder::remove(const std::string& key) {
  const auto known = known_.find(key);
  if (known != known_.end()) {
    // Must come before the files are erased: tally sums their sizes from files_, and afterwards
    // would take off nothing.
    tally(key, known->second, -1);
    known_.erase(known);
  }
  // Facts first, as for a waiting segment: data without facts is swept as
  // unfinished.
  eraseFile(key + spoolfiles::kFacts);
  while (holds(key)) eraseFile(files_.lower_bound(key)->first);
}

void AsideFolder::eraseFile(const std::string& fileName) {
  const auto f = files_.find(fileName);
  if (f == files_.end()) return;
  deleteFile(folder_ + fileName);
  bytes_ -= f->second;
  files_.erase(f);
}

bool AsideFolder::oldest(const std::string& skip, std::string* key) const {
  // Names are in sorted order, so the first other key is the oldest as far as names sort by age.
  for (const auto& f : files_) {
    if (spoolfiles::stemOf(f.first) == skip) continue;
    *key = spoolfiles::stemOf(f.first);
    return true;
  }
  return false;
}

int64_t AsideFolder::blocks(const std::string& key, int64_t block) const {
  if (!holds(key)) return -1;
  int64_t taken = 0;
  for (auto f = files_.lower_bound(key); f != files_.end() && spoolfiles::stemOf(f->first) == key; ++f) {
    taken += spoolfiles::blocksOf(f->second, block);
  }
  return taken;
}

void AsideFolder::recount() {
  for (auto f = files_.begin(); f != files_.end();) {
    const int64_t size = spoolfiles::sizeNow(folder_ + f->first);
    // A negative size means the file is gone and counts as 0: a file counted at 500 takes 500 off,
    // one grown from 500 to 700 adds 200.
    bytes_ += std::max<int64_t>(size, 0) - f->second;
    if (size < 0) {
      f = files_.erase(f);
      continue;
    }
    (f++)->second = size;
  }
  // A stat per file already: the figures by camera are made anew.
  byCamera_.clear();
  for (auto k = known_.begin(); k != known_.end();) {
    if (!holds(k->first)) {
      k = known_.erase(k);
      continue;
    }
    tally(k->first, k->second, 1);
    ++k;
  }
}

void AsideFolder::count(const std::string& fileName, int64_t delta) {
  bytes_ += delta;
  const auto known = known_.find(spoolfiles::stemOf(fileName));
  if (known != known_.end()) keep(known->second.camera, delta, 0);
}

void AsideFolder::tally(const std::string& key, const Known& known, int sign) {
  int64_t bytes = 0;
  for (auto f = files_.lower_bound(key); f != files_.end() && spoolfiles::stemOf(f->first) == key; ++f) {
    bytes += f->second;
  }
  keep(known.camera, sign * bytes, known.refused ? sign : 0);
}

void AsideFolder::keep(int camera, int64_t bytes, int refused) {
  CameraKept& kept = byCamera_[camera];
  kept.bytes += bytes;
  kept.refused += refused;
  // Keeps the rule that a camera with nothing here has no entry. The reference dies with the
  // entry, so this stays last.
  if (kept.bytes == 0 && kept.refused == 0) byCamera_.erase(camera);
}
