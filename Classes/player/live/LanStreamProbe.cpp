/*
 * Runs one stream probe at a time on its own thread. start joins the earlier probe before clearing
 * stop_, which both would share; an interrupted probe counts as unreached.
 */
#include "player/live/LanStreamProbe.h"

#include <system_error>

#include "player/live/StreamProbe.h"

void LanStreamProbe::start(const std::string& url) {
  stop();
  stop_ = false;
  if (url.empty()) {
    outcome_ = Outcome::kUnreached;
    return;
  }
  outcome_ = Outcome::kProbing;
  try {
    thread_ = std::thread([this, url] {
      bool reached = probeStreamUrl(url, &stop_);
      outcome_ = reached && !stop_ ? Outcome::kReached : Outcome::kUnreached;
    });
  } catch (const std::system_error&) {
    outcome_ = Outcome::kUnreached;
  }
}

void LanStreamProbe::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}
