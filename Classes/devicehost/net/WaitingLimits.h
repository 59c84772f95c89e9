// The connections a LAN-facing server holds before they have shown what they
// are (no request yet, not logged in), in arrival order, with a share per
// source address and a total. A newcomer is always let in: one of its own
// address gives way once that address has its share, then one of all once
// the total is reached. Those never heard from give way first, oldest
// first, and only then those that have spoken (a camera half way through
// its login), again oldest first. So a host that opens connections and says
// nothing only ever pushes out its own (or the longest silent), while a
// client that speaks at once is through before it is the first to go.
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

  // Enters id; the ids that must be closed to make room for it, in the
  // order they give way.
  std::vector<uint64_t> admit(uint64_t id, const std::string& address);
  // id has spoken: it now gives way only after every silent one.
  void heard(uint64_t id);
  // The one that gives way first, if any (to make room for something that
  // is not waiting, such as a logged-in camera's data connection).
  std::optional<uint64_t> firstToGo() const;
  // No longer waiting (served, logged in or closed); unknown ids are fine.
  void remove(uint64_t id);
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint64_t id;
    std::string address;
    bool heard = false;
  };
  using Entries = std::deque<Entry>;

  size_t countFrom(const std::string& address) const;
  // The first to go among the entries of address (all when empty).
  Entries::const_iterator pick(const std::string* address) const;

  size_t total_;
  size_t perAddress_;
  Entries entries_;  // oldest first
};
