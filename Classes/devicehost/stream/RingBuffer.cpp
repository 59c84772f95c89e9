/*
 * Keeps the newest bytes of a stream in a fixed circular buffer. One byte more than the capacity
 * is allocated and left out of the count, so equal read and write pointers mean empty, never full.
 * Reads and discards take the whole amount or nothing, while a write makes room by giving up the
 * oldest bytes. There is no locking, so calls on one ring must not overlap.
 */
#include "devicehost/stream/RingBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

RingBuffer* ringBufferCreate(size_t capacity) {
  RingBuffer* ring = new (std::nothrow) RingBuffer;
  if (!ring) return nullptr;
  ring->size = capacity + 1;
  ring->buffer = static_cast<uint8_t*>(malloc(ring->size));
  if (!ring->buffer) {
    delete ring;
    return nullptr;
  }
  ring->read = ring->write = ring->buffer;
  return ring;
}

void ringBufferDestroy(RingBuffer** ring) {
  if (!ring || !*ring) return;
  free((*ring)->buffer);
  delete *ring;
  *ring = nullptr;
}

size_t ringBufferUsed(const RingBuffer* ring) {
  if (ring->write >= ring->read) return static_cast<size_t>(ring->write - ring->read);
  // The data wraps: with size 5, read at 3 and write at 1, 5 - 2 = 3 bytes are held.
  return ring->size - static_cast<size_t>(ring->read - ring->write);
}

size_t ringBufferFreeSpace(const RingBuffer* ring) { return ring->size - 1 - ringBufferUsed(ring); }

bool ringBufferRead(RingBuffer* ring, uint8_t* destination, size_t n) {
  if (ringBufferUsed(ring) < n) return false;
  size_t offset = static_cast<size_t>(ring->read - ring->buffer);
  // The copy is split at the buffer's end; the second part is empty when nothing wraps.
  size_t first = ring->size - offset;
  if (first > n) first = n;
  memcpy(destination, ring->read, first);
  memcpy(destination + first, ring->buffer, n - first);
  ring->read = ring->buffer + (offset + n) % ring->size;
  return true;
}

bool ringBufferDiscard(RingBuffer* ring, size_t n) {
  if (ringBufferUsed(ring) < n) return false;
  size_t offset = static_cast<size_t>(ring->read - ring->buffer);
  ring->read = ring->buffer + (offset + n) % ring->size;
  return true;
}

void ringBufferWrite(RingBuffer* ring, const uint8_t* source, size_t n) {
  bool overflow = n > ringBufferFreeSpace(ring);
  // With capacity 4, a write of 7 bytes skips the first 3 and stores 4.
  if (n >= ring->size) {
    // Only the newest size-1 bytes can survive.
    source += n - (ring->size - 1);
    n = ring->size - 1;
  }
  size_t offset = static_cast<size_t>(ring->write - ring->buffer);
  size_t first = ring->size - offset;
  if (first > n) first = n;
  memcpy(ring->write, source, first);
  memcpy(ring->buffer, source + first, n - first);
  ring->write = ring->buffer + (offset + n) % ring->size;
  if (overflow) {
    // Old bytes were overwritten, so the oldest survivor lies one past write, which leaves the
    // ring exactly full.
    size_t w = static_cast<size_t>(ring->write - ring->buffer);
    ring->read = ring->buffer + (w + 1) % ring->size;
  }
}

void ringBufferReset(RingBuffer* ring) { ring->read = ring->write = ring->buffer; }
