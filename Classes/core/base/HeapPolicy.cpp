/*
 * Caps glibc's arenas with mallopt and trims free memory with malloc_trim.
 */
#include "core/base/HeapPolicy.h"

#include <malloc.h>

void HeapPolicy::applyForLongRun() { mallopt(M_ARENA_MAX, kArenas); }

void HeapPolicy::releaseFreed() { malloc_trim(0); }
