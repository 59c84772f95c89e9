// Whether a camera's stream address answers, before the video screen picks
// its route. No state; blocking, so callers run it on a thread of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The whole probe (connect, DESCRIBE, the first look at the streams) ends
// by then: the 2 s socket time-out bounds each read, not their sum.
constexpr int64_t kStreamProbeLimitMs = 3000;

// True when the media library can open the address as an input. Only
// network protocols are allowed (the address comes from camera records);
// the socket time-out is 2 s. A raised stop ends the probe at once (false).
bool probeStreamUrl(const std::string& url, const std::atomic<bool>* stop = nullptr);
