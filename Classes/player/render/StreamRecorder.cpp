#include "player/render/StreamRecorder.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "cocos2d.h"

StreamRecorder::~StreamRecorder() { stop(); }

bool StreamRecorder::start(const std::string& folder, const std::string& name, const PushStreamInfo& video,
                           const PushAudioInfo& audio, std::unique_ptr<SavedFile> file) {
  if (!file) file = std::make_unique<SavedFile>();
  auto fails = [this](int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_.error = error != 0 ? error : EIO;
    done_ = true;
    return false;
  };
  if (!file->open(folder)) return fails(file->error());
  if (!remuxer_.open(std::move(file), video, audio)) return fails(remuxer_.error());
  name_ = name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    accepting_ = true;
  }
  try {
    writer_ = std::thread([this] { writeLoop(); });
  } catch (const std::system_error&) {
    remuxer_.abandon();
    return fails(EAGAIN);
  }
  return true;
}

void StreamRecorder::offer(const MediaFrame& frame) {
  if (frame.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!accepting_ || stopping_) return;
    if (awaitingKey_ && frame.isVideo()) {
      if (!frame.isVideoKey()) {
        ++outcome_.dropped;
        return;
      }
      awaitingKey_ = false;
    }
    if (queuedBytes_ + frame.size() > kMaxQueuedBytes) {
      // A lost picture spoils those after it that refer to it.
      if (frame.isVideo()) awaitingKey_ = true;
      ++outcome_.dropped;
      return;
    }
    queuedBytes_ += frame.size();
    queue_.push_back(frame);
  }
  wake_.notify_one();
}

void StreamRecorder::requestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
}

void StreamRecorder::join() {
  if (writer_.joinable()) writer_.join();
}

void StreamRecorder::stop() {
  requestStop();
  join();
}

StreamRecorder::Outcome StreamRecorder::outcome() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome_;
}

// The remuxer is this thread's alone: frames are taken under the lock and
// written outside it, so the reader never waits for the disk.
void StreamRecorder::writeLoop() {
  bool ok = true;
  while (ok) {
    MediaFrame frame;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) break;  // stopping, with everything written
      frame = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= frame.size();
    }
    if (remuxer_.changesStream(frame)) {
      // One file declares one picture size: a new stream would play
      // wrongly, or not at all, after the pictures before it.
      cocos2d::log("StreamRecorder: the stream changed; the file ends before it");
      std::lock_guard<std::mutex> lock(mutex_);
      outcome_.streamChanged = true;
      break;
    }
    ok = remuxer_.write(frame);
  }
  if (ok) ok = remuxer_.finish(name_);
  const int error = ok ? 0 : remuxer_.error();
  if (!ok) cocos2d::log("StreamRecorder: nothing saved (errno %d)", error);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    accepting_ = false;
    queue_.clear();
    queuedBytes_ = 0;
    outcome_.saved = ok;
    outcome_.path = ok ? remuxer_.path() : "";
    outcome_.error = error;
    outcome_.seconds = remuxer_.seconds();
  }
  done_ = true;
}
