#include "core/media/MediaLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "cocos2d.h"

namespace {

// MediaLogQuiet scopes alive on this thread.
thread_local int quietScopes = 0;

// A credentials part ends at the first '@' before the address's end (the
// path starts at '/', and blanks or quotes end it inside a message).
bool endsAddress(char c) { return c == '/' || c == ' ' || c == '\'' || c == '"' || c == '\n' || c == '\t'; }

void logLine(void* avcl, int level, const char* format, va_list args) {
  if (level > AV_LOG_WARNING || quietScopes > 0) return;
  char line[1024];
  int prefix = 1;
  av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
  std::string text = redactUrlCredentials(line);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  cocos2d::log("media: %s", text.c_str());
}

}  // namespace

std::string redactUrlCredentials(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t scheme = text.find("://", pos);
    if (scheme == std::string::npos) break;
    size_t start = scheme + 3;
    out.append(text, pos, start - pos);
    size_t end = start;
    while (end < text.size() && !endsAddress(text[end])) ++end;
    size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end) {
      out += "***";
      pos = at;
    } else {
      pos = start;
    }
  }
  out.append(text, pos, std::string::npos);
  return out;
}

void installMediaLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(logLine); });
}

MediaLogQuiet::MediaLogQuiet(bool quiet) : quiet_(quiet) {
  if (quiet_) ++quietScopes;
}

MediaLogQuiet::~MediaLogQuiet() {
  if (quiet_) --quietScopes;
}
