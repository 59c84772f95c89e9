#include "core/base/HeapPolicy.h"

#include <malloc.h>

void HeapPolicy::applyForLongRun() {
  mallopt(M_ARENA_MAX, kArenas);
  // A fixed bound also fixes the trim threshold at its default (128 KiB
  // free at an arena's top goes back at once) instead of letting it follow.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
}

void HeapPolicy::releaseFreed() { malloc_trim(0); }
