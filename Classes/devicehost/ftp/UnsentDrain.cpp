#include "devicehost/ftp/UnsentDrain.h"

#include <chrono>

#include "cocos2d.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/UploadSpool.h"

UnsentDrain::UnsentDrain(UploadSpool& spool, int accountId, Hooks hooks)
    : spool_(spool), accountId_(accountId), hooks_(std::move(hooks)) {
  thread_ = std::thread([this] {
    const auto begun = std::chrono::steady_clock::now();
    const End end = run();
    elapsedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
    end_ = end;
  });
}

UnsentDrain::~UnsentDrain() { stop(); }

void UnsentDrain::stop() {
  requestStop();
  if (thread_.joinable()) thread_.join();
}

// One recording at a time: the next is offered once the service has
// answered the last, so the service sets the pace, and the drain takes one
// turn among the fresh uploads the conversions send beside it (the link
// writes them frame by frame), never a share that grows with the backlog.
UnsentDrain::End UnsentDrain::run() {
  bool refusalSaid = false;
  while (!stop_) {
    if (!hooks_.stillOurs || !hooks_.stillOurs()) return End::kNotOurs;
    CloudSegment s;
    std::string key;
    // The link reads the file itself.
    if (!spool_.front(&s, &key, UploadSpool::Bytes::kLeave)) return End::kEmpty;
    const FileUploadReply reply = hooks_.offer(spool_.dataPath(key), s.cameraId, s.startTime, s.endTime);
    switch (reply) {
      case FileUploadReply::kTaken:
        // Said once a run, when the service is seen taking them: the owner
        // says how it ended, with the counts.
        if (taken_++ == 0) {
          cocos2d::log("ftp: the service takes waiting recordings; sending the %d waiting, one after another",
                       spool_.count());
        }
        spool_.remove(key);
        break;
      case FileUploadReply::kRefused:
        // Never taken however often offered: kept aside, and the next one
        // follows. The first is named; the rest are counted in the owner's
        // line at the end of the run.
        if (!refusalSaid) {
          cocos2d::log("ftp: the service refused the waiting recording %s of camera %d for good; set aside",
                       key.c_str(), s.cameraId);
          refusalSaid = true;
        }
        spool_.setAside(key);
        ++setAside_;
        break;
      case FileUploadReply::kTryLater:
        return End::kTryLater;
    }
  }
  return End::kStopped;
}
