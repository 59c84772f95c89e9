#include "devicehost/cloud/SpoolAside.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/FolderListing.h"

namespace {

// A segment's failed tries, in its facts file.
constexpr const char* kRefusedFirst = "refusedFirst";
constexpr const char* kRefusedLast = "refusedLast";
constexpr const char* kRefusals = "refusals";
constexpr const char* kUnreadableTries = "unreadable";
// The pause the segment's refusal closed its camera's gate for.
constexpr const char* kCameraPause = "cameraPause";
constexpr const char* kCameraId = "cameraId";

std::string timesText(int n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

// What made its tries fail, for the line that gives it up: a file its
// sender could not read is no verdict of its store's.
std::string causeOf(int tries, int unreadable) {
  const std::string refused = "its store refused it " + timesText(tries - unreadable);
  if (unreadable <= 0) return refused;
  const std::string cut = "its file could not be read " + timesText(unreadable);
  return unreadable >= tries ? cut : refused + " and " + cut;
}

}  // namespace

SpoolAside::SpoolAside(std::string folder) : folder_(std::move(folder)) {
  for (const FolderEntry& e : scanFolder(folder_, 0, true).entries) {
    // A process killed while it rewrote a segment's facts (its retry
    // schedule) leaves the new facts half written: the old ones stand.
    if (spoolfiles::endsWith(e.fileName, spoolfiles::kPartial)) {
      deleteFile(e.fullPath);
      continue;
    }
    files_[e.fileName] = e.status.st_size;
    bytes_ += e.status.st_size;
    const std::string stem = spoolfiles::stemOf(e.fileName);
    entries_.emplace(stem, Entry{});
    leftBehind_.insert(stem);
  }
}

bool SpoolAside::holds(const std::string& key) const {
  return files_.count(key + spoolfiles::kData) > 0 || files_.count(key + spoolfiles::kFacts) > 0;
}

bool SpoolAside::moveIn(const std::string& from, const std::string& name, int64_t size) {
  makeFolders(folder_);
  if (renameFile(from, folder_ + name) != 0) return false;
  files_[name] = size;
  bytes_ += size;
  return true;
}

void SpoolAside::schedule(const std::string& key, int64_t refusedAtMs, Cause cause) {
  leftBehind_.erase(key);
  unplace(key);
  Entry entry;
  if (refusedAtMs <= 0) {
    entry.notBefore = kNever;
    place(key, entry, 0);
    return;
  }
  int error = 0;
  const std::string text = spoolfiles::readWhole(folder_ + key + spoolfiles::kFacts, &error);
  entry.camera = jsonfields::getInt(stringToJson(text), kCameraId);
  // Due at its camera's next try: at once when the gate is open, which
  // comes once the waiting ones are sent.
  place(key, entry, refusedAtMs);
  const Refusals first{refusedAtMs, refusedAtMs, 1, cause == Cause::kUnreadable ? 1 : 0};
  keepRefusals(key, text, first, 0);
}

bool SpoolAside::readLeftBehind() {
  while (!leftBehind_.empty()) {
    const std::string stem = *leftBehind_.begin();
    int error = 0;
    const std::string text = spoolfiles::readWhole(folder_ + stem + spoolfiles::kFacts, &error);
    if (error == EMFILE || error == ENFILE || error == ENOMEM) return false;
    // Facts that cannot be read leave it at camera 0, due: the reader
    // finds it broken when it is offered.
    const Json::Value facts = stringToJson(text);
    Entry entry;
    entry.camera = jsonfields::getInt(facts, kCameraId);
    const int count = jsonfields::getInt(facts, kRefusals);
    int64_t triedMs = 0;
    if (count > 0) {
      triedMs = jsonfields::getInt64(facts, kRefusedLast);
      const int64_t gatePause = jsonfields::getInt64(facts, kCameraPause);
      if (gatePause > 0) {
        // The camera's latest refusal set its gate.
        Camera& camera = cameras_[entry.camera];
        if (triedMs + gatePause > camera.openAtMs) {
          camera.openAtMs = triedMs + gatePause;
          camera.pauseMs = std::min(gatePause, kRetryPauseMs);
        }
      } else {
        // Its last try found its file unreadable (or an earlier version
        // kept a schedule per segment): its own pause.
        entry.notBefore = triedMs + retryPauseMs(count);
      }
    }
    leftBehind_.erase(leftBehind_.begin());
    place(stem, entry, triedMs);
  }
  return true;
}

void SpoolAside::place(const std::string& key, Entry entry, int64_t triedMs) {
  entry.turn = Turn{triedMs, ++turns_};
  entries_[key] = entry;
  if (entry.notBefore != kNever) cameras_[entry.camera].byTry.emplace(entry.turn, key);
}

void SpoolAside::unplace(const std::string& key) {
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return;
  const auto camera = cameras_.find(entry->second.camera);
  if (camera != cameras_.end()) camera->second.byTry.erase(entry->second.turn);
}

bool SpoolAside::front(int64_t nowMs, const Passed& passed, const Reader& read, std::string* key) {
  if (!readLeftBehind()) return false;
  for (;;) {
    // The least recently tried of all the open cameras' heads: each camera
    // in turn, none first for ever.
    const std::pair<const Turn, std::string>* best = nullptr;
    for (const auto& c : cameras_) {
      if (c.second.openAtMs > nowMs) continue;
      for (const auto& t : c.second.byTry) {
        if (passed.count(t.second) || entries_.find(t.second)->second.notBefore > nowMs) continue;
        if (best == nullptr || t.first < best->first) best = &t;
        break;
      }
    }
    if (best == nullptr) return false;
    const std::string stem = best->second;
    const spoolfiles::Read got = read(folder_ + stem);
    if (got == spoolfiles::Read::kMomentary) return false;
    if (got == spoolfiles::Read::kBroken) {
      // Kept for a person, never offered: nothing could be sent of it.
      unplace(stem);
      entries_[stem].notBefore = kNever;
      continue;
    }
    *key = stem;
    return true;
  }
}

bool SpoolAside::due(int64_t nowMs) const {
  if (!leftBehind_.empty()) return true;
  for (const auto& c : cameras_) {
    if (c.second.openAtMs > nowMs) continue;
    for (const auto& t : c.second.byTry) {
      if (entries_.find(t.second)->second.notBefore <= nowMs) return true;
    }
  }
  return false;
}

int64_t SpoolAside::retryPauseMs(int refusals) {
  // The first refusal set it aside: it is offered again once the waiting
  // ones are sent.
  if (refusals <= 1) return 0;
  int64_t pause = kFirstRetryPauseMs;
  for (int i = 2; i < refusals && pause < kRetryPauseMs; ++i) pause *= 2;
  return std::min(pause, kRetryPauseMs);
}

void SpoolAside::remove(const std::string& key) {
  const auto entry = entries_.find(key);
  if (entry != entries_.end()) {
    // The service takes that camera's recordings again: the rest of them
    // go in this pass, and a refusal after it is a first one.
    const auto camera = cameras_.find(entry->second.camera);
    if (camera != cameras_.end()) {
      camera->second.openAtMs = 0;
      camera->second.pauseMs = 0;
    }
  }
  forget(key);
}

void SpoolAside::forget(const std::string& key) {
  // Facts first, as for a waiting segment.
  removeFile(key + spoolfiles::kFacts);
  removeFile(key + spoolfiles::kData);
  leftBehind_.erase(key);
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return;
  unplace(key);
  const auto camera = cameras_.find(entry->second.camera);
  entries_.erase(entry);
  if (camera != cameras_.end() && camera->second.byTry.empty()) cameras_.erase(camera);
}

void SpoolAside::openGate(int camera) {
  const auto c = cameras_.find(camera);
  if (c == cameras_.end()) return;
  c->second.openAtMs = 0;
  c->second.pauseMs = 0;
}

void SpoolAside::closeGate(int camera, int64_t nowMs) {
  Camera& c = cameras_[camera];
  c.pauseMs = c.pauseMs == 0 ? kFirstRetryPauseMs : std::min(2 * c.pauseMs, kRetryPauseMs);
  c.openAtMs = nowMs + c.pauseMs;
}

SpoolAside::Retry SpoolAside::refusedAgain(const std::string& key, int64_t nowMs, Cause cause) {
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return Retry::kKept;
  int error = 0;
  const std::string text = spoolfiles::readWhole(folder_ + key + spoolfiles::kFacts, &error);
  const Json::Value facts = stringToJson(text);
  Refusals r;
  r.count = jsonfields::getInt(facts, kRefusals);
  r.first = r.count > 0 ? jsonfields::getInt64(facts, kRefusedFirst) : nowMs;
  r.unreadable = r.count > 0 ? jsonfields::getInt(facts, kUnreadableTries) : 0;
  r.last = nowMs;
  ++r.count;
  if (cause == Cause::kUnreadable) ++r.unreadable;
  // The store's "no" ends its camera's try, whatever becomes of this one;
  // a file that could not be read says nothing of the camera.
  const int camera = entry->second.camera;
  if (cause == Cause::kRefused) closeGate(camera, nowMs);
  if (r.count >= kGiveUpTries && nowMs - r.first >= kGiveUpAfterMs) {
    sayGivenUp(key, text, r, nowMs);
    forget(key);
    return Retry::kGivenUp;
  }
  Entry next = entry->second;
  unplace(key);
  next.notBefore = cause == Cause::kUnreadable ? nowMs + retryPauseMs(r.count) : 0;
  place(key, next, nowMs);
  // Facts that cannot be written anew keep the schedule in memory only:
  // a restart offers it at once, which costs a try, not the segment.
  keepRefusals(key, text, r, cause == Cause::kRefused ? cameras_[camera].pauseMs : 0);
  return Retry::kKept;
}

void SpoolAside::sayGivenUp(const std::string& stem, const std::string& factsText, const Refusals& r,
                            int64_t nowMs) {
  CloudSegment s;
  spoolfiles::parseFacts(factsText, &s);
  const auto data = files_.find(stem + spoolfiles::kData);
  const long long bytes = data == files_.end() ? 0 : static_cast<long long>(data->second);
  cocos2d::log("upload spool: %s (%s of camera %d, %lld bytes) given up and deleted: %s over %.1f days since it "
               "was set aside",
               (folder_ + stem).c_str(), s.objectName.c_str(), s.cameraId, bytes,
               causeOf(r.count, r.unreadable).c_str(), static_cast<double>(nowMs - r.first) / (24.0 * 60 * 60 * 1000));
}

bool SpoolAside::keepRefusals(const std::string& stem, const std::string& factsText, const Refusals& r,
                              int64_t gatePauseMs) {
  Json::Value facts = stringToJson(factsText);
  if (!facts.isObject()) return false;
  facts[kRefusedFirst] = Json::Int64(r.first);
  facts[kRefusedLast] = Json::Int64(r.last);
  facts[kRefusals] = r.count;
  // Only once a try found the file unreadable: the facts of a segment its
  // store refused stay as they were.
  if (r.unreadable > 0) facts[kUnreadableTries] = r.unreadable;
  // The gate its refusal closed, for a restart; a try that found the file
  // unreadable closed none.
  if (gatePauseMs > 0) {
    facts[kCameraPause] = Json::Int64(gatePauseMs);
  } else {
    facts.removeMember(kCameraPause);
  }
  const std::string text = jsonToString(facts);
  const std::string path = folder_ + stem + spoolfiles::kFacts;
  const int error = spoolfiles::writeFileAtomically(path, text);
  if (error != 0) {
    cocos2d::log("upload spool: the refusals of %s cannot be written: %s", path.c_str(), strerror(error));
    return false;
  }
  const std::string name = stem + spoolfiles::kFacts;
  bytes_ += static_cast<int64_t>(text.size()) - files_[name];
  files_[name] = static_cast<int64_t>(text.size());
  return true;
}

void SpoolAside::removeFile(const std::string& fileName) {
  const auto it = files_.find(fileName);
  if (it == files_.end()) return;
  deleteFile(folder_ + fileName);
  bytes_ -= it->second;
  files_.erase(it);
}

bool SpoolAside::oldest(const std::string& skip, std::string* key) const {
  for (const auto& a : files_) {
    if (spoolfiles::stemOf(a.first) == skip) continue;
    *key = spoolfiles::stemOf(a.first);
    return true;
  }
  return false;
}

int64_t SpoolAside::dropForRoom(const std::string& key, const std::string& skip, int64_t block) {
  auto a = files_.lower_bound(key);
  if (a == files_.end() || spoolfiles::stemOf(a->first) != key || key == skip) return -1;
  int64_t freed = 0;
  while (a != files_.end() && spoolfiles::stemOf(a->first) == key) {
    freed += spoolfiles::blocksOf(a->second, block);
    const std::string name = (a++)->first;
    removeFile(name);
  }
  forget(key);
  return freed;
}

void SpoolAside::recount() {
  for (auto a = files_.begin(); a != files_.end();) {
    const int64_t size = spoolfiles::sizeNow(folder_ + a->first);
    bytes_ += std::max<int64_t>(size, 0) - a->second;
    if (size < 0) {
      a = files_.erase(a);
      continue;
    }
    (a++)->second = size;
  }
  for (auto d = entries_.begin(); d != entries_.end();) {
    const auto file = files_.lower_bound(d->first);
    if (file == files_.end() || spoolfiles::stemOf(file->first) != d->first) {
      const std::string key = (d++)->first;
      forget(key);
    } else {
      ++d;
    }
  }
}
