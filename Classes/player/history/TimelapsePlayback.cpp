/*
 * Paces the engine's sampled key frames into the frame queue. start claims the engine and sets
 * keys, header callback and clip list before startPlay; from then on tick asks for records, and
 * onClipHeader restarts the player when the description changes. A run that has ended still holds
 * the engine until stop gives it back.
 */
#include "player/history/TimelapsePlayback.h"

#include "player/decode/LiveMediaReceiver.h"

TimelapsePlayback::TimelapsePlayback(NetCameraEventsV3* engine, std::shared_ptr<FrameQueue> frames, Hooks hooks)
    : engine_(engine), frames_(std::move(frames)), hooks_(std::move(hooks)) {}

TimelapsePlayback::~TimelapsePlayback() { stop(); }

void TimelapsePlayback::start(const std::vector<RecordedClip>& clips, int clipIndex, int stepSeconds,
                              int ownAddrId, const std::string& headerKey, const std::string& mediaKey) {
  engine_->stop();
  engine_->claim(this);
  engine_->setKeys(headerKey, mediaKey);
  engine_->setHeaderCallback([this](NetCameraEventsV3::CameraEvent e, t_VideoHeader h, std::string video,
                                    std::string audio) { onClipHeader(e, h, video, audio); });
  engine_->setClipList(clips);
  // The decoder takes every key frame as it comes: no time line to keep.
  frames_->clear();
  frames_->setModes(false, true);
  frames_->resetTimeBases();
  step_ = stepSeconds;
  sinceRecord_ = kRecordSeconds;  // the first picture as soon as it is in
  clipFirst_ = true;
  playerStarted_ = false;
  lastHeader_.clear();
  waiting_ = false;
  state_ = State::kPlaying;
  engine_->startPlay(ownAddrId, clipIndex + 1, 0, stepSeconds, false);
}

void TimelapsePlayback::stop() {
  if (state_ == State::kIdle) return;
  state_ = State::kIdle;
  setWaiting(false);
  engine_->stop();
  engine_->reset(this);
}

void TimelapsePlayback::setWaiting(bool waiting) {
  if (waiting == waiting_) return;
  waiting_ = waiting;
  if (hooks_.waiting) hooks_.waiting(waiting);
}

// Clips of one camera usually share their description: the decoder goes
// on, and only another description restarts it.
void TimelapsePlayback::onClipHeader(const NetCameraEventsV3::CameraEvent& event, const t_VideoHeader& header,
                                     const std::string& video, const std::string& audio) {
  clipFirst_ = true;
  std::string described = StreamHeader::build(header, video, audio);
  // A failed start leaves lastHeader_ empty and playerStarted_ false, so the next clip tries again
  // even with the same description.
  if (!playerStarted_ || described != lastHeader_) {
    playerStarted_ = hooks_.startPlayer && hooks_.startPlayer(header, video);
    lastHeader_ = playerStarted_ ? described : std::string();
    frames_->clear();
  }
  if (hooks_.clipStarted) hooks_.clipStarted(event.path, event.startIndex);
}

void TimelapsePlayback::queue(const std::string& record) {
  MediaFrame frame;
  size_t used = 0;
  if (LiveMediaReceiver::cutRecord(reinterpret_cast<const uint8_t*>(record.data()), record.size(), &frame,
                                   &used) != LiveMediaReceiver::Cut::kFrame)
    return;
  frames_->resetTimeBases();
  // Counts only what the queue accepted; start does not reset it.
  if (frames_->push(std::move(frame)) == FrameQueue::PushResult::kQueued) ++queued_;
}

void TimelapsePlayback::tick(float dt) {
  if (state_ != State::kPlaying) return;
  engine_->dispatchResponses(dt);
  sinceRecord_ += dt;
  // After 0.5 s a record is asked for on each tick until one comes; past 3 s without one the
  // waiting sign goes on.
  if (sinceRecord_ < kRecordSeconds) return;
  std::string record;
  const int r = engine_->readFrame(&record);
  if (r == NetCameraEventsV3::kEnded) {
    // Set before the hooks, so a start made from ended is not overwritten.
    state_ = State::kEnded;
    setWaiting(false);
    if (hooks_.ended) hooks_.ended();
    return;
  }
  if (r != NetCameraEventsV3::kRecord) {
    if (sinceRecord_ > kWaitingSeconds) setWaiting(true);
    return;
  }
  // Back to zero rather than reduced by 0.5, so a late picture is not followed by a burst to catch
  // up.
  sinceRecord_ = 0;
  setWaiting(false);
  // The clip's first key frame shows the clip's start (the header said
  // so); each later one is step seconds on.
  if (!clipFirst_ && hooks_.stepped) hooks_.stepped(step_);
  clipFirst_ = false;
  // The shown time moves on even when no player could be started; only the picture is left out.
  if (playerStarted_) queue(record);
}
