// The stand-in gateway's home security engine: the account's arm level and
// status, arm and disarm with the panel code (50-52), the status asked (49)
// and pushed (48) to every connected client of the account (viewers, camera
// and hub PCs), exit and entry delays with their timers, and an alarm a test
// or a tripped sensor raises. Handlers run on the peer's I/O thread, the
// delay clock on its own thread, tests call in from theirs: everything
// under one mutex, pushes sent after it is released.
#pragma once

#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class SecurityHandlers {
 public:
  using Clock = std::chrono::steady_clock;
  // How often the delay clock looks at its deadlines: a delay ends at most
  // this late.
  static constexpr int kTickMs = 100;

  // account: the session fixture ("userId", "panel", "panelPin").
  SecurityHandlers(GatewayPeer& peer, const Json::Value& account);
  ~SecurityHandlers();
  // Registers 49 to 52.
  void install();

  // The delay lengths (seconds) and switches, as the account's options
  // keep them ("exitDelay", "exitDelayTime", ...); empty: no delays.
  void setDelaySource(std::function<std::string()> source);

  // The delays end by themselves only while the clock runs (the program);
  // tests end them by hand with endDelay.
  bool startClock();
  void stopClock();

  // The running delay ends now: an exit delay arms, an entry delay alarms.
  void endDelay();
  // A sensor of the armed home opens: the entry delay starts, or the alarm
  // when there is none. Nothing while disarmed.
  void trip();
  // The alarm goes off at the current level.
  void raiseAlarm();
  // Mode changes are refused with this message ("" : taken again).
  void setRefusal(const std::string& message);

  // {"arm_level", "arm_status"} now.
  Json::Value state() const;
  // The mode requests (50-52) as they came, in order.
  std::vector<Json::Value> modeRequests() const;

 private:
  void onStatus(const PeerFrame& frame);
  void onMode(const PeerFrame& frame);
  Json::Value delaysLocked() const;
  // Sets the state under the lock and gives what to push.
  std::string setLocked(int level, int status, int delaySeconds);
  void pushToAccount(const std::string& body);
  void run();

  GatewayPeer& peer_;
  const int userId_;
  const std::string pin_;

  mutable std::mutex mutex_;  // everything below
  std::condition_variable wake_;
  int level_ = 1;
  int status_ = 0;
  Clock::time_point deadline_{};  // of the running delay; epoch: none
  std::function<std::string()> delaySource_;
  std::string refusal_;
  std::vector<Json::Value> requests_;
  bool stop_ = false;
  std::thread clock_;
};

}  // namespace gatewaypeer
