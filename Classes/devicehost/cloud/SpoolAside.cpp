#include "devicehost/cloud/SpoolAside.h"

#include <algorithm>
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
    due_.emplace(spoolfiles::stemOf(e.fileName), 0);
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
  if (refusedAtMs <= 0) {
    due_[key] = kNever;
    return;
  }
  int error = 0;
  const Refusals first{refusedAtMs, refusedAtMs, 1, cause == Cause::kUnreadable ? 1 : 0};
  keepRefusals(key, spoolfiles::readWhole(folder_ + key + spoolfiles::kFacts, &error), first);
}

bool SpoolAside::front(int64_t nowMs, const std::string& after, const Reader& read, std::string* key) {
  for (auto d = after.empty() ? due_.begin() : due_.upper_bound(after); d != due_.end(); ++d) {
    if (d->second > nowMs) continue;
    const std::string stem = d->first;
    const spoolfiles::Read got = read(folder_ + stem);
    if (got == spoolfiles::Read::kMomentary) return false;
    if (got == spoolfiles::Read::kBroken) {
      // Kept for a person, never offered: nothing could be sent of it.
      d->second = kNever;
      continue;
    }
    // Left by a previous run: its schedule is in its facts.
    if (d->second == 0) {
      int error = 0;
      const Json::Value facts = stringToJson(spoolfiles::readWhole(folder_ + stem + spoolfiles::kFacts, &error));
      const int count = jsonfields::getInt(facts, kRefusals);
      if (count > 0) {
        d->second = jsonfields::getInt64(facts, kRefusedLast) + retryPauseMs(count);
        if (d->second > nowMs) continue;
      }
    }
    *key = stem;
    return true;
  }
  return false;
}

bool SpoolAside::due(int64_t nowMs) const {
  return std::any_of(due_.begin(), due_.end(), [nowMs](const auto& d) { return d.second <= nowMs; });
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
  // Facts first, as for a waiting segment.
  removeFile(key + spoolfiles::kFacts);
  removeFile(key + spoolfiles::kData);
  due_.erase(key);
}

SpoolAside::Retry SpoolAside::refusedAgain(const std::string& key, int64_t nowMs, Cause cause) {
  const auto due = due_.find(key);
  if (due == due_.end()) return Retry::kKept;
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
  if (r.count >= kGiveUpTries && nowMs - r.first >= kGiveUpAfterMs) {
    sayGivenUp(key, text, r, nowMs);
    remove(key);
    return Retry::kGivenUp;
  }
  // Facts that cannot be written anew keep the schedule in memory only:
  // a restart offers it at once, which costs a try, not the segment.
  if (!keepRefusals(key, text, r)) due->second = nowMs + retryPauseMs(r.count);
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

bool SpoolAside::keepRefusals(const std::string& stem, const std::string& factsText, const Refusals& r) {
  due_[stem] = r.last + retryPauseMs(r.count);
  Json::Value facts = stringToJson(factsText);
  if (!facts.isObject()) return false;
  facts[kRefusedFirst] = Json::Int64(r.first);
  facts[kRefusedLast] = Json::Int64(r.last);
  facts[kRefusals] = r.count;
  // Only once a try found the file unreadable: the facts of a segment its
  // store refused stay as they were.
  if (r.unreadable > 0) facts[kUnreadableTries] = r.unreadable;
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
  due_.erase(key);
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
  for (auto d = due_.begin(); d != due_.end();) {
    const auto file = files_.lower_bound(d->first);
    if (file == files_.end() || spoolfiles::stemOf(file->first) != d->first) {
      d = due_.erase(d);
    } else {
      ++d;
    }
  }
}
