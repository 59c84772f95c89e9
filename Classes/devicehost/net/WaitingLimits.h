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
// With a grace time, each newcomer has that long to show what it is before
// a later one may push it out: a flood that finds only connections within
// their grace is itself turned away (admitAt), so an honest client that got
// in always has its fair short chance. Only a newcomer of a higher standing
// (the owner's judgement of its address: one that logged in before above
// one never seen above one that only ever wasted a place) may push out one
// of a lower standing within its grace, so a flood of known strangers can
// neither crowd out a camera nor keep it from getting in.
//
// With spare room lent, an address past its share is still let in while
// the total has room, on a borrowed place: many connections at once from
// one host (a recorder's channels) are not turned away while nobody else
// needs the places, and a borrowed place is the first to go, grace or not,
// to a newcomer of another address or to the owner's need for room.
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
  WaitingLimits(size_t total, size_t perAddress, int64_t graceMs = 0);
  // See the class comment; off unless set.
  void lendSpareRoom(bool lend) { lend_ = lend; }

  // Enters id; the ids that must be closed to make room for it, in the
  // order they give way.
  std::vector<uint64_t> admit(uint64_t id, const std::string& address);
  // The same at nowMs; nothing (and id is not entered) when the total is
  // reached and every entry is still within its grace.
  std::optional<std::vector<uint64_t>> admitAt(uint64_t id, const std::string& address, int64_t nowMs,
                                               int standing = 0);
  // id has spoken: it now gives way only after every silent one.
  void heard(uint64_t id);
  // The one that gives way first, if any (to make room for something that
  // is not waiting, such as a logged-in camera's data connection).
  std::optional<uint64_t> firstToGo(int64_t nowMs = INT64_MAX) const;
  // No longer waiting (served, logged in or closed); unknown ids are fine.
  void remove(uint64_t id);
  size_t size() const { return entries_.size(); }
  size_t countFrom(const std::string& address) const;

 private:
  struct Entry {
    uint64_t id;
    std::string address;
    bool heard = false;
    int64_t sinceMs = 0;
    int standing = 0;
  };
  using Entries = std::deque<Entry>;

  // Past its address's share (more entries of that address before it).
  bool borrowed(Entries::const_iterator it) const;
  // The first to go among the entries of address (all when null), of
  // those past their grace at nowMs; end() when none.
  Entries::const_iterator pick(const std::string* address, int64_t nowMs = INT64_MAX) const;
  // The one a newcomer of standing may push out: past its grace as pick(),
  // else of a lower standing (the lowest, silent first, oldest first).
  Entries::const_iterator pickFor(const std::string* address, int64_t nowMs, int standing) const;

  size_t total_;
  size_t perAddress_;
  int64_t graceMs_;
  bool lend_ = false;
  Entries entries_;  // oldest first
};
