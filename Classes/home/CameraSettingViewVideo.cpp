// CameraSettingView: the video and bandwidth column, and the form read back
// from all rows.
#include "home/CameraSettingView.h"

#include <algorithm>

#include "core/base/BitrateChoices.h"
#include "core/base/TextOps.h"
#include "home/CameraSettingViewShared.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSelectListStd.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/lists/UIEditCellButton.h"

using namespace camerasetting;

// --- Video and bandwidth --------------------------------------------------------------

cocos2d::ui::Widget* CameraSettingView::videoColumn() {
  videoColumn_ = cocos2d::ui::Layout::create();
  videoColumn_->setName("videoColumn");
  videoColumn_->setContentSize(cocos2d::Size(size_.width, 0));
  // The order of the options is the stored value: 0 Auto, 1 Manual. rebuildVideoColumn and the
  // form's body both test for these numbers.
  bandwidthRow_ = ItemSelectListStd::createWithOptions(
      text(kTextBandwidth), [this](cocos2d::Ref*) { rebuildVideoColumn(); }, {text(kTextAuto), text(kTextManual)},
      video_.bandwidth, true);
  bandwidthRow_->setName("bandwidthRow");
  videoColumn_->addChild(bandwidthRow_);
  // The first set of rows is built by this direct call; later ones come from the bandwidth row's
  // callback or from a new resolution.
  rebuildVideoColumn();
  return videoColumn_;
}

// Keeps "Video and bandwidth" as the first row and builds what its choice
// shows under it.
void CameraSettingView::rebuildVideoColumn() {
  if (!videoColumn_ || !bandwidthRow_) return;
  // Taken from the row first, because the choice between the two sets of rows below reads it.
  video_.bandwidth = bandwidthRow_->getSelectedIndex();
  // removeAllChildren gives up the column's reference, and this row may be the very one whose
  // callback is running. The extra reference keeps it alive until addChild has taken a new one.
  bandwidthRow_->retain();
  videoColumn_->removeAllChildren();
  videoColumn_->addChild(bandwidthRow_);
  bandwidthRow_->release();
  // The old rows left with removeAllChildren. formFromRows tests these pointers and falls back to
  // video_ where a row is null, so none may keep its old address.
  levelRow_ = nullptr;
  resolutionRow_ = nullptr;
  bitrateRow_ = nullptr;
  frameRateRow_ = nullptr;
  usageText_ = nullptr;
  if (video_.bandwidth == 1) buildManualVideoRows();
  else buildLevelRows();
}

void CameraSettingView::buildLevelRows() {
  levelRow_ = ItemSelectListStd::createWithOptions(
      text(kTextLevel), [this](cocos2d::Ref* sender) { onLevelChanged(sender); },
      {text(kTextLow), text(kTextMid), text(kTextHigh)}, video_.level, true);
  levelRow_->setName("levelRow");
  videoColumn_->addChild(levelRow_);
  usageText_ = addUsageText(text(kTextLevelUsage + video_.level));
  addColumnEnd();
}

void CameraSettingView::onLevelChanged(cocos2d::Ref*) {
  if (!levelRow_) return;
  video_.level = levelRow_->getSelectedIndex();
  // Only the text is replaced and the rows stay, so the row that sent the event is not removed
  // during its own callback. The range test keeps the id within the three level texts.
  if (usageText_ && video_.level >= 0 && video_.level <= 2) usageText_->setString(text(kTextLevelUsage + video_.level));
}

namespace {

// A size without bitrates gives -1 gigabytes and so an empty text; 632 puts "632" in place of
// "xxx".
std::string manualUsage(const std::string& size, int bitrate) {
  int gigabytes = CameraSettingsForm::monthlyGigabytes(size, bitrate);
  if (gigabytes < 0) return "";
  return replaceAll(text(kTextManualUsage), "xxx", std::to_string(gigabytes));
}

}  // namespace

void CameraSettingView::buildManualVideoRows() {
  resolutionRow_ = UIEditCellButton::createStyle1(cocos2d::Size(size_.width, kRowHeight), text(kTextResolution), "",
                                                  [this](cocos2d::Ref* sender) { onVideoSizeChanged(sender); }, true);
  resolutionRow_->setName("resolutionRow");
  std::vector<EditCellOption> sizes;
  // The key is the element's index in the stored list, not its position among the options. A list
  // whose second element is no text offers the keys "0" and "2".
  for (const CameraSettingsForm::SizeChoice& c : video_.videoSizes) sizes.push_back({std::to_string(c.index), c.text});
  resolutionRow_->setOptions(sizes);
  if (video_.resolution >= 0) resolutionRow_->selectOptionByKey(std::to_string(video_.resolution));
  videoColumn_->addChild(resolutionRow_);

  // A size that offers no bitrate leaves the row shown but closed.
  std::vector<std::string> bitrates = getBitrateNames(video_.videoSize);
  bool noBitrates = bitrates.empty();
  // The dash gives the closed row one option to show at index 0. video_.bitrate is left alone, and
  // formFromRows does not read the index of this row.
  if (noBitrates) bitrates = {"-"};
  bitrateRow_ = ItemSelectListStd::createWithOptions(
      text(kTextBitrate), [this](cocos2d::Ref* sender) { onBitrateChanged(sender); }, bitrates,
      noBitrates ? 0 : video_.bitrate, true);
  bitrateRow_->setName("bitrateRow");
  if (noBitrates) bitrateRow_->setTouchEnabled(false);
  videoColumn_->addChild(bitrateRow_);

  std::vector<std::string> rates;
  // kLastFrameRate is the last index, not the last rate, hence the +1. Index 0 shows "1", and the
  // default index 9 shows "10".
  for (int fps = 1; fps <= CameraSettingsForm::kLastFrameRate + 1; ++fps) rates.push_back(std::to_string(fps));
  frameRateRow_ = ItemSelectListStd::createWithOptions(
      text(kTextFrameRate),
      [this](cocos2d::Ref*) {
        if (frameRateRow_) video_.frameRate = frameRateRow_->getSelectedIndex();
      },
      rates, video_.frameRate, true);
  frameRateRow_->setName("frameRateRow");
  videoColumn_->addChild(frameRateRow_);
  usageText_ = addUsageText(manualUsage(video_.videoSize, video_.bitrate));
  addColumnEnd();
}

// A new size offers its own bitrates: the rows start again from its
// defaults.
void CameraSettingView::onVideoSizeChanged(cocos2d::Ref*) {
  if (!resolutionRow_) return;
  int index = -1;
  if (!parseDecimal(resolutionRow_->getValueKey().key, &index)) return;
  // Must come before the rebuild, since the new rows take their size, bitrate and frame rate from
  // video_.
  video_.chooseResolution(index);
  // This removes the row that sent the event and points resolutionRow_ at a new one, so nothing
  // after it may use the sender.
  rebuildVideoColumn();
}

void CameraSettingView::onBitrateChanged(cocos2d::Ref*) {
  // With no bitrates the row holds just the dash, whose index 0 must not replace the stored
  // bitrate.
  if (!bitrateRow_ || getBitrateNames(video_.videoSize).empty()) return;
  video_.bitrate = bitrateRow_->getSelectedIndex();
  if (usageText_) usageText_->setString(manualUsage(video_.videoSize, video_.bitrate));
}

cocos2d::ui::Text* CameraSettingView::addUsageText(const std::string& shown) {
  auto* usage = cocos2d::ui::Text::create(shown, "fonts/arial.ttf", 24);
  usage->setName("usageText");
  // A height of 0 leaves the text free to wrap and grow downwards. The 60 taken from the width is
  // a margin of 30 on both sides, matching the x position below.
  usage->setTextAreaSize(cocos2d::Size(size_.width - 60, 0));
  usage->setAnchorPoint(cocos2d::Vec2(0, 0));
  auto* holder = cocos2d::ui::Layout::create();
  // Measured after the text area is set, so wrapped lines count. A text 28 high still gets a
  // holder of 40.
  float height = std::max(usage->getContentSize().height, 40.0f);
  holder->setContentSize(cocos2d::Size(size_.width, height));
  usage->setPosition(cocos2d::Vec2(30, 0));
  holder->addChild(usage);
  videoColumn_->addChild(holder);
  return usage;
}

// Call this last when building the column: stacking places the children present at that moment,
// and the list is refreshed after the column has been laid out.
void CameraSettingView::addColumnEnd() {
  videoColumn_->addChild(UITemplateLayout::createSpacer(cocos2d::Size(size_.width, 10)));
  videoColumn_->addChild(
      UITemplateLayout::createLine(cocos2d::Size(size_.width, 1), cocos2d::Color3B(200, 200, 200), 255, 30));
  UITemplateLayout::stackChildren(videoColumn_);
  listView->refreshView();
}

CameraSettingsForm CameraSettingView::formFromRows() const {
  // Starting from the form the rows were built with keeps the fields that have no row, such as
  // shownNtscKey and videoKeys, which body needs.
  CameraSettingsForm f = built_;
  // nameRow_ stands for the whole page: the rows read below without a null test rely on it. On
  // another page the built form is returned unchanged.
  if (page_ != kPageRows || !nameRow_) return f;
  f.name = nameRow_->getText();
  f.live = liveRow_->isOn();
  f.audio = audioRow_->isOn();
  if (torchRow_) f.torchMode = torchRow_->getSelectedIndex();
  f.flip = flipRow_->isOn();
  f.motionDetect = motionRow_->isOn();
  f.soundDetect = soundRow_->isOn();
  if (motionSlider_) f.motionSensitivity = std::clamp(motionSlider_->getPercent(), 0, kMaxSensitivity);
  if (soundSlider_) f.soundSensitivity = std::clamp(soundSlider_->getPercent(), 0, kMaxSensitivity);
  f.alarmMode = alarmRow_->getSelectedIndex();
  f.sensorType = sensorRow_->getSelectedIndex();
  if (ntscRow_) f.ntscKey = ntscRow_->getValueKey().key;
  f.storageChoice = storageChoice_;
  // A type the row does not offer (it is closed) stays as stored.
  std::string typeKey = typeRow_ ? typeRow_->getValueKey().key : "";
  f.recordingTypeKey = typeRow_ && typeRow_->isEditable() && (typeKey == "0" || typeKey == "1") ? typeKey : "";
  if (bandwidthRow_) f.bandwidth = bandwidthRow_->getSelectedIndex();
  // In Manual there is no level row, so the last level picked is taken from video_.
  f.level = levelRow_ ? levelRow_->getSelectedIndex() : video_.level;
  f.resolution = video_.resolution;
  f.videoSize = video_.videoSize;
  bool bitrates = !getBitrateNames(video_.videoSize).empty();
  f.bitrate = bitrateRow_ && bitrates ? bitrateRow_->getSelectedIndex() : video_.bitrate;
  f.frameRate = frameRateRow_ ? frameRateRow_->getSelectedIndex() : video_.frameRate;
  return f;
}
