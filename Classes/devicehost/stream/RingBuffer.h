// A byte ring of fixed capacity as a plain record with C-style functions; one
// byte of storage always stays unused so that read == write means empty.
// No lock of its own: its owner (a StreamBuffer slot) guards every call.
#pragma once

#include <cstddef>
#include <cstdint>

struct RingBuffer {
  uint8_t* buffer;
  uint8_t* write;
  uint8_t* read;
  size_t size;  // capacity + 1
};

// Null when the allocation fails.
RingBuffer* ringBufferCreate(size_t capacity);
// Frees the ring and clears the caller's pointer.
void ringBufferDestroy(RingBuffer** ring);
size_t ringBufferUsed(const RingBuffer* ring);
size_t ringBufferFreeSpace(const RingBuffer* ring);
// Copies n bytes out; false (and nothing moved) when fewer are stored.
bool ringBufferRead(RingBuffer* ring, uint8_t* destination, size_t n);
// Drops n stored bytes; false when fewer are stored.
bool ringBufferDiscard(RingBuffer* ring, size_t n);
// Copies n bytes in; when they exceed the free space the oldest bytes are
// overwritten and the ring is left full. Callers check the space first.
void ringBufferWrite(RingBuffer* ring, const uint8_t* source, size_t n);
void ringBufferReset(RingBuffer* ring);
