/*
 * Plays a list of recorded clips by moving records from the engine into the frame queue.
 * startHistory prepares both and starts the engine, the header callback starts the player or
 * re-bases the times for each new clip, and tick has to be called repeatedly to read ahead. state_
 * decides whether tick works at all.
 */
#include "player/RecordedPlayback.h"

#include "player/LiveMediaReceiver.h"

// The engine is borrowed and must outlive this object, whose destructor may still stop it.
RecordedPlayback::RecordedPlayback(NetCameraEventsV3* engine, std::shared_ptr<FrameQueue> frames,
                                   Hooks hooks)
    : engine_(engine), frames_(std::move(frames)), hooks_(std::move(hooks)) {}

RecordedPlayback::~RecordedPlayback() { stop(); }

void RecordedPlayback::startHistory(const std::vector<RecordedClip>& clips, int clipIndex,
                                    int offsetSeconds, int ownAddrId,
                                    const std::string& headerKey, const std::string& mediaKey) {
  // Whatever the engine was playing ends before it is claimed. Keys, callback and clip list must
  // all be in place before startPlay.
  engine_->stop();
  engine_->claim(this);
  engine_->setKeys(headerKey, mediaKey);
  engine_->setHeaderCallback([this](NetCameraEventsV3::CameraEvent e, t_VideoHeader h,
                                    std::string video, std::string audio) {
    onRecordHeader(e, h, video, audio);
  });
  engine_->setClipList(clips);
  frames_->clear();
  frames_->setModes(false, false);
  frames_->resetTimeBases();
  playerStarted_ = false;
  lastHeader_.clear();
  badHeaders_ = 0;
  // The offset names a second of the clip's key-frame index (0..69).
  if (offsetSeconds < 0) offsetSeconds = 0;
  if (offsetSeconds > 69) offsetSeconds = 69;
  state_ = State::kWaiting;
  // The engine is given the clip number counted from 1, so clipIndex 0 goes out as 1.
  engine_->startPlay(ownAddrId, clipIndex + 1, offsetSeconds, 0, false);
}

void RecordedPlayback::stop() {
  // When idle the engine is left alone, so destroying an unused or stopped object does not disturb
  // another user of it.
  if (state_ == State::kIdle) return;
  state_ = State::kIdle;
  engine_->stop();
  engine_->reset(this);
}

void RecordedPlayback::onRecordHeader(const NetCameraEventsV3::CameraEvent& event,
                                      const t_VideoHeader& header, const std::string& video,
                                      const std::string& audio) {
  currentPath_ = event.path;
  ++clipsStarted_;
  if (header.timeScale == 0) {
    ++badHeaders_;
    return;
  }
  // Clips of one camera usually share their description: the player goes
  // on and the queue only re-bases the new clip's times after the last.
  std::string described = StreamHeader::build(header, video, audio);
  if (playerStarted_ && described == lastHeader_) {
    frames_->startNewClip();
    return;
  }
  // A different description needs a new player, so frames still queued for the old one are dropped
  // first.
  frames_->clear();
  frames_->resetTimeBases();
  // A missing hook counts as a failed start.
  playerStarted_ = hooks_.startPlayer && hooks_.startPlayer(header, video, audio);
  if (!playerStarted_) {
    ++badHeaders_;
    return;
  }
  badHeaders_ = 0;
  lastHeader_ = described;
  state_ = State::kPlaying;
}

void RecordedPlayback::tick() {
  if (state_ == State::kIdle || state_ == State::kEnded || state_ == State::kFailed) return;
  engine_->dispatchResponses();
  // Reading stops at whichever comes first, enough frames in the queue or the limit of reads,
  // which keeps one tick short.
  for (int n = 0; n < kMaxReadsPerTick && frames_->size() < kLeadFrames; ++n) {
    std::string record;
    int r = engine_->readFrame(&record);
    if (r == NetCameraEventsV3::kEnded) {
      // The state is set before the hook and nothing is touched after it, so the hook may stop or
      // restart playback.
      state_ = State::kEnded;
      if (hooks_.ended) hooks_.ended();
      return;
    }
    // No record is ready yet; the next tick tries again.
    if (r != NetCameraEventsV3::kRecord) return;
    if (badHeaders_ >= kMaxBadHeaders) {
      // Too many bad headers end playback through the same hook as a normal end.
      state_ = State::kFailed;
      if (hooks_.ended) hooks_.ended();
      return;
    }
    if (!playerStarted_) continue;  // this clip cannot be shown: drain it
    MediaFrame frame;
    size_t used = 0;
    if (LiveMediaReceiver::cutRecord(reinterpret_cast<const uint8_t*>(record.data()), record.size(),
                                     &frame, &used) != LiveMediaReceiver::Cut::kFrame)
      continue;
    if (frames_->push(std::move(frame)) == FrameQueue::PushResult::kQueued) ++queued_;
  }
}
