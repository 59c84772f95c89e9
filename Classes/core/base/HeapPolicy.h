// How this process's allocator holds memory, for a program that runs for
// months (a hub relaying and recording its cameras day and night). glibc's
// allocator gives each busy thread an arena of its own (up to eight per
// core) and keeps what is freed inside them for reuse; after the start-up
// bursts of a hub (every camera's session, buffers and uploads opening at
// once) it held three to five times what was in use, for good.
//
// Any thread; applyForLongRun first, before the program starts threads.
#pragma once

class HeapPolicy {
 public:
  // Threads beyond this share arenas: the program's threads mostly wait on
  // sockets and timers, so they seldom contend for one, and every arena
  // keeps free memory of its own.
  static constexpr int kArenas = 4;
  // How often a long-running device host hands free pages back.
  static constexpr float kReleaseSeconds = 30.0f;

  static void applyForLongRun();
  // Hands the pages the allocator holds free, in every arena, back to the
  // system (a few milliseconds with a hub's heap). Large blocks freed and
  // asked for again (segments, captured pictures) stay in the arenas
  // between two calls: a fixed bound that mapped them on their own would
  // fault in a fresh picture buffer for every captured frame.
  static void releaseFreed();
};
