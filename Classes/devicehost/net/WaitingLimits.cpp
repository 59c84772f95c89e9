#include "devicehost/net/WaitingLimits.h"

#include <algorithm>

WaitingLimits::WaitingLimits(size_t total, size_t perAddress)
    : total_(std::max<size_t>(total, 1)), perAddress_(std::max<size_t>(perAddress, 1)) {}

std::vector<uint64_t> WaitingLimits::admit(uint64_t id, const std::string& address) {
  std::vector<uint64_t> out;
  if (countFrom(address) >= perAddress_) {
    auto own = pick(&address);
    out.push_back(own->id);
    entries_.erase(own);
  }
  while (entries_.size() >= total_) {
    auto first = pick(nullptr);
    out.push_back(first->id);
    entries_.erase(first);
  }
  entries_.push_back({id, address});
  return out;
}

void WaitingLimits::heard(uint64_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  if (it != entries_.end()) it->heard = true;
}

std::optional<uint64_t> WaitingLimits::firstToGo() const {
  if (entries_.empty()) return std::nullopt;
  return pick(nullptr)->id;
}

void WaitingLimits::remove(uint64_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  if (it != entries_.end()) entries_.erase(it);
}

size_t WaitingLimits::countFrom(const std::string& address) const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.address == address; }));
}

WaitingLimits::Entries::const_iterator WaitingLimits::pick(const std::string* address) const {
  auto eligible = [&](const Entry& e) { return address == nullptr || e.address == *address; };
  auto silent = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return eligible(e) && !e.heard; });
  if (silent != entries_.end()) return silent;
  return std::find_if(entries_.begin(), entries_.end(), eligible);
}
