// VideoPlayView, timelapse and the recorded player: the step chooser,
// timelapse runs, the pictures of a drag and the player that shows them
// over the live one. One class spread over VideoPlayView*.cpp by concern
// (see VideoPlayView.cpp).
#include "player/VideoPlayView.h"

#include <algorithm>

#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "player/VideoPlayViewShared.h"
#include "player/decode/StreamCodecTags.h"
#include "player/history/RecordedPlayback.h"
#include "player/history/RecordedPreview.h"
#include "player/history/RecordingTimeline.h"
#include "player/history/SelectTimeView.h"
#include "player/history/SliderLayout.h"
#include "player/history/TimelapsePlayback.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/render/VideoPlayer2.h"
#include "player/render/VideoSpeedPlay.h"

using namespace cocos2d;
using namespace videoplay;

namespace {

// The timelapse step chooser: half the screen wide, this high.
constexpr float kChooserHeight = 400;

}  // namespace

void VideoPlayView::createRecordedPlayers() {
  TimelapsePlayback::Hooks hooks;
  hooks.startPlayer = [this](const t_VideoHeader& header, const std::string& video) {
    return startRecordPlayer(header, video);
  };
  hooks.clipStarted = [this](const std::string& path, int startIndex) {
    const auto& clips = timeline_->playableClips();
    auto clip = std::find_if(clips.begin(), clips.end(), [&](const RecordedClip& c) { return c.path == path; });
    if (clip == clips.end()) return;
    setTitleTime(clip->start_time + startIndex * 1000LL);
    slider_->setValue(static_cast<int>((clip->start_time - timeline_->currentPage().start) / 1000) + startIndex);
  };
  hooks.stepped = [this](int seconds) { showPlaybackStep(seconds); };
  hooks.waiting = [this](bool waiting) { waiting ? showWaiting() : hideWaiting(); };
  hooks.ended = [this] { scheduleOnce([this](float) { onNextPageButton(); }, 0.f, "recordedEnded"); };
  timelapse_ = std::make_unique<TimelapsePlayback>(NetCameraEventsV3::getInstance(), frameQueue(),
                                                   std::move(hooks));
  preview_ = std::make_unique<RecordedPreview>(
      NetCameraEventsV3::getInstance(),
      [this](const t_VideoHeader& header, const std::string& video, MediaFrame frame) {
        onPreviewShown(header, video, std::move(frame));
      });
}

void VideoPlayView::stopRecordedPlay() {
  if (recorded_) recorded_->stop();
  if (timelapse_) timelapse_->stop();
  if (preview_) preview_->end();
  stopRecordPlayer();
  if (timeline_ && videoPlayer_) videoPlayer_->stop();
}

void VideoPlayView::setTimelapseButton(bool on) {
  if (timelapseButton_) timelapseButton_->loadTextureNormal(on ? "video-speedx2-icon.png" : "video-nomal-play-icon.png");
}

void VideoPlayView::onTimelapseButton() {
  if (!timeline_) return;
  stopTalk();
  if (liveMode_) return;
  if (timelapseMode_) {
    logActivity("timelapse_end");
    if (timelapse_) timelapse_->stop();
    timelapseMode_ = false;
    setTimelapseButton(false);
    stopRecordPlayer();
    startHistory();
    return;
  }
  if (!timeChooser_) {
    const Size size = getContentSize();
    timeChooser_ = SelectTimeView::create(Size(size.width / 2, kChooserHeight));
    if (!timeChooser_) return;
    timeChooser_->retain();
    timeChooser_->setAnchorPoint(Vec2(0.5f, 0.5f));
    timeChooser_->setPosition(Vec2(size.width / 2, size.height / 2));
    timeChooser_->setSelectionCallback([this](Ref* sender) { onTimelapseRangePicked(static_cast<SelectTimeView*>(sender)); });
  }
  timeChooser_->showIn(this, kZStatus);
}

void VideoPlayView::onTimelapseRangePicked(SelectTimeView* chooser) {
  if (!chooser || chooser->getSelectedStep() < 0 || !timeline_) return;
  stopPlayersForHistory();
  timelapseStep_ = chooser->getSelectedStep();
  setTimelapseButton(true);
  timelapseMode_ = true;
  startTimelapse();
  // The chooser stays alive (kept and retained here) while its click ends.
  chooser->removeFromParent();
}

// Timelapse from the slider's place: the clip there, sampled from its start
// (its pictures then step on from there).
void VideoPlayView::startTimelapse() {
  frameQueue()->clear();
  historyRequested_ = false;
  leaveLive();
  timelapseMode_ = true;
  if (recorded_) recorded_->stop();
  const RecordingPage& page = timeline_->currentPage();
  const int64_t t = page.start / 1000 + slider_->getValue();
  const int index = timeline_->findClipAt(t);
  if (index < 0) return;
  const RecordedClip& clip = timeline_->playableClips()[index];
  // The report names the time asked for, as history's does; the title the
  // time of the first picture, which comes from the clip's start.
  logActivity("timelapse_start", clip.start_time + startSecond(t, clip) * 1000LL);
  setTitleTime(clip.start_time);
  setStatusText("");
  showWaiting();
  AccountData* account = AccountData::getInstance();
  timelapse_->start(timeline_->playableClips(), index, timelapseStep_, SessionState::getInstance()->get().ownAddrId,
                    account->getServerKey(), mediaKey());
}

void VideoPlayView::showPlaybackStep(int seconds) {
  setTitleTime(shownTimeMs_ + seconds * 1000LL);
  slider_->setValue(slider_->getValue() + seconds);
}

// The recorded-footage player lies over the live player in the picture;
// the first time, and again after each stop, it is made anew.
bool VideoPlayView::startRecordPlayer(const t_VideoHeader& header, const std::string& videoExtradata) {
  auto info = std::make_shared<PushStreamInfo>();
  info->videoCodec = videoCodecFromTag(header.videoCodecTag);
  if (info->videoCodec == AV_CODEC_ID_NONE) {
    cocos2d::log("video: a recording of camera %d has a video codec this player does not take", camera_.id);
    return false;
  }
  info->width = header.width;
  info->height = header.height;
  info->timeUnit = header.timeScale;
  info->videoExtradata.assign(videoExtradata.begin(), videoExtradata.end());
  if (!speedPlayer_) {
    VideoSpeedPlay* player = VideoSpeedPlay::create(camera_);
    if (!player) return false;
    const Size area = videoHolder_->getContentSize();
    player->setName("VideoSpeedPlay");
    player->setContentSize(area);
    player->setPosition(Vec2(area.width / 2, area.height / 2));
    player->setFirstPictureCallback([this] { hideLivePlayer(); });
    videoHolder_->addChild(player, 0);
    if (!player->start(frameQueue())) {
      player->removeFromParent();
      return false;
    }
    player->fitPicture(false);
    speedPlayer_ = player;
    recordDescription_.clear();
  }
  // Another clip with the same description goes on in the same run.
  std::string described = StreamHeader::build(header, videoExtradata, "");
  if (described != recordDescription_ || speedPlayer_->isPaused()) {
    speedPlayer_->publish(std::move(info));
    speedPlayer_->resumePlayback();
    recordDescription_ = described;
  }
  speedPlayer_->setRotated(rotated180_);
  speedPlayer_->setVisible(true);
  setStatusText("");
  return true;
}

// Leaving the picture ends the player's thread (its onExit joins it).
void VideoPlayView::stopRecordPlayer() {
  if (!speedPlayer_) return;
  if (videoPlayer_) videoPlayer_->setVisible(!pictureStale_);
  speedPlayer_->pausePlayback();
  speedPlayer_->removeFromParent();
  speedPlayer_ = nullptr;
  recordDescription_.clear();
}

void VideoPlayView::hideLivePlayer() {
  if (videoPlayer_) videoPlayer_->setVisible(false);
}

void VideoPlayView::onPreviewShown(const t_VideoHeader& header, const std::string& videoExtradata, MediaFrame frame) {
  if (!(sliderDragging_ || stripDragging_) || !startRecordPlayer(header, videoExtradata)) return;
  hideWaiting();
  const std::shared_ptr<FrameQueue>& frames = frameQueue();
  frames->setModes(false, true);
  frames->resetTimeBases();
  frames->push(std::move(frame));
}
