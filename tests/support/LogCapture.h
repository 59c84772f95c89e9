// Every line the program logs while one of these lives, from any thread.
// One at a time: it takes the engine's single log sink.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // Lines that contain every one of the given pieces.
  std::vector<std::string> matching(const std::vector<std::string>& pieces) const;
  void clear();
  // The lines logged since the last take (or since this began), handed
  // over and forgotten here: a long run reads each line once.
  std::vector<std::string> take();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace testsupport
