// Whether a camera's stream address answers, before the video screen picks
// its route. No state; blocking, so callers run it on a thread of their own.
#pragma once

#include <string>

// True when the media library can open the address as an input. Only
// network protocols are allowed (the address comes from camera records);
// the socket time-out is 2 s.
bool probeStreamUrl(const std::string& url);
