// VideoPlayView, saving what plays: the recorder started on the live
// player's run (live or recorded), its end (a second tap, leaving the
// screen, live and recorded trading places, the run's own end), and what
// the user is told. One class spread over VideoPlayView*.cpp by concern
// (see VideoPlayView.cpp).
#include "player/VideoPlayView.h"

#include <cerrno>
#include <ctime>

#include "core/base/TextOps.h"
#include "core/base/UserFolders.h"
#include "player/VideoPlayViewShared.h"
#include "player/render/StreamRecorder.h"
#include "player/render/VideoPlayer2.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/ExtraTexts.h"

using namespace cocos2d;
using namespace videoplay;

namespace {

const char* const kRecordImage = "record_start_bt.png";
const char* const kSavingImage = "record_stop_bt.png";
// Bytes of the camera's name kept in a file name (far below any file
// system's 255-byte limit with the date and extension added).
constexpr size_t kMaxNameBytes = 100;

std::string failureText(const StreamRecorder::Outcome& outcome, const std::string& folder) {
  ExtraTexts::Id id = ExtraTexts::kSaveFailed;
  switch (outcome.error) {
    case ENODATA:
      return ExtraTexts::get(ExtraTexts::kSaveNoPicture);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      id = ExtraTexts::kSaveDiskFull;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
      id = ExtraTexts::kSaveNoAccess;
      break;
    default:
      break;
  }
  return replaceAll(ExtraTexts::get(id), "{folder}", folder.empty() ? "~/Videos" : folder);
}

}  // namespace

// The name is the user's text: whatever it holds, it names one file in
// the folder (no separators, no hidden or control characters).
std::string VideoPlayView::savedVideoName(const std::string& cameraName, int64_t epochMs) {
  std::string name;
  for (unsigned char c : cameraName) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') c = ' ';
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    if (c == '.' && name.empty()) continue;
    name.push_back(static_cast<char>(c));
  }
  if (name.size() > kMaxNameBytes) {
    size_t cut = kMaxNameBytes;
    // Never half a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "Camera";
  const time_t seconds = static_cast<time_t>(epochMs / 1000);
  struct tm local {};
  localtime_r(&seconds, &local);
  char when[32];
  strftime(when, sizeof when, "%Y-%m-%d %H.%M.%S", &local);
  return name + " " + when + ".mp4";
}

void VideoPlayView::startSaving() {
  if (recorder_) return;
  // Timelapse shows a picture every few seconds of footage: no video of
  // its own to save (it may have started while the question was open).
  if (timelapseMode_) {
    PopListView::showMessage(ExtraTexts::get(ExtraTexts::kTimelapseNotSaved), "", nullptr);
    return;
  }
  if (!videoPlayer_ || videoPlayer_->isStopped() || !streaming_ || !playedVideo_ || !playedAudio_) {
    PopListView::showMessage(ExtraTexts::get(ExtraTexts::kNothingToSave), "", nullptr);
    return;
  }
  const std::string folder = UserFolders::get()->videos();
  auto recorder = std::make_shared<StreamRecorder>();
  if (!recorder->start(folder, savedVideoName(camera_.name, nowMs()), *playedVideo_, *playedAudio_)) {
    PopListView::showMessage(failureText(recorder->outcome(), folder), "", nullptr);
    return;
  }
  if (!videoPlayer_->setFrameTap(recorder)) {
    recorder->stop();
    PopListView::showMessage(ExtraTexts::get(ExtraTexts::kNothingToSave), "", nullptr);
    return;
  }
  cocos2d::log("video: saving camera %d into the videos folder", camera_.id);
  recorder_ = std::move(recorder);
  saveFolder_ = folder;
  savingLive_ = liveMode_;
  saveEnding_ = false;
  showSaving(true);
}

// Asks the writer to finish what is queued; the tick takes the outcome.
void VideoPlayView::endSaving() {
  if (!recorder_ || saveEnding_) return;
  saveEnding_ = true;
  if (videoPlayer_) videoPlayer_->setFrameTap(nullptr);
  recorder_->requestStop();
}

// The player's run ended (a new header, a road chosen again, a stop) or
// live and recorded traded places: the file ends with what was saved. A
// failed write, or a change of the stream within the run, ends it by
// itself.
void VideoPlayView::tickSaving() {
  if (!recorder_) return;
  if (recorder_->detached() || liveMode_ != savingLive_) endSaving();
  if (recorder_->done()) finishSaving();
}

void VideoPlayView::finishSaving() {
  std::shared_ptr<StreamRecorder> recorder = std::move(recorder_);
  recorder_.reset();
  saveEnding_ = false;
  if (videoPlayer_) videoPlayer_->setFrameTap(nullptr);
  recorder->stop();
  showSaving(false);
  const StreamRecorder::Outcome outcome = recorder->outcome();
  if (outcome.saved) {
    cocos2d::log("video: %.1f s of camera %d saved (%llu frames dropped)", outcome.seconds, camera_.id,
                 static_cast<unsigned long long>(outcome.dropped));
    const ExtraTexts::Id text = outcome.streamChanged ? ExtraTexts::kSavedUntilChange : ExtraTexts::kVideoSaved;
    PopListView::showMessage(replaceAll(ExtraTexts::get(text), "{path}", outcome.path), "", nullptr);
    return;
  }
  PopListView::showMessage(failureText(outcome, saveFolder_), "", nullptr);
}

void VideoPlayView::showSaving(bool saving) {
  if (!recordButton_) return;
  recordButton_->loadTextureNormal(saving ? kSavingImage : kRecordImage);
}
