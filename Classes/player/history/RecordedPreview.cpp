/*
 * Fetches single key frames for the place under a dragging finger and hands them to a callback.
 * want() only notes the newest place, tick() decides when to ask for it, and ask() sends the
 * request whose answer reaches onData(). A drag number shared with the pending answers is raised
 * by begin() and end(), so an answer from an earlier drag is dropped.
 */
#include "player/history/RecordedPreview.h"

#include "player/decode/LiveMediaReceiver.h"

RecordedPreview::RecordedPreview(NetCameraEventsV3* engine, Shown shown)
    : engine_(engine), shown_(std::move(shown)) {}

RecordedPreview::~RecordedPreview() { end(); }

void RecordedPreview::begin(const std::vector<RecordedClip>& clips, int ownAddrId, const std::string& headerKey,
                            const std::string& mediaKey) {
  engine_->stop();
  engine_->claim(this);
  engine_->setKeys(headerKey, mediaKey);
  // A preview is no clip start: nothing must answer as if one played.
  engine_->setHeaderCallback(nullptr);
  clips_ = clips;
  ownAddrId_ = ownAddrId;
  active_ = true;
  awaiting_ = false;
  // Counts the gap as already over, so the first place wanted is asked for on the next tick.
  sinceAsk_ = kPreviewGapSeconds;
  wanted_ = Place{};
  lastAsked_ = Place{};
  ++*drag_;
}

void RecordedPreview::want(int clipIndex, int offset) {
  if (!active_ || clipIndex < 0 || clipIndex >= static_cast<int>(clips_.size())) return;
  wanted_ = Place{clipIndex, offset};
}

void RecordedPreview::tick(float dt) {
  if (!active_) return;
  // Answers are taken first, so one arriving now frees the way for the next ask in the same tick.
  engine_->dispatchResponses(dt);
  sinceAsk_ += dt;
  if (awaiting_ && sinceAsk_ >= kAnswerLimitSeconds) awaiting_ = false;
  if (awaiting_ || sinceAsk_ < kPreviewGapSeconds) return;
  if (wanted_.clip < 0 || wanted_ == lastAsked_) return;
  ask(wanted_);
}

void RecordedPreview::ask(const Place& place) {
  const RecordedClip& clip = clips_[place.clip];
  lastAsked_ = place;
  awaiting_ = true;
  sinceAsk_ = 0;
  ++asked_;
  // The weak pointer tells whether this object still exists, the copied number whether its drag is
  // still running; both are checked before this object is touched.
  std::weak_ptr<uint64_t> drag = drag_;
  const uint64_t thisDrag = *drag_;
  engine_->preview(clips_, ownAddrId_, clip.host, clip.path, place.clip + 1, place.offset,
                   [this, drag, thisDrag](NetCameraFileV3* fetcher, std::string data) {
                     std::shared_ptr<uint64_t> alive = drag.lock();
                     if (!alive || *alive != thisDrag) return;
                     onData(fetcher, data);
                   },
                   false);
}

void RecordedPreview::onData(NetCameraFileV3* fetcher, const std::string& data) {
  awaiting_ = false;
  if (!active_ || !fetcher || data.empty() || !fetcher->hasHeader()) return;
  MediaFrame frame;
  size_t used = 0;
  if (LiveMediaReceiver::cutRecord(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &frame, &used) !=
      LiveMediaReceiver::Cut::kFrame)
    return;
  ++shownCount_;
  if (shown_) shown_(fetcher->header(), fetcher->videoExtradata(), std::move(frame));
}

void RecordedPreview::end() {
  if (!active_) return;
  active_ = false;
  awaiting_ = false;
  // Raised before the engine is stopped, so an answer delivered during the stop is already out of
  // date.
  ++*drag_;
  engine_->stop();
  engine_->reset(this);
}
