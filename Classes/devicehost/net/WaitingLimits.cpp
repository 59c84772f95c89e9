/*
 * Chooses which waiting connections give way when a new one arrives, and keeps the list of those
 * still waiting. admitAt() finds whom to drop through pickFor(), which asks pick() first and falls
 * back on standing; only then does it erase and append. The choices scan entries_ from the front,
 * so arrival order is what makes the oldest go first. Closing the returned ids is left to the
 * caller.
 */
#include "devicehost/net/WaitingLimits.h"

#include <algorithm>

WaitingLimits::WaitingLimits(size_t total, size_t perAddress, int64_t graceMs)
    : total_(std::max<size_t>(total, 1)), perAddress_(std::max<size_t>(perAddress, 1)),
      graceMs_(std::max<int64_t>(graceMs, 0)) {}

std::vector<uint64_t> WaitingLimits::admit(uint64_t id, const std::string& address) {
  // Without a grace everyone is past it: never turned away.
  return admitAt(id, address, graceMs_ == 0 ? 0 : INT64_MAX).value_or(std::vector<uint64_t>{});
}

std::optional<std::vector<uint64_t>> WaitingLimits::admitAt(uint64_t id, const std::string& address,
                                                             int64_t nowMs, int standing) {
  std::vector<Entries::const_iterator> out;
  // The address's own share first, then the total; nothing is erased until
  // the newcomer is sure to come in.
  const bool overShare = countFrom(address) >= perAddress_;
  const bool room = entries_.size() < total_;
  // With total 4, share 2 and A, A, B waiting, a third A has to replace an A if nothing is lent;
  // with lending it takes the free fourth place and nobody goes.
  if (overShare && !(lend_ && room)) {
    auto own = pickFor(&address, nowMs, standing);
    if (own == entries_.end()) return std::nullopt;
    out.push_back(own);
  }
  if (entries_.size() - out.size() >= total_) {
    auto first = pickFor(nullptr, nowMs, standing);
    if (first == entries_.end() || (!out.empty() && first == out.front())) return std::nullopt;
    out.push_back(first);
  }
  // Ids are copied out first because erasing from a deque invalidates the iterators held in out.
  std::vector<uint64_t> ids;
  for (auto it : out) ids.push_back(it->id);
  for (uint64_t gone : ids) remove(gone);
  entries_.push_back({id, address, false, nowMs, standing});
  return ids;
}

void WaitingLimits::heard(uint64_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  if (it != entries_.end()) it->heard = true;
}

std::optional<uint64_t> WaitingLimits::firstToGo(int64_t nowMs) const {
  auto first = pick(nullptr, nowMs);
  if (first == entries_.end()) return std::nullopt;
  return first->id;
}

void WaitingLimits::remove(uint64_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  if (it != entries_.end()) entries_.erase(it);
}

size_t WaitingLimits::countFrom(const std::string& address) const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.address == address; }));
}

bool WaitingLimits::borrowed(Entries::const_iterator it) const {
  if (!lend_) return false;
  const size_t before = static_cast<size_t>(
      std::count_if(entries_.begin(), it, [&](const Entry& e) { return e.address == it->address; }));
  // Worked out from position, not stored: with a share of 2 the third A has two before it and is
  // borrowed, but it moves into the share once an earlier A leaves.
  return before >= perAddress_;
}

WaitingLimits::Entries::const_iterator WaitingLimits::pick(const std::string* address, int64_t nowMs) const {
  // A borrowed place goes first, within its grace or not.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((address == nullptr || it->address == *address) && borrowed(it)) return it;
  }
  // INT64_MAX has to bypass the subtraction: admit() stores it as sinceMs when there is a grace,
  // and the resulting difference of 0 would look like a fresh arrival.
  auto eligible = [&](const Entry& e) {
    return (address == nullptr || e.address == *address) && (nowMs == INT64_MAX || nowMs - e.sinceMs >= graceMs_);
  };
  auto silent = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return eligible(e) && !e.heard; });
  if (silent != entries_.end()) return silent;
  return std::find_if(entries_.begin(), entries_.end(), eligible);
}

WaitingLimits::Entries::const_iterator WaitingLimits::pickFor(const std::string* address, int64_t nowMs,
                                                              int standing) const {
  auto past = pick(address, nowMs);
  if (past != entries_.end()) return past;
  auto best = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // Equal standing does not qualify, so within the grace a newcomer of standing 0 can push out
    // only entries below 0.
    if ((address != nullptr && it->address != *address) || it->standing >= standing) continue;
    const bool better = best == entries_.end() || it->standing < best->standing ||
                        (it->standing == best->standing && !it->heard && best->heard);
    if (better) best = it;
  }
  return best;
}
