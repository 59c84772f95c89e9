#include "devicehost/cloud/SpoolAside.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cocos2d.h"
#include "devicehost/cloud/CloudSegment.h"

namespace {

std::string timesText(int n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

// What made its tries fail, for the line that gives it up: a file its
// sender could not read is no verdict of its store's.
std::string causeOf(int cameraTries, int unreadable) {
  const std::string refused = "its store refused its camera's tries " + timesText(cameraTries);
  if (unreadable <= 0) return refused;
  const std::string cut = "its file could not be read " + timesText(unreadable);
  return cameraTries <= 0 ? cut : refused + " and " + cut;
}

}  // namespace

SpoolAside::SpoolAside(std::string folder) : files_(std::move(folder)) {
  leftBehind_ = files_.keys();
  for (const std::string& key : leftBehind_) entries_.emplace(key, Entry{});
  // Now, not at the first try: the figures by camera are asked at once,
  // and each camera's count of refused tries is whole only once all are read.
  readLeftBehind();
}

void SpoolAside::schedule(const std::string& key, int64_t refusedAtMs, Cause cause) {
  readLeftBehind();
  unplace(key);
  leftBehind_.erase(key);
  int error = 0;
  const std::string text = files_.readFacts(key, &error);
  AsideFacts facts = AsideFacts::read(text);
  Entry entry;
  entry.camera = facts.camera;
  if (refusedAtMs <= 0) {
    entry.notBefore = kNever;
    enter(key, entry, false, 0);
    return;
  }
  facts.first = facts.last = refusedAtMs;
  facts.count = 1;
  facts.unreadable = cause == Cause::kUnreadable ? 1 : 0;
  facts.cameraPause = 0;
  entry.firstMs = refusedAtMs;
  entry.unreadable = facts.unreadable;
  // Its camera's count is whole once a previous run's facts are all read.
  entry.cameraBase = leftBehind_.empty() ? cameras_[entry.camera].tries : kUnsure;
  basesUnsure_ = basesUnsure_ || entry.cameraBase == kUnsure;
  // Due at its camera's next try: at once when the gate is open, which
  // comes once the waiting ones are sent.
  enter(key, entry, facts.refusedNew, refusedAtMs);
  keepRefusals(key, text, facts);
}

bool SpoolAside::readLeftBehind() {
  while (!leftBehind_.empty()) {
    const std::string stem = *leftBehind_.begin();
    int error = 0;
    const std::string text = files_.readFacts(stem, &error);
    if (error == EMFILE || error == ENFILE || error == ENOMEM) return false;
    // Facts that cannot be read leave it at camera 0, due: the reader
    // finds it broken when it is offered.
    const AsideFacts facts = AsideFacts::read(text);
    Entry entry;
    entry.camera = facts.camera;
    entry.firstMs = facts.first;
    entry.unreadable = facts.unreadable;
    entry.cameraBase = facts.cameraTriesAtFirst;
    // Its own refusals after the first were tries of its camera.
    entry.sinceFirst = std::max(0, facts.count - facts.unreadable - 1);
    basesUnsure_ = basesUnsure_ || entry.cameraBase == kUnsure;
    Camera& camera = cameras_[entry.camera];
    camera.tries = std::max(camera.tries, facts.cameraTries);
    camera.takenAt = std::max(camera.takenAt, facts.cameraTakenAt);
    int64_t triedMs = 0;
    if (facts.count > 0) {
      triedMs = facts.last;
      if (facts.cameraPause > 0) {
        // The camera's latest refusal set its gate.
        if (triedMs + facts.cameraPause > camera.openAtMs) {
          camera.openAtMs = triedMs + facts.cameraPause;
          camera.pauseMs = std::min(facts.cameraPause, kRetryPauseMs);
          camera.refusedAtMs = triedMs;
        }
      } else {
        // Its last try found its file unreadable (or an earlier version
        // kept a schedule per segment): its own pause.
        entry.notBefore = triedMs + retryPauseMs(facts.count);
      }
    }
    leftBehind_.erase(leftBehind_.begin());
    enter(stem, entry, facts.refusedNew, triedMs);
  }
  settleBases();
  return true;
}

void SpoolAside::settleBases() {
  if (!basesUnsure_) return;
  basesUnsure_ = false;
  for (auto& e : entries_) {
    Entry& entry = e.second;
    if (entry.cameraBase != kUnsure) continue;
    const auto camera = cameras_.find(entry.camera);
    entry.cameraBase = (camera == cameras_.end() ? 0 : camera->second.tries) - entry.sinceFirst;
  }
}

void SpoolAside::enter(const std::string& key, const Entry& entry, bool refused, int64_t triedMs) {
  place(key, entry, triedMs);
  files_.know(key, entry.camera, refused);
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

int64_t SpoolAside::opensAtMs(int camera, const Camera& c, const std::set<int>& held) {
  if (c.pauseMs == 0 || !held.count(camera)) return c.openAtMs;
  return std::min(c.openAtMs, c.refusedAtMs + kHeldRetryPauseMs);
}

bool SpoolAside::front(int64_t nowMs, const Passed& passed, const Reader& read, std::string* key,
                       const std::set<int>& held) {
  if (!readLeftBehind()) return false;
  for (;;) {
    // The least recently tried of all the open cameras' heads: each camera
    // in turn, none first for ever.
    const std::pair<const Turn, std::string>* best = nullptr;
    for (const auto& c : cameras_) {
      if (opensAtMs(c.first, c.second, held) > nowMs) continue;
      for (const auto& t : c.second.byTry) {
        if (passed.count(t.second) || entries_.find(t.second)->second.notBefore > nowMs) continue;
        if (best == nullptr || t.first < best->first) best = &t;
        break;
      }
    }
    if (best == nullptr) return false;
    const std::string stem = best->second;
    const spoolfiles::Read got = read(folder() + stem);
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

bool SpoolAside::due(int64_t nowMs, const std::set<int>& held) const {
  if (!leftBehind_.empty()) return true;
  for (const auto& c : cameras_) {
    if (opensAtMs(c.first, c.second, held) > nowMs) continue;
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
  const int camera = entry == entries_.end() ? -1 : entry->second.camera;
  forget(key);
  // The service takes that camera's recordings again: the rest of them go
  // in this pass, and a refusal after it is a first one.
  if (camera >= 0) taken(camera, key);
}

void SpoolAside::forget(const std::string& key) {
  const auto entry = entries_.find(key);
  int camera = -1;
  if (entry != entries_.end()) {
    unplace(key);
    camera = entry->second.camera;
    entries_.erase(entry);
  }
  leftBehind_.erase(key);
  files_.remove(key);
  const auto c = cameras_.find(camera);
  if (c != cameras_.end() && c->second.byTry.empty()) cameras_.erase(c);
}

void SpoolAside::openGate(int camera) { taken(camera, ""); }

void SpoolAside::taken(int camera, const std::string& skip) {
  const auto found = cameras_.find(camera);
  if (found == cameras_.end()) return;
  Camera& c = found->second;
  c.openAtMs = 0;
  c.pauseMs = 0;
  // Written once a take after refusals, and again only when the facts
  // holding it go with the take.
  const bool holderGoes = !c.takeNoted.empty() && c.takeNoted == skip;
  if (c.takenAt == c.tries && !holderGoes) return;
  c.takenAt = c.tries;
  // Kept in the facts of the one tried last, which goes last when the
  // others follow; a restart that finds it nowhere counts each one's tries
  // from its first refusal, as if there had been no take.
  c.takeNoted.clear();
  for (auto t = c.byTry.rbegin(); t != c.byTry.rend(); ++t) {
    if (t->second == skip) continue;
    int error = 0;
    const std::string text = files_.readFacts(t->second, &error);
    AsideFacts facts = AsideFacts::read(text);
    // Its gate is open now: a restart does not close it again.
    facts.cameraPause = 0;
    if (keepRefusals(t->second, text, facts)) c.takeNoted = t->second;
    return;
  }
}

void SpoolAside::closeGate(int camera, int64_t nowMs) {
  Camera& c = cameras_[camera];
  c.pauseMs = c.pauseMs == 0 ? kFirstRetryPauseMs : std::min(2 * c.pauseMs, kRetryPauseMs);
  c.openAtMs = nowMs + c.pauseMs;
  c.refusedAtMs = nowMs;
  ++c.tries;
}

int SpoolAside::cameraTriesSince(const Entry& entry) const {
  const auto c = cameras_.find(entry.camera);
  if (c == cameras_.end() || entry.cameraBase == kUnsure) return 0;
  return std::max(0, c->second.tries - std::max(entry.cameraBase, c->second.takenAt));
}

bool SpoolAside::pastGiveUp(const Entry& entry, int64_t nowMs) const {
  if (entry.firstMs <= 0 || entry.cameraBase == kUnsure || nowMs - entry.firstMs < kGiveUpAfterMs) return false;
  return cameraTriesSince(entry) + entry.unreadable >= kGiveUpTries;
}

SpoolAside::Retry SpoolAside::refusedAgain(const std::string& key, int64_t nowMs, Cause cause, int* givenUp) {
  if (givenUp != nullptr) *givenUp = 0;
  readLeftBehind();
  const auto found = entries_.find(key);
  if (found == entries_.end()) return Retry::kKept;
  int error = 0;
  const std::string text = files_.readFacts(key, &error);
  AsideFacts facts = AsideFacts::read(text);
  if (facts.count == 0) facts.first = nowMs;
  facts.last = nowMs;
  ++facts.count;
  if (cause == Cause::kUnreadable) ++facts.unreadable;
  // The store's "no" ends its camera's try, whatever becomes of this one;
  // a file that could not be read says nothing of the camera.
  const int camera = found->second.camera;
  if (cause == Cause::kRefused) closeGate(camera, nowMs);
  facts.cameraPause = cause == Cause::kRefused ? cameras_[camera].pauseMs : 0;
  Entry next = found->second;
  unplace(key);
  // Its first failed try: the camera's count starts with the next.
  if (facts.count == 1) next.cameraBase = cameras_[camera].tries;
  next.firstMs = facts.first;
  next.unreadable = facts.unreadable;
  int gone = 0;
  Retry retry = Retry::kKept;
  if (pastGiveUp(next, nowMs)) {
    found->second = next;
    sayGivenUp(key, text, next, nowMs);
    forget(key);
    gone = 1;
    retry = Retry::kGivenUp;
  } else {
    next.notBefore = cause == Cause::kUnreadable ? nowMs + retryPauseMs(facts.count) : 0;
    place(key, next, nowMs);
    // Facts that cannot be written anew keep the schedule in memory only:
    // a restart offers it at once, which costs a try, not the segment.
    keepRefusals(key, text, facts);
  }
  if (cause == Cause::kRefused) gone += giveUpOf(camera, nowMs);
  if (givenUp != nullptr) *givenUp = gone;
  return retry;
}

int SpoolAside::giveUpOf(int camera, int64_t nowMs) {
  const auto c = cameras_.find(camera);
  if (c == cameras_.end()) return 0;
  std::vector<std::string> past;
  for (const auto& t : c->second.byTry) {
    if (pastGiveUp(entries_.find(t.second)->second, nowMs)) past.push_back(t.second);
  }
  for (const std::string& key : past) {
    int error = 0;
    sayGivenUp(key, files_.readFacts(key, &error), entries_.find(key)->second, nowMs);
    forget(key);
  }
  return static_cast<int>(past.size());
}

void SpoolAside::sayGivenUp(const std::string& stem, const std::string& factsText, const Entry& entry,
                            int64_t nowMs) {
  CloudSegment s;
  spoolfiles::parseFacts(factsText, &s);
  const long long bytes = files_.sizeOf(stem + spoolfiles::kData);
  cocos2d::log("upload spool: %s (%s of camera %d, %lld bytes) given up and deleted: %s over %.1f days since it "
               "was set aside",
               (folder() + stem).c_str(), s.objectName.c_str(), s.cameraId, bytes,
               causeOf(cameraTriesSince(entry), entry.unreadable).c_str(),
               static_cast<double>(nowMs - entry.firstMs) / (24.0 * 60 * 60 * 1000));
}

bool SpoolAside::keepRefusals(const std::string& stem, const std::string& factsText, AsideFacts facts) {
  const Entry& entry = entries_.find(stem)->second;
  const Camera& camera = cameras_[entry.camera];
  facts.cameraTries = camera.tries;
  facts.cameraTakenAt = camera.takenAt;
  facts.cameraTriesAtFirst = entry.cameraBase;
  const std::string text = facts.writtenInto(factsText);
  if (text.empty()) return false;
  const int error = files_.writeFacts(stem, text);
  if (error != 0) {
    cocos2d::log("upload spool: the refusals of %s%s%s cannot be written: %s", folder().c_str(), stem.c_str(),
                 spoolfiles::kFacts, strerror(error));
    return false;
  }
  return true;
}

int64_t SpoolAside::dropForRoom(const std::string& key, const std::string& skip, int64_t block) {
  if (key == skip) return -1;
  const int64_t freed = files_.blocks(key, block);
  if (freed >= 0) forget(key);
  return freed;
}

void SpoolAside::recount() {
  files_.recount();
  for (auto d = entries_.begin(); d != entries_.end();) {
    const std::string key = (d++)->first;
    if (!files_.holds(key)) forget(key);
  }
}
