/*
 * Installs a log sink that appends to a vector under a mutex, because the logging threads and the
 * reading test share it. Readers receive vectors of their own and never hold the lock while they
 * work on them.
 */
#include "support/LogCapture.h"

#include "cocos2d.h"

namespace testsupport {

LogCapture::LogCapture() {
  cocos2d::setLogSink([this](const std::string& line) {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.push_back(line);
  });
}

// Returns only once no sink call is running: nothing writes here after.
LogCapture::~LogCapture() { cocos2d::setLogSink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::matching(const std::vector<std::string>& pieces) const {
  std::vector<std::string> out;
  for (const std::string& line : lines()) {
    bool all = true;
    // An empty list of pieces leaves all true, so each line matches.
    for (const std::string& piece : pieces) all = all && line.find(piece) != std::string::npos;
    if (all) out.push_back(line);
  }
  return out;
}

std::vector<std::string> LogCapture::take() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> taken;
  // Swapping under the lock means that no line is lost or handed out twice between reading and
  // emptying.
  taken.swap(lines_);
  return taken;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  lines_.clear();
}

}  // namespace testsupport
