// Sends one account's kept recordings to the service, oldest first, one
// after another for as long as the service takes them: a backlog an outage
// left drains at the pace of the link and the service's answers, not one
// recording per worker step. A recording refused for good is set aside and
// the next one follows; "try later", or the account's hub session ending,
// ends the run with the rest still kept.
//
// One thread per object, started by the constructor; stop() asks it to end
// after the offer under way (which the link bounds, and ends at once when
// the link stops) and joins it; the destructor does too. The spool locks
// itself; the hooks must be callable from that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "core/link/FileUploadReply.h"

class UploadSpool;

class UnsentDrain {
 public:
  struct Hooks {
    // Offers one recording to the service; times in seconds.
    std::function<FileUploadReply(const std::string& path, int cameraId, int64_t startTime, int64_t endTime)> offer;
    // Whether the recordings' own account is still signed in as a hub:
    // asked before each offer.
    std::function<bool()> stillOurs;
  };
  // How a run ended: nothing left to send, the service said "try later",
  // the session is no longer the recordings' account's, or stop() came.
  enum class End { kRunning, kEmpty, kTryLater, kNotOurs, kStopped };

  // Starts sending at once.
  UnsentDrain(UploadSpool& spool, int accountId, Hooks hooks);
  ~UnsentDrain();
  UnsentDrain(const UnsentDrain&) = delete;
  UnsentDrain& operator=(const UnsentDrain&) = delete;

  void requestStop() { stop_ = true; }
  void stop();

  int accountId() const { return accountId_; }
  bool running() const { return end_.load() == End::kRunning; }
  // Any thread; final once running() is false.
  End end() const { return end_.load(); }
  int taken() const { return taken_.load(); }
  int setAside() const { return setAside_.load(); }
  // How long the run took, once it has ended.
  int64_t elapsedMs() const { return elapsedMs_.load(); }

 private:
  End run();

  UploadSpool& spool_;
  const int accountId_;
  Hooks hooks_;

  std::atomic<bool> stop_{false};
  std::atomic<End> end_{End::kRunning};
  std::atomic<int> taken_{0};
  std::atomic<int> setAside_{0};
  std::atomic<int64_t> elapsedMs_{0};
  std::thread thread_;  // last: started once every field above is made
};
