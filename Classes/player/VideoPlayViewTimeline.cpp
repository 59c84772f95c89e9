// VideoPlayView, the recordings timeline: the pages of recordings the
// server lists, their status and the title's time, and the timeline strip
// beside the picture with its drag, previews and taps. One class spread over
// VideoPlayView*.cpp by concern (see VideoPlayView.cpp).
#include "player/VideoPlayView.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "player/VideoPlayViewShared.h"
#include "player/history/RecordedPlayback.h"
#include "player/history/RecordedPreview.h"
#include "player/history/RecordingScrollView.h"
#include "player/history/RecordingTimeline.h"
#include "player/history/SliderLayout.h"
#include "player/history/TimelapsePlayback.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/render/VideoPlayer2.h"
#include "ui/dates/SGTime.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;
using namespace videoplay;

namespace {

constexpr int kTextOffline = 389;           // "Offline"
constexpr int kTextStandby = 390;           // "Standby"
constexpr int kTextExpired = 391;           // "Expired"
// The recording timeline strip lies under the bars.
constexpr int kZStrip = 49;
constexpr float kStripWidth = 300;
constexpr float kStripMinHeight = RecordingScrollView::kCellHeight;
// While the strip is dragged, the title and preview follow it this often.
constexpr float kStripPreviewSeconds = 0.1f;
constexpr float kTitlePanelInset = 8;

RecordedClipAddress::Config& recordingStores() {
  static RecordedClipAddress::Config config;
  return config;
}

}  // namespace

void VideoPlayView::setRecordingStores(RecordedClipAddress::Config config) {
  recordingStores() = std::move(config);
}

void VideoPlayView::createTimeline() {
  timeline_ = std::make_unique<RecordingTimeline>(camera_.id, recordingStores(), [] { return nowMs(); });
  timeline_->queryRecordingStartTime();
  RecordedPlayback::Hooks hooks;
  hooks.startPlayer = [this](const t_VideoHeader& header, const std::string& video, const std::string& audio) {
    if (videoPlayer_) videoPlayer_->stop();
    hideWaiting();
    return startStreamPlayer(header, video, audio, false);
  };
  // The clip list ran out: the next page plays, or live after the newest.
  hooks.ended = [this] {
    streaming_ = false;
    scheduleOnce([this](float) { onNextPageButton(); }, 0.f, "recordedEnded");
  };
  recorded_ = std::make_unique<RecordedPlayback>(NetCameraEventsV3::getInstance(), frameQueue(),
                                                 std::move(hooks));
  createRecordedPlayers();
}

// A live screen learns the camera's recordings as it enters (the strip
// shows the recorded minutes and the events, the slider takes a tap); a
// call has no time controls and asks nothing.
bool VideoPlayView::ensureTimeline() {
  if (timeline_) return true;
  if (callMode_) return false;
  createTimeline();
  // Whole seconds: the newest page ends at this second.
  historyTime_ = nowMs() / 1000 * 1000;
  timeline_->initPages(historyTime_ / 1000);
  if (timeline_->selectPageAt(historyTime_)) setupSliderForPage();
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
  return true;
}

void VideoPlayView::sendTimelineRequest(const RecordingQuery& query) {
  ServerChangeMgr::getInstance()->addRequest(query.cmd, FRAME_CMD_REQ, query.body, GatewayFrame::kModeAes,
                                             GatewayFrame::kServerAddrId);
}

void VideoPlayView::tickHistory(float dt) {
  for (const RecordingQuery& q : timeline_->tick(dt, liveMode_)) sendTimelineRequest(q);
  if (recorded_) recorded_->tick();
  if (timelapse_) timelapse_->tick(dt);
  if (preview_) preview_->tick(dt);
  addTickMarks();
}

// The page's motion and sound events stand on the slider once they are in.
void VideoPlayView::addTickMarks() {
  const RecordingPage& page = timeline_->currentPage();
  if (page.eventsState != 2 || slider_->tickMarksDisabled()) return;
  for (const RecordedClip& c : page.clips)
    if (c.event_time != 0) slider_->addTickMark(static_cast<int>((c.event_time - page.start) / 1000));
  slider_->disableTickMarks();
}

void VideoPlayView::onRecordingReply(EventCustonServerFrame* frame) {
  if (!timeline_ || frame->getSender() != GatewayFrame::kServerAddrId) return;
  bool covers = false;
  timeline_->onRecordingList(stringToJson(frame->getBody()), &covers, historyTime_);
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
  if (covers) goToHistoryTime(false);
}

void VideoPlayView::onTimelineEvents(EventCustonServerFrame* frame) {
  if (!timeline_ || frame->getSender() != GatewayFrame::kServerAddrId) return;
  timeline_->onEventList(stringToJson(frame->getBody()));
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
}

// The slider spans the current page up to now; its value is seconds from
// the page's start.
void VideoPlayView::setupSliderForPage() {
  const RecordingPage& page = timeline_->currentPage();
  if (timeline_->currentGeneration() != sliderGeneration_) {
    sliderGeneration_ = timeline_->currentGeneration();
    slider_->clearTickMarks();
  }
  const int64_t right = std::min(page.end, nowMs());
  slider_->setStartTime(page.start);
  slider_->setEndTime(right);
  slider_->setMaximum(static_cast<int>((right - page.start) / 1000));
  slider_->setValue(static_cast<int>((historyTime_ - page.start) / 1000));
}

void VideoPlayView::showTimeStatus(int64_t seconds) {
  switch (timeline_->timeStatus(seconds)) {
    case RecordingTimeline::TimeStatus::kClip:
      setStatusText("");
      return;
    case RecordingTimeline::TimeStatus::kExpired:
      setStatusText(getLangString(kTextExpired));
      break;
    case RecordingTimeline::TimeStatus::kOffline:
      setStatusText(getLangString(kTextOffline));
      break;
    case RecordingTimeline::TimeStatus::kStandby:
      setStatusText(getLangString(kTextStandby));
      break;
  }
  if (videoPlayer_) videoPlayer_->stop();
}

void VideoPlayView::setTitleTime(int64_t ms) {
  shownTimeMs_ = ms;
  SGTime time;
  time.setTimestamp(ms);
  followOnStrip(ms);
  if (!titleText_) return;
  titleText_->setString(time.toDateTimeString());
  // Whatever width the font gives the time, it stays inside its panel.
  const float width = titleText_->getContentSize().width;
  const float room = kTitlePanelWidth - 2 * kTitlePanelInset;
  titleText_->setScale(width > room ? room / width : 1.f);
}

// The strip starts at the present, its cells on ten-minute boundaries.
void VideoPlayView::createTimelineStrip(const Size& size) {
  timelineStrip_ = RecordingScrollView::create();
  if (!timelineStrip_) return;
  timelineStrip_->setName("timelineStrip");
  // Upright beside the right bar, over the picture's right side, from the
  // top bar down to the slider's touch band: time reads down the window.
  const float bottom = kEndBarThickness + kSliderHeight + SliderLayout::kTouchAbove;
  const float length = std::max(kStripMinHeight, size.height - kEndBarThickness - statusBarHeight - bottom);
  timelineStrip_->setup(Size(std::min(kStripWidth, size.width / 3), length));
  timelineStrip_->setAnchorPoint(Vec2(0.5f, 0.5f));
  const int64_t now = nowMs() / 1000;
  const int64_t base = now - now % RecordingScrollView::kCellSeconds;
  timelineStrip_->setRange(base, 0, base);
  timelineStrip_->relayout();
  timelineStrip_->setDragBeganCallback([this](RecordingScrollView*) { onTimelineMoveBegan(); });
  timelineStrip_->setDragEndedCallback([this](RecordingScrollView*) { onTimelineReleased(); });
  timelineStrip_->setOwner(this);
  addChild(timelineStrip_, kZStrip);
}

void VideoPlayView::placeTimelineStrip() {
  if (!timelineStrip_) return;
  const Size size = getContentSize();
  const Size strip = timelineStrip_->getContentSize();
  timelineStrip_->setPosition(Vec2(size.width - kSideBarThickness - strip.width / 2,
                                   size.height - kEndBarThickness - statusBarHeight - strip.height / 2));
  timelineStrip_->setVisible(!callMode_);
}

// Thumbnail answers come through the engine's queue; the oldest recording,
// once known, bounds the strip; a drag previews the time under the line.
void VideoPlayView::tickTimelineStrip(float dt) {
  if (!timelineStrip_) return;
  NetCameraEventsV3::getInstance()->dispatchResponses(dt);
  if (timeline_ && timeline_->earliestRecording() / 1000 != stripEarliest_) {
    stripEarliest_ = timeline_->earliestRecording() / 1000;
    if (stripEarliest_ > 0) timelineStrip_->setEarliest(stripEarliest_);
  }
  if (!stripDragging_) return;
  stripPreviewClock_ += dt;
  if (stripPreviewClock_ < kStripPreviewSeconds) return;
  stripPreviewClock_ = 0;
  previewAtTimeline();
}

// Far jumps lay the strip out anew; nearer ones scroll it.
void VideoPlayView::followOnStrip(int64_t ms) {
  // Live, the pinned strip keeps the present at its top line by itself.
  if (!timelineStrip_ || liveMode_ || stripDragging_ || timelineStrip_->isDragging()) return;
  const int64_t t = ms / 1000;
  const int64_t far = RecordingScrollView::kCellSeconds * static_cast<int64_t>(timelineStrip_->cells().size());
  if (std::llabs(t - timelineStrip_->referenceTime()) > far) {
    timelineStrip_->setTime(t);
  } else {
    timelineStrip_->scrollToTime(t);
  }
}

const RecordedClip* VideoPlayView::stripClipAt(int64_t t, bool* offline) const {
  *offline = false;
  return timeline_ ? timeline_->clipNear(t, offline) : nullptr;
}

uint64_t VideoPlayView::stripRevision() const { return timeline_ ? timeline_->revision() : 0; }

// The range pool serves a few stores at once: a thumbnail from yet another
// store waits while a clip plays (the strip asks again) rather than take
// the lane of what plays.
bool VideoPlayView::fetchStripThumbnail(const RecordedClip& clip, int index, NetCameraFileV3::DataCallback callback) {
  NetCameraEventsV3* engine = NetCameraEventsV3::getInstance();
  const int ownAddrId = SessionState::getInstance()->get().ownAddrId;
  const bool pooled = NetCameraFileV3::classifyUrl(clip.host + clip.path, ownAddrId) == RecordingUrl::kCloud;
  if (pooled && engine->isPlaying() && !engine->pool().servesHost(clip.host) &&
      engine->pool().hostCount() >= KeepAlivePool::kMaxHosts)
    return false;
  engine->setKeys(AccountData::getInstance()->getServerKey(), mediaKey());
  return engine->fetchThumbnail(ownAddrId, clip.host, clip.path, index, std::move(callback), false);
}

// The keys this screen gave the engine for thumbnails go with it, unless a
// playback of another screen holds the engine by now.
void VideoPlayView::leaveTimelineStrip() {
  stripDragging_ = false;
  NetCameraEventsV3* engine = NetCameraEventsV3::getInstance();
  if (engine->isOwner(nullptr)) engine->reset();
}

int64_t VideoPlayView::tapSliderValue(int64_t t, int64_t clipStart, int64_t pageStart) {
  const int64_t d = t - clipStart, c = clipStart - pageStart;
  if (d >= 11) return t - pageStart - 10;
  if (d < 4 && c >= 11) return c - 10;
  return c;
}

// A drag leaves live and stops what plays; the pictures of the drag come
// from previews of the time under the line.
void VideoPlayView::onTimelineMoveBegan() {
  if (!ensureTimeline()) return;
  stopTalk();
  stripDragging_ = true;
  stripPreviewClock_ = 0;
  stripPreviewGeneration_ = -1;
  stopPlayersForHistory();
  historyRequested_ = false;
  timelapseMode_ = false;
  setTimelapseButton(false);
  leaveLive();
  frameQueue()->clear();
  frameQueue()->setModes(false, true);
  hideWaiting();
  removeChildByName("loading");
  previewAtTimeline();
}

// The newest page ends before t: the pages move on by one (nothing holds t
// yet). Otherwise the page holding t becomes current.
bool VideoPlayView::selectPageAtTimeline(int64_t t) {
  if (timeline_->pages().empty()) return false;
  if (timeline_->pages().front().end / 1000 < t) {
    timeline_->addNewerPages(1);
    return false;
  }
  if (!timeline_->selectPageAt(t * 1000)) return false;
  RecordingQuery now;
  if (timeline_->refreshPageAt(t * 1000, &now)) sendTimelineRequest(now);
  return true;
}

void VideoPlayView::previewAtTimeline() {
  const int64_t t = timelineStrip_->referenceTime();
  setTitleTime(t * 1000);
  if (!selectPageAtTimeline(t)) return;
  historyTime_ = t * 1000;
  setupSliderForPage();
  if (stripPreviewGeneration_ != timeline_->currentGeneration() || !preview_->active()) {
    stripPreviewGeneration_ = timeline_->currentGeneration();
    AccountData* account = AccountData::getInstance();
    preview_->begin(timeline_->playableClips(), SessionState::getInstance()->get().ownAddrId,
                    account->getServerKey(), mediaKey());
  }
  const int index = timeline_->findClipAt(t);
  if (index < 0) return;
  const RecordedClip& clip = timeline_->playableClips()[index];
  if (t < clip.start_time / 1000 || t > clip.end_time / 1000 || clip.storage_type == kHubStorage) return;
  preview_->want(index, startSecond(t, clip));
}

// Let go at the live edge: live again; anywhere else: history from there.
void VideoPlayView::onTimelineReleased() {
  if (!stripDragging_) return;
  stripDragging_ = false;
  if (preview_) preview_->end();
  stopRecordPlayer();
  if (timelineStrip_->isPinned()) {
    stopPlayersForHistory();
    historyRequested_ = false;
    logActivity("history_end");
    startPlay(true);
    return;
  }
  playAtTimelineTime(timelineStrip_->referenceTime());
}

// History from t when a clip is there (or near); else the status says why
// nothing plays. A page not in yet plays once its reply comes
// (goToHistoryTime from historyTime_).
void VideoPlayView::playAtTimelineTime(int64_t t) {
  stopPlayersForHistory();
  leaveLive();
  historyRequested_ = true;
  historyTime_ = t * 1000;
  setTitleTime(historyTime_);
  if (!selectPageAtTimeline(t)) {
    showTimeStatus(t);
    return;
  }
  setupSliderForPage();
  if (timeline_->findClipAt(t) < 0) {
    hideWaiting();
    showTimeStatus(t);
    return;
  }
  startHistory();
}

// A tap on a motion icon: history from a little before the tapped time.
void VideoPlayView::playFromStrip(int64_t t) {
  if (!ensureTimeline()) return;
  stopTalk();
  if (preview_) preview_->end();
  stopPlayersForHistory();
  leaveLive();
  historyRequested_ = true;
  timelapseMode_ = false;
  setTimelapseButton(false);
  historyTime_ = t * 1000;
  if (!selectPageAtTimeline(t)) {
    showTimeStatus(t);
    return;
  }
  setupSliderForPage();
  const int index = timeline_->findClipAt(t);
  if (index < 0) {
    hideWaiting();
    showTimeStatus(t);
    return;
  }
  const RecordedClip& clip = timeline_->playableClips()[index];
  slider_->setValue(
      static_cast<int>(tapSliderValue(t, clip.start_time / 1000, timeline_->currentPage().start / 1000)));
  startHistory();
}
