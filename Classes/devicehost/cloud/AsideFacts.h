// What a set-aside segment's facts file says of its failed tries and of its
// camera's, read and written here alone. A plain value; any thread.
//
// The members it keeps beside the segment's own facts (spoolfiles::factsText),
// each absent until there is something to say:
//   "refusedFirst"           its first failed try, wall clock ms
//   "refusedLast"            its last failed try
//   "refusals"               how many of its tries failed
//   "unreadable"             how many of those for want of a readable file
//   "cameraPause"            the pause its last refusal closed its camera's
//                            gate for (absent: its last try closed none)
//   "cameraRefusals"         its camera's refused tries, counted when these
//                            facts were last written
//   "cameraRefusalsAtFirst"  its camera's refused tries when it was first
//                            refused (absent: written before the camera's
//                            tries were counted, or while they were unknown)
//   "cameraTakenAt"          its camera's refused tries when its store last
//                            took one of that camera's (absent: none yet)
// It also reads, of the segment's own facts, "refusedAt": kept after its
// store refused it as its camera's new recording.
// Facts without the camera's counts come from an earlier version; they are
// read as such, never as damage.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

struct AsideFacts {
  static constexpr int kUnknown = INT_MIN;

  int camera = 0;
  int64_t first = 0;
  int64_t last = 0;
  int count = 0;
  int unreadable = 0;
  int64_t cameraPause = 0;
  int cameraTries = 0;
  int cameraTriesAtFirst = kUnknown;
  int cameraTakenAt = 0;
  // Its store's "no" came to it as its camera's new recording (not as an
  // old one offered again): a word on the camera, not only on it.
  bool refusedNew = false;

  // From a facts file's text; text that is no facts reads as camera 0 with
  // no tries.
  static AsideFacts read(const std::string& text);
  // text (the facts as they lie) with these figures in; empty when text is
  // no object, and so no facts to write back.
  std::string writtenInto(const std::string& text) const;
  // Its store refused it at least once: not every failed try was its file's.
  bool refused() const { return count > unreadable; }
};
