#include "devicehost/net/WaitingLimits.h"

#include <algorithm>

WaitingLimits::WaitingLimits(size_t total, size_t perAddress)
    : total_(std::max<size_t>(total, 1)), perAddress_(std::max<size_t>(perAddress, 1)) {}

std::vector<uint64_t> WaitingLimits::admit(uint64_t id, const std::string& address) {
  std::vector<uint64_t> out;
  if (countFrom(address) >= perAddress_) {
    auto own = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.address == address; });
    out.push_back(own->id);
    entries_.erase(own);
  }
  while (entries_.size() >= total_) {
    out.push_back(entries_.front().id);
    entries_.pop_front();
  }
  entries_.push_back({id, address});
  return out;
}

std::optional<uint64_t> WaitingLimits::oldest() const {
  if (entries_.empty()) return std::nullopt;
  return entries_.front().id;
}

void WaitingLimits::remove(uint64_t id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  if (it != entries_.end()) entries_.erase(it);
}

size_t WaitingLimits::countFrom(const std::string& address) const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.address == address; }));
}
