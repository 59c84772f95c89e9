#include "GuardedHeap.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Layout of a block: a 16-byte head holding the size asked for, the block
// itself (16-byte aligned, as malloc's), then kGuardBytes of the pattern.
// Everything comes from malloc, so the sanitizers keep watching the whole.
namespace {

constexpr size_t kHead = 16;
constexpr unsigned char kPattern = 0xA5;
std::atomic<size_t> damaged{0};

void* guardedAlloc(size_t size) {
  unsigned char* raw = static_cast<unsigned char*>(std::malloc(kHead + size + guardedheap::kGuardBytes));
  if (!raw) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  std::memset(raw + kHead + size, kPattern, guardedheap::kGuardBytes);
  return raw + kHead;
}

void guardedFree(void* p) {
  if (!p) return;
  unsigned char* raw = static_cast<unsigned char*>(p) - kHead;
  size_t size;
  std::memcpy(&size, raw, sizeof size);
  const unsigned char* guard = raw + kHead + size;
  for (size_t i = 0; i < guardedheap::kGuardBytes; ++i) {
    if (guard[i] != kPattern) {
      // fprintf takes nothing from operator new.
      std::fprintf(stderr, "guarded heap: a block of %zu bytes was written %zu bytes past its end\n", size, i);
      damaged.fetch_add(1);
      break;
    }
  }
  std::free(raw);
}

void* guardedAllocOrThrow(size_t size) {
  void* p = guardedAlloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

size_t guardedheap::damagedBlocks() { return damaged.load(); }

// Every non-aligned form, because the sanitizers' runtimes define each one:
// a block from one family must never reach the other's delete.
void* operator new(size_t size) { return guardedAllocOrThrow(size); }
void* operator new[](size_t size) { return guardedAllocOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return guardedAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return guardedAlloc(size); }
void operator delete(void* p) noexcept { guardedFree(p); }
void operator delete[](void* p) noexcept { guardedFree(p); }
void operator delete(void* p, size_t) noexcept { guardedFree(p); }
void operator delete[](void* p, size_t) noexcept { guardedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { guardedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { guardedFree(p); }
