// The engine's log function: printf-style, one line per call, to stderr.
// Safe from any thread.
#pragma once

namespace cocos2d {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cocos2d
