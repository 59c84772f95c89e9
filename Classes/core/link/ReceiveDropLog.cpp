/*
 * Turns refusals on the receive path into rate-limited log lines. The public reporting calls
 * format a detail text and hand it with its kind to report(), which keeps one tally per kind and
 * either prints the line or only counts it. Held lines surface later as one count from
 * summarise(), when a later refusal of that kind opens a new window or when flush() runs. Nothing
 * here locks the tallies, so calls must not overlap.
 */
#include "core/link/ReceiveDropLog.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "cocos2d.h"

namespace {

const char* kindName(ReceiveDropLog::Kind kind) {
  switch (kind) {
    case ReceiveDropLog::Kind::kStrayChunk: return "bytes without a frame start";
    case ReceiveDropLog::Kind::kBadStart: return "bad start byte";
    case ReceiveDropLog::Kind::kBadMode: return "bad mode";
    case ReceiveDropLog::Kind::kOversize: return "oversize body";
    case ReceiveDropLog::Kind::kBadCheck: return "bad check byte";
    case ReceiveDropLog::Kind::kRsaSkipped: return "RSA-mode frame";
    case ReceiveDropLog::Kind::kUndecryptable: return "body failed to decrypt";
    case ReceiveDropLog::Kind::kShortBody: return "body too short";
    case ReceiveDropLog::Kind::kCount: break;
  }
  return "?";
}

ReceiveDropLog::Kind kindOf(FrameSplitter::Refusal refusal) {
  switch (refusal) {
    case FrameSplitter::Refusal::kStrayChunk: return ReceiveDropLog::Kind::kStrayChunk;
    case FrameSplitter::Refusal::kBadStart: return ReceiveDropLog::Kind::kBadStart;
    case FrameSplitter::Refusal::kBadMode: return ReceiveDropLog::Kind::kBadMode;
    case FrameSplitter::Refusal::kOversize: return ReceiveDropLog::Kind::kOversize;
    case FrameSplitter::Refusal::kBadCheck: return ReceiveDropLog::Kind::kBadCheck;
    case FrameSplitter::Refusal::kRsaSkipped: return ReceiveDropLog::Kind::kRsaSkipped;
  }
  return ReceiveDropLog::Kind::kBadStart;
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* pattern, ...) {
  // vsnprintf stops at 159 characters plus the terminator, so a longer line is cut short instead
  // of overrunning the buffer.
  char text[160];
  va_list args;
  va_start(args, pattern);
  vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

}  // namespace

ReceiveDropLog::ReceiveDropLog(std::string who, Clock clock) : who_(std::move(who)), clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point ReceiveDropLog::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void ReceiveDropLog::frameRefused(const FrameSplitter::Refused& r) {
  Kind kind = kindOf(r.kind);
  std::string detail;
  // The meaning of got and expected depends on the kind: a mismatch, an exceeded limit, a missed
  // minimum or, for RSA, a size alone. The default serves stray chunks and bad start bytes.
  switch (kind) {
    case Kind::kBadCheck:
      detail = format("0x%02x != 0x%02x", r.got, r.expected);
      break;
    case Kind::kOversize:
      detail = format("%" PRIu32 " > %" PRIu32, r.got, r.expected);
      break;
    case Kind::kRsaSkipped:
      detail = format("%" PRIu32 " bytes, not accepted on this side", r.got);
      break;
    case Kind::kBadMode:
      detail = format("0x%02x < 0x%02x", r.got, r.expected);
      break;
    default:
      detail = format("0x%02x, not 0x%02x", r.got, r.expected);
      break;
  }
  report(kind, format("frame refused: %s %s (%zu bytes dropped)", kindName(kind), detail.c_str(), r.dropped));
}

void ReceiveDropLog::bodyUndecryptable(uint8_t mode, size_t size, bool haveKey) {
  report(Kind::kUndecryptable,
         format("body failed to decrypt (mode 0x%02x, %zu bytes%s)", mode, size, haveKey ? "" : ", no session key"));
}

void ReceiveDropLog::bodyTooShort(uint8_t mode, size_t size) {
  report(Kind::kShortBody, format("body too short (mode 0x%02x, %zu bytes)", mode, size));
}

void ReceiveDropLog::report(Kind kind, const std::string& detail) {
  // The kind's value is the array index. kCount only sizes the array and must not be passed here.
  Tally& t = tallies_[static_cast<size_t>(kind)];
  auto at = now();
  // A window opens at a refusal, not on a timer, and summarise() must run before windowStart moves
  // because it measures from it. With refusals at 0, 1, 2, 3 and 4 s, three are printed and two
  // held; one at 12 s prints "2 more refused ... in 12 s" and is then logged in full itself.
  if (!t.started || at - t.windowStart >= kSummaryPeriod) {
    summarise(kind, at);
    t.started = true;
    t.windowStart = at;
    t.logged = 0;
  }
  if (t.logged >= kLoggedInFull) {
    ++t.held;
    return;
  }
  ++t.logged;
  cocos2d::log("%s: %s", who_.c_str(), detail.c_str());
}

void ReceiveDropLog::summarise(Kind kind, std::chrono::steady_clock::time_point at) {
  Tally& t = tallies_[static_cast<size_t>(kind)];
  // This also covers a kind never refused, whose windowStart was never set.
  if (t.held == 0) return;
  long long seconds = std::chrono::duration_cast<std::chrono::seconds>(at - t.windowStart).count();
  cocos2d::log("%s: %" PRIu64 " more refused (%s) in %lld s", who_.c_str(), t.held, kindName(kind), seconds);
  t.held = 0;
}

// Only the held counts are cleared. The windows stay open, so a kind that has used up its full
// lines stays held until its period ends.
void ReceiveDropLog::flush() {
  auto at = now();
  for (size_t i = 0; i < tallies_.size(); ++i) summarise(static_cast<Kind>(i), at);
}
