// The engine's log function: printf-style, one line per call, to stderr.
// Safe from any thread.
#pragma once

#include <functional>
#include <string>

namespace cocos2d {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sees every line as well (without its newline), on the logging thread:
// tests read what the program said. The sink must not log. An empty sink
// removes it; the call returns only once no earlier sink is still running.
using LogSink = std::function<void(const std::string& line)>;
void setLogSink(LogSink sink);

}  // namespace cocos2d
