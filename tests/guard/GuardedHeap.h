// Guard bytes after every block of this test program's heap: operator new
// and delete are replaced here so that a library's own write past the end
// of a buffer we allocated (swscale's vector stores, an OpenCV kernel) is
// seen in any build. The sanitizers cannot see such writes when they happen
// inside an uninstrumented library; a plain build only sees them when the
// allocator's own bookkeeping happens to be hit.
#pragma once

#include <cstddef>

namespace guardedheap {

// Bytes of a fixed pattern after each block; wider than any vector store.
constexpr size_t kGuardBytes = 256;

// Blocks freed so far whose guard bytes had changed.
size_t damagedBlocks();

}  // namespace guardedheap
