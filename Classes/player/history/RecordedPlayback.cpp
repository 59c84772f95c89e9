/*
 * Feeds recorded clips from the engine into the frame queue and tells when they run out.
 * startHistory() sets up engine and queue and starts the run; after that the work is done by
 * tick(), which lets the engine deliver its responses and then moves records until the queue is
 * far enough ahead. onRecordHeader() is the engine's callback for a clip's description and decides
 * whether the running player goes on or a new one starts. It also notes where each such clip
 * begins in the queue, which clipStart() later looks up by the queue's clip number.
 */
#include "player/history/RecordedPlayback.h"

#include <algorithm>
#include <iterator>

#include "player/decode/LiveMediaReceiver.h"

RecordedPlayback::RecordedPlayback(NetCameraEventsV3* engine, std::shared_ptr<FrameQueue> frames,
                                   Hooks hooks)
    : engine_(engine), frames_(std::move(frames)), hooks_(std::move(hooks)) {}

RecordedPlayback::~RecordedPlayback() { stop(); }

void RecordedPlayback::startHistory(const std::vector<RecordedClip>& clips, int clipIndex,
                                    int offsetSeconds, int ownAddrId,
                                    const std::string& headerKey, const std::string& mediaKey) {
  // The old run is stopped before the engine is claimed, and keys, callback and clip list are in
  // place before startPlay().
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
  clipStarts_.clear();
  badHeaders_ = 0;
  // An offset of 70 becomes 55 and a negative one becomes 0.
  offsetSeconds = std::clamp(offsetSeconds, 0, kMaxStartSecond);
  state_ = State::kWaiting;
  // The engine counts clips from 1, this class from 0.
  engine_->startPlay(ownAddrId, clipIndex + 1, offsetSeconds, 0, false);
}

void RecordedPlayback::stop() {
  // Makes a second stop harmless, so the destructor leaves the engine alone when this playback is
  // idle and something else may be using it.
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
  // Each clip's key-frame index is its own and says nothing of how to play
  // it: a new player would drop the pictures still queued of the last clip.
  t_VideoHeader playable = header;
  playable.indexCount = 0;
  std::fill(std::begin(playable.indexOffsets), std::end(playable.indexOffsets), 0u);
  std::fill(std::begin(playable.indexSizes), std::end(playable.indexSizes), 0u);
  // Built from the copy without its index, so two clips that differ only in key-frame places
  // compare equal. The player itself is started with the full header.
  std::string described = StreamHeader::build(playable, video, audio);
  if (playerStarted_ && described == lastHeader_) {
    frames_->startNewClip();
    // Must follow startNewClip(), since the note stores the queue's clip number as it stands at
    // that moment.
    noteClipStart(event, header.timeScale);
    return;
  }
  // Frames of the former description must not reach a player started for the new one.
  frames_->clear();
  frames_->resetTimeBases();
  noteClipStart(event, header.timeScale);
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
  if (state_ == State::kDraining) {
    // The last clip's queued pictures are shown before the end is told.
    if (frames_->size() > 0) return;
    // Set before the hook runs and followed by a return, so a hook that starts another playback
    // does not get its state overwritten.
    state_ = State::kEnded;
    if (hooks_.ended) hooks_.ended();
    return;
  }
  engine_->dispatchResponses();
  // The two limits do different work: the queue size sets how far ahead to read, the read count
  // bounds a tick whose records are skipped and never fill the queue.
  for (int n = 0; n < kMaxReadsPerTick && frames_->size() < kLeadFrames; ++n) {
    std::string record;
    int r = engine_->readFrame(&record);
    if (r == NetCameraEventsV3::kEnded) {
      // Without a player nothing would empty the queue, so the end is told at once instead of
      // draining.
      state_ = playerStarted_ ? State::kDraining : State::kEnded;
      if (state_ == State::kEnded && hooks_.ended) hooks_.ended();
      return;
    }
    // No record is ready yet; the next tick tries again.
    if (r != NetCameraEventsV3::kRecord) return;
    if (badHeaders_ >= kMaxBadHeaders) {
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
    const bool video = frame.isVideo();
    // Read before the frame is moved into the queue.
    const uint32_t recordMs = frame.timeMs;
    if (frames_->push(std::move(frame)) != FrameQueue::PushResult::kQueued) continue;
    ++queued_;
    // Only a picture that was really queued sets the base, and only the first one of the newest
    // clip; sound and refused frames leave it open.
    if (video && !clipStarts_.empty() && !clipStarts_.back().baseKnown) {
      clipStarts_.back().baseKnown = true;
      clipStarts_.back().baseRecordMs = recordMs;
    }
  }
}

void RecordedPlayback::noteClipStart(const NetCameraEventsV3::CameraEvent& event, uint32_t timeUnit) {
  ClipStart start;
  start.timeUnit = timeUnit;
  start.queueClip = frames_->clipNumber();
  start.path = event.path;
  start.startIndex = event.startIndex;
  clipStarts_.push_back(std::move(start));
  while (clipStarts_.size() > kClipStartsKept) clipStarts_.pop_front();
}

// Null once the clip has been pushed out by newer ones. The pointer stays good until its entry is
// dropped or startHistory() clears the list.
const RecordedPlayback::ClipStart* RecordedPlayback::clipStart(uint32_t queueClip) const {
  for (const ClipStart& s : clipStarts_)
    if (s.queueClip == queueClip) return &s;
  return nullptr;
}
