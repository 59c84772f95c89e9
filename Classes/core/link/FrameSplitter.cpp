#include "core/link/FrameSplitter.h"

#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/link/GatewayFrame.h"

namespace {

// XOR of a byte range, eight bytes at a time: the check byte is computed on
// every received byte, so it sets the splitter's throughput.
uint8_t xorBytes(const uint8_t* p, size_t n) {
  uint64_t wide = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    memcpy(&word, p + i, 8);
    wide ^= word;
  }
  uint8_t acc = 0;
  for (int shift = 0; shift < 64; shift += 8) acc ^= static_cast<uint8_t>(wide >> shift);
  for (; i < n; ++i) acc ^= p[i];
  return acc;
}

}  // namespace

bool FrameSplitter::heard(const Stats& before, const Stats& after) {
  auto accepted = [](const Stats& s) { return s.frames + s.heartbeats + s.rsaSkipped; };
  auto refused = [](const Stats& s) { return s.droppedChunks + s.badStart + s.badMode + s.oversize + s.badCheck; };
  return accepted(after) > accepted(before) && refused(after) == refused(before);
}

void FrameSplitter::clear() {
  pending_.clear();
  if (feeding_) clearedWhileFeeding_ = true;
}

void FrameSplitter::feed(const void* data, size_t size, const Sink& sink) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (size == 0) return;
  if (pending_.empty()) {
    if (bytes[0] != GatewayFrame::kStartByte && bytes[0] != GatewayFrame::kHeartbeat) {
      ++stats_.droppedChunks;
      refuse(Refusal::kStrayChunk, bytes[0], GatewayFrame::kStartByte, size);
      return;
    }
    feeding_ = true;
    clearedWhileFeeding_ = false;
    split(bytes, size, sink);
    feeding_ = false;
    return;
  }
  // Work on the pending buffer in place: a large frame arriving in many
  // chunks is then appended to, never copied again per chunk.
  std::string work;
  work.swap(pending_);
  work.append(static_cast<const char*>(data), size);
  working_ = &work;
  feeding_ = true;
  clearedWhileFeeding_ = false;
  split(reinterpret_cast<const uint8_t*>(work.data()), work.size(), sink);
  feeding_ = false;
  working_ = nullptr;
}

void FrameSplitter::refuse(Refusal kind, uint32_t got, uint32_t expected, size_t dropped) {
  if (refusalSink_) refusalSink_(Refused{kind, got, expected, dropped});
}

void FrameSplitter::keepTail(const uint8_t* bytes, size_t size, size_t from) {
  if (working_) {
    working_->erase(0, from);
    pending_.swap(*working_);
    return;
  }
  pending_.assign(reinterpret_cast<const char*>(bytes + from), size - from);
}

void FrameSplitter::split(const uint8_t* bytes, size_t size, const Sink& sink) {
  size_t pos = 0;
  while (pos < size) {
    const uint8_t* frame = bytes + pos;
    size_t left = size - pos;
    if (frame[0] == GatewayFrame::kHeartbeat) {
      ++stats_.heartbeats;
      ++pos;
      continue;
    }
    // Every framing error drops the rest of the bytes at hand: nothing in
    // them can be trusted to start a frame.
    if (frame[0] != GatewayFrame::kStartByte) {
      ++stats_.badStart;
      refuse(Refusal::kBadStart, frame[0], GatewayFrame::kStartByte, left);
      return;
    }
    if (left < GatewayFrame::kOverhead) return keepTail(bytes, size, pos);
    uint8_t mode = frame[1];
    if (mode < GatewayFrame::kModePlain) {
      ++stats_.badMode;
      refuse(Refusal::kBadMode, mode, GatewayFrame::kModePlain, left);
      return;
    }
    uint32_t length = byteorder::getBE32(frame + 2);
    if (length > GatewayFrame::kMaxBodyLength) {
      ++stats_.oversize;
      refuse(Refusal::kOversize, length, GatewayFrame::kMaxBodyLength, left);
      return;
    }
    uint64_t total = static_cast<uint64_t>(length) + GatewayFrame::kOverhead;
    if (left < total) return keepTail(bytes, size, pos);
    uint8_t check = GatewayFrame::kStartByte ^ xorBytes(frame + 1, GatewayFrame::kHeadSize - 1 + length);
    uint8_t sent = frame[GatewayFrame::kHeadSize + length];
    if (check != sent) {
      ++stats_.badCheck;
      refuse(Refusal::kBadCheck, sent, check, left);
      return;
    }
    pos += static_cast<size_t>(total);
    // A well-formed frame this side does not accept: step over exactly its
    // bytes so the frames behind it still arrive.
    if (mode == GatewayFrame::kModeRsa) {
      ++stats_.rsaSkipped;
      refuse(Refusal::kRsaSkipped, length, 0, static_cast<size_t>(total));
      continue;
    }
    ++stats_.frames;
    sink(mode, std::string(reinterpret_cast<const char*>(frame + GatewayFrame::kHeadSize), length));
    // The sink closed the link: nothing after this frame may reach the next one.
    if (clearedWhileFeeding_) return;
  }
}
