#include "base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace cocos2d {

namespace {

// The sink is called under its own mutex so that setLogSink waits for a
// call in flight: a test's sink never runs after its test let go of it.
// That mutex is why a sink must not log.
std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& sinkSlot() {
  static LogSink sink;  // under sinkMutex()
  return sink;
}

void toSink(const std::string& line) {
  std::lock_guard<std::mutex> guard(sinkMutex());
  if (sinkSlot()) sinkSlot()(line);
}

}  // namespace

void setLogSink(LogSink sink) {
  std::lock_guard<std::mutex> guard(sinkMutex());
  sinkSlot() = std::move(sink);
}

void log(const char* format, ...) {
  char stack[1024];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(stack, sizeof stack, format, args);
  va_end(args);
  std::string line;
  if (n < 0) {
    line = format;
  } else if (static_cast<size_t>(n) < sizeof stack) {
    line.assign(stack, static_cast<size_t>(n));
  } else {
    line.resize(static_cast<size_t>(n) + 1);
    vsnprintf(line.data(), line.size(), format, again);
    line.resize(static_cast<size_t>(n));
  }
  va_end(again);
  toSink(line);
  line += '\n';
  // One write per line so lines of several threads never interleave.
  static std::mutex mutex;
  std::lock_guard<std::mutex> guard(mutex);
  fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace cocos2d
