// The connections a LAN-facing server holds before they have shown what they
// are (no request yet, not logged in), in arrival order, with a share per
// source address and a total. A newcomer is always let in: the oldest of its
// own address gives way once that address has its share, then the oldest of
// all once the total is reached. So a host that opens connections and says
// nothing only ever pushes out its own (or the longest silent), while a
// client that speaks at once is through before it is the oldest.
//
// Keyed by the owner's ids, which grow with each arrival. No lock: the owner
// uses it from one thread or under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class WaitingLimits {
 public:
  WaitingLimits(size_t total, size_t perAddress);

  // Enters id; the ids that must be closed to make room for it, oldest first.
  std::vector<uint64_t> admit(uint64_t id, const std::string& address);
  // The one that has waited longest, if any (to make room for something
  // that is not waiting, such as a logged-in camera's data connection).
  std::optional<uint64_t> oldest() const;
  // No longer waiting (served, logged in or closed); unknown ids are fine.
  void remove(uint64_t id);
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint64_t id;
    std::string address;
  };

  size_t countFrom(const std::string& address) const;

  size_t total_;
  size_t perAddress_;
  std::deque<Entry> entries_;  // oldest first
};
