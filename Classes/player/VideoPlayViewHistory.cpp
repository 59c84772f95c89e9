// VideoPlayView, recorded playback and time navigation: history from a
// time, the played time followed on the title and slider, the slider, the
// page buttons, the calendar and the way back to live. One class spread
// over VideoPlayView*.cpp by concern (see VideoPlayView.cpp).
#include "player/VideoPlayView.h"

#include <algorithm>

#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "player/VideoPlayViewShared.h"
#include "player/history/RecordedPlayback.h"
#include "player/history/RecordedPreview.h"
#include "player/history/RecordingTimeline.h"
#include "player/history/SliderLayout.h"
#include "player/history/TimelapsePlayback.h"
#include "player/render/VideoPlayer2.h"
#include "ui/dates/CalenderView.h"
#include "ui/dates/SGTime.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;
using namespace videoplay;

namespace {

constexpr int kTextNoRecording = 640;       // "No recording"

}  // namespace

void VideoPlayView::startHistoryMode() {
  showWaiting();
  timeline_->initPages(historyTime_ / 1000);
  RecordingQuery first;
  if (timeline_->refreshPageAt(historyTime_, &first)) sendTimelineRequest(first);
}

// The title and the slider follow the picture on screen (runs after the
// players have drawn this frame). Recordings keep their recorder's clock,
// which does not restart in each clip: this PC's recorder counts from its
// attach to the stream, a hub camera's recorder keeps the camera's stream
// clock. A picture therefore lies at the clip's start, plus the second its
// fetch began at, plus how far its record time lies after the first
// picture of the clip (clipBasePosition).
void VideoPlayView::followPlayback() {
  std::vector<FrameQueue::TimeLogEntry> log = frameQueue()->takeTimeLog();
  revealPicture();
  if (liveMode_) {
    playedLog_.clear();
    followLive();
    return;
  }
  if (!historyRequested_ || sliderDragging_ || !videoPlayer_ || !recorded_ || !timeline_) {
    playedLog_.clear();
    return;
  }
  playedLog_.insert(playedLog_.end(), log.begin(), log.end());
  while (playedLog_.size() > FrameQueue::kTimeLogCap) playedLog_.pop_front();
  const int64_t drawn = videoPlayer_->lastPictureTime();
  if (drawn < 0) return;
  auto found = std::find_if(playedLog_.rbegin(), playedLog_.rend(), [drawn](const FrameQueue::TimeLogEntry& e) {
    return e.playTimeMs == static_cast<uint32_t>(drawn);
  });
  if (found == playedLog_.rend()) return;
  const FrameQueue::TimeLogEntry played = *found;
  playedLog_.erase(playedLog_.begin(), found.base());
  const RecordedPlayback::ClipStart* start = recorded_->clipStart(played.clip);
  if (!start || !start->baseKnown || start->timeUnit == 0) return;
  const auto& clips = timeline_->playableClips();
  auto clip = std::find_if(clips.begin(), clips.end(), [&](const RecordedClip& c) { return c.path == start->path; });
  if (clip == clips.end()) return;
  clipBasePosition_ = start->baseRecordMs;
  playedPosition_ = played.cameraTimeMs;
  const int64_t intoClip =
      (static_cast<int64_t>(playedPosition_) - static_cast<int64_t>(clipBasePosition_)) * 1000 / start->timeUnit;
  const int64_t shown = clip->start_time + start->startIndex * 1000LL + std::max<int64_t>(0, intoClip);
  if (shown == shownTimeMs_) return;
  setTitleTime(shown);
  slider_->setValue(static_cast<int>((shown - timeline_->currentPage().start) / 1000));
}

// Live, the picture is the present: each new one moves the title and the
// slider's right end on to the clock. A stream that stalls leaves them at
// the time of its last picture.
void VideoPlayView::followLive() {
  if (callMode_ || !videoPlayer_) return;
  const uint64_t shown = videoPlayer_->picturesShown();
  if (shown == livePicturesSeen_) return;
  livePicturesSeen_ = shown;
  showPresent();
}

// The title and the picture change mode together: the picture of the mode
// left goes from the screen at once (the waiting sign shows instead), so
// that no time of the new mode ever stands over it.
void VideoPlayView::clearPicture() {
  if (!videoPlayer_) return;
  videoPlayer_->setVisible(false);
  pictureStale_ = true;
  stalePictures_ = videoPlayer_->picturesShown();
  livePicturesSeen_ = stalePictures_;
}

// Runs after the players have drawn: the first picture of the new run is
// on the player's texture, and shows in the same frame as the title that
// follows it. A recorded player over it keeps it hidden.
void VideoPlayView::revealPicture() {
  if (!pictureStale_ || !videoPlayer_ || videoPlayer_->picturesShown() <= stalePictures_) return;
  pictureStale_ = false;
  if (!speedPlayer_) videoPlayer_->setVisible(true);
}

void VideoPlayView::showPresent() {
  const int64_t now = nowMs() / 1000 * 1000;
  if (now == shownTimeMs_) return;
  setTitleTime(now);
  if (slider_) slider_->setEndTime(now);
}

// Shows the page that holds historyTime_ on the slider and, when history
// is wanted and nothing plays yet, plays from that time (or the page's
// first clip).
void VideoPlayView::goToHistoryTime(bool firstClipFallback) {
  if (!timeline_->selectPageAt(historyTime_)) return;
  // A page not asked yet is asked now rather than at its turn.
  RecordingQuery now;
  if (timeline_->refreshPageAt(historyTime_, &now)) sendTimelineRequest(now);
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
  setupSliderForPage();
  const RecordingPage& page = timeline_->currentPage();
  const auto& clips = timeline_->playableClips();
  if (liveMode_ && !historyRequested_) {
    slider_->setValue(slider_->getMaximum());
    return;
  }
  if (clips.empty()) {
    // Nothing to play here (yet): the title tells the time the slider
    // stands at, not the last picture of another page.
    hideWaiting();
    setTitleTime(historyTime_);
    showTimeStatus(historyTime_ / 1000);
    return;
  }
  const bool historyBusy = recorded_->state() != RecordedPlayback::State::kIdle &&
                           recorded_->state() != RecordedPlayback::State::kEnded &&
                           recorded_->state() != RecordedPlayback::State::kFailed;
  if (timelapseMode_ ? timelapse_->state() == TimelapsePlayback::State::kPlaying
                     : (!historyRequested_ || historyBusy))
    return;
  // The time itself when a clip holds it; otherwise the page's first clip
  // (a page asked for) or the page's start, which plays that clip too.
  const bool held = std::any_of(clips.begin(), clips.end(), [this](const RecordedClip& c) {
    return c.start_time <= historyTime_ && historyTime_ <= c.end_time;
  });
  int64_t b = 0;
  if (held) {
    b = (historyTime_ - page.start) / 1000;
  } else if (firstClipFallback) {
    b = (clips.front().start_time - page.start) / 1000;
  }
  slider_->setValue(static_cast<int>(b));
  timelapseMode_ ? startTimelapse() : startHistory();
}

// History from the slider's place: the clip there (or the nearest within
// a minute) from the second the slider names.
void VideoPlayView::startHistory() {
  if (recorded_) recorded_->stop();
  frameQueue()->clear();
  historyRequested_ = true;
  leaveLive();
  const RecordingPage& page = timeline_->currentPage();
  const int64_t t = page.start / 1000 + slider_->getValue();
  const int index = timeline_->findClipAt(t);
  if (index < 0) {
    hideWaiting();
    setTitleTime(t * 1000);
    showTimeStatus(t);
    return;
  }
  const RecordedClip clip = timeline_->playableClips()[index];
  const int offset = startSecond(t, clip);
  logActivity("history_start", clip.start_time + offset * 1000LL);
  setTitleTime(clip.start_time + offset * 1000LL);
  setStatusText("");
  showWaiting();
  playedLog_.clear();
  AccountData* account = AccountData::getInstance();
  recorded_->startHistory(timeline_->playableClips(), index, offset, SessionState::getInstance()->get().ownAddrId,
                          account->getServerKey(), mediaKey());
}

// Live ends (its activity once) when a recorded mode or a drag starts.
void VideoPlayView::leaveLive() {
  if (!liveMode_) return;
  stopTalk();
  stopRelayPlay();
  stopDirectPlay();
  clearPicture();
  hideWaiting();
  liveMode_ = false;
  showLiveState();
  logActivity("live_end");
}

// Every road back to live (go-live, a page on from the newest page, the
// slider or the strip let go at the live edge) comes through startPlay;
// the report goes once, so the service never sees an end without a start.
void VideoPlayView::enterLive() {
  if (liveMode_) return;
  liveMode_ = true;
  showLiveState();
  logActivity("live_start");
}

// Live is the newest there is: the buttons that move forward in time, and
// timelapse (recordings only), show grey while it plays, white once a
// recording does.
void VideoPlayView::showLiveState() {
  for (ui::Button* button : timeButtons_) {
    const std::string& name = button->getName();
    if (name == "nextPage" || name == "goLive" || name == "timelapse")
      button->setColor(liveMode_ ? Color3B::GRAY : Color3B::WHITE);
  }
}

// Every move in time comes through here. The picture of the place left
// leaves with its player (the next place's first picture brings the player
// back), so the title's new time never stands over it while the next clip
// is fetched.
void VideoPlayView::stopPlayersForHistory() {
  playedLog_.clear();
  stopRelayPlay();
  stopDirectPlay();
  if (recorded_) recorded_->stop();
  if (timelapse_) timelapse_->stop();
  stopRecordPlayer();
  if (videoPlayer_) videoPlayer_->stop();
  clearPicture();
  streaming_ = false;
}

// A drag leaves live and stops what plays; the title follows the finger.
void VideoPlayView::onSliderMoved() {
  if (!ensureTimeline()) return;
  stopTalk();
  if (!sliderDragging_) {
    sliderDragging_ = true;
    stopPlayersForHistory();
    historyRequested_ = false;
    timelapseMode_ = false;
    setTimelapseButton(false);
    if (liveMode_) {
      const int value = slider_->getValue();
      leaveLive();
      setupSliderForPage();
      slider_->setValue(value);
    }
    frameQueue()->clear();
    frameQueue()->setModes(false, true);
    hideWaiting();
    removeChildByName("loading");
    AccountData* account = AccountData::getInstance();
    preview_->begin(timeline_->playableClips(), SessionState::getInstance()->get().ownAddrId,
                    account->getServerKey(), mediaKey());
  }
  const RecordingPage& page = timeline_->currentPage();
  const int64_t t = page.start / 1000 + slider_->getValue();
  const int index = timeline_->findClipAt(t);
  if (index < 0) return;
  const RecordedClip& clip = timeline_->playableClips()[index];
  // One rule with history: the picture previewed is the one a release here
  // starts with.
  const int offset = startSecond(t, clip);
  setTitleTime(clip.start_time + offset * 1000LL);
  if (clip.storage_type != kHubStorage) preview_->want(index, offset);
}

// Released at the right end: live; anywhere else: history from there.
void VideoPlayView::onSliderEnded() {
  if (!ensureTimeline()) return;
  stopTalk();
  sliderDragging_ = false;
  if (preview_) preview_->end();
  stopRecordPlayer();
  if (slider_->getValue() == slider_->getMaximum()) {
    if (!liveMode_) {
      stopPlayersForHistory();
      historyRequested_ = false;
      logActivity("history_end");
      startPlay(true);
    }
    return;
  }
  const int value = slider_->getValue();
  if (liveMode_) {
    leaveLive();
    setupSliderForPage();
  }
  slider_->setValue(value);
  stopPlayersForHistory();
  startHistory();
}

void VideoPlayView::onBackPageButton() {
  if (!ensureTimeline()) return;
  stopTalk();
  if (liveMode_) {
    historyTime_ = timeline_->pages().front().start;
    leaveLive();
  } else {
    historyTime_ = timeline_->currentPage().start - RecordingTimeline::kPageMs;
  }
  removeChildByName("loading");
  stopPlayersForHistory();
  historyRequested_ = !timelapseMode_;
  goToHistoryTime(true);
}

void VideoPlayView::onNextPageButton() {
  if (!timeline_ || liveMode_) return;
  stopTalk();
  const int64_t t = timeline_->currentPage().end + 1000;
  stopPlayersForHistory();
  historyRequested_ = !timelapseMode_;
  logActivity("history_end");
  if (t < timeline_->pages().front().end) {
    historyTime_ = t;
    goToHistoryTime(true);
    return;
  }
  slider_->setValue(slider_->getMaximum());
  historyRequested_ = false;
  startPlay(true);
}

void VideoPlayView::onGoLiveButton() {
  if (liveMode_ || !timeline_) return;
  stopTalk();
  logActivity("history_end");
  stopPlayersForHistory();
  historyRequested_ = false;
  startPlay(true);
}

void VideoPlayView::onCalendarButton() {
  if (getChildByName("CalenderView") || !ensureTimeline()) return;
  stopTalk();
  const Size size = getContentSize();
  CalenderView* calendar = CalenderView::create(Size(size.width / 2, size.height * 0.7f));
  if (!calendar) return;
  calendar->setName("CalenderView");
  calendar->setAnchorPoint(Vec2(0.5f, 0.5f));
  calendar->setPosition(Vec2(size.width / 2, size.height / 2));
  SGTime shown;
  shown.setTimestamp(shownTimeMs_ > 0 ? shownTimeMs_ : nowMs());
  calendar->setDate(&shown);
  calendar->doneCallback = [this](Ref* sender) {
    auto* picked = static_cast<CalenderView*>(sender);
    const int64_t ms = picked->grid && picked->grid->current ? picked->grid->current->getTimeMillis() : 0;
    // Closed at the next tick: the calendar is inside its own callback.
    scheduleOnce([this](float) { removeChildByName("CalenderView"); }, 0.f, "closeCalendar");
    onCalendarPicked(ms);
  };
  addChild(calendar, kZStatus);
}

// A time between the oldest recording and now plays from there: inside
// the window of pages (or within 12 h of it) the window moves, further
// away the pages are built again around it.
void VideoPlayView::onCalendarPicked(int64_t ms) {
  if (!timeline_) return;
  if (ms <= timeline_->earliestRecording() || ms >= nowMs()) {
    PopListView::showMessage(getLangString(kTextNoRecording), "", nullptr);
    return;
  }
  historyTime_ = ms;
  removeChildByName("loading");
  stopPlayersForHistory();
  leaveLive();
  historyRequested_ = true;
  setTitleTime(ms);
  const int64_t oldest = timeline_->pages().back().start, newest = timeline_->pages().front().end;
  constexpr int64_t kHalfDay = 43'200'000, kQuarterDay = 21'600'000;
  if (oldest - kHalfDay < ms && ms < newest + kHalfDay) {
    if (ms < oldest + kQuarterDay) {
      timeline_->addOlderPages(static_cast<int>((oldest + kQuarterDay - ms) / RecordingTimeline::kPageMs));
    } else if (ms > newest - kQuarterDay) {
      timeline_->addNewerPages(static_cast<int>((ms - newest + kQuarterDay) / RecordingTimeline::kPageMs));
    }
    goToHistoryTime(false);
    return;
  }
  showWaiting();
  timeline_->initPages(ms / 1000);
  RecordingQuery first;
  if (timeline_->refreshPageAt(ms, &first)) sendTimelineRequest(first);
  for (const RecordingQuery& q : timeline_->takeRequests()) sendTimelineRequest(q);
}
