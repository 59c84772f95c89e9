// VideoPlayView, the widgets and their places: the picture, the bars and
// their buttons, the title, the slider, the call layout, the status text
// and the waiting overlay. One class spread over VideoPlayView*.cpp by
// concern (see VideoPlayView.cpp).
#include "player/VideoPlayView.h"

#include "core/base/AppValues.h"
#include "player/VideoPlayViewShared.h"
#include "player/history/SliderLayout.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dates/CalenderView.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;
using namespace videoplay;

namespace {

// Builds the player screen's widget tree and sets where each part stands. buildWidgets creates the
// picture, bars, buttons, slider and labels, and wires their clicks to handlers of the same class.
// Its last step, layoutControls, positions them from the current content size and reads the widget
// pointers without null checks, so every widget it touches has to exist by then. In call mode
// layoutCall runs last and overrides part of that layout. The status text and the waiting label
// are driven separately by the code that starts and stops streams.
constexpr int kTextConnecting = 300;        // "Connecting..."
constexpr int kTextNoSdCard = 405;          // "No SD card found"
constexpr float kAspect = 16.f / 9.f;
constexpr int kZVideo = 40;
constexpr float kStatusFontSize = 28;
constexpr uint8_t kBarOpacity = 100;
constexpr uint8_t kSideBarOpacity = 120;
// Bar buttons: centres from a bar's ends, and between neighbours.
constexpr float kBarButtonInset = 50;
// Separates the settings button from the events button below it; the other side bar buttons are
// placed by the inset or by shares of the length.
constexpr float kBarButtonStep = 80;
// The sound button is 64 x 64: the most a button takes across a side bar.
constexpr float kBarButtonSize = 64;
// The time buttons' centres along the right bar (share of its length).
constexpr float kTimeButtonStops[] = {0.25f, 0.36f, 0.50f, 0.64f, 0.75f};
const Color3B kTitlePanelColour(50, 50, 75);
constexpr float kCallButtonInset = 100;
// Both the test for an existing label and the handle for its removal, so showWaiting and
// hideWaiting must use the same name.
const char* const kWaitingName = "delayplaystart";

}  // namespace

void VideoPlayView::buildWidgets() {
  const Size size = getContentSize();
  // The height follows from the width alone: 1280 wide gives 720. A window of 1600 x 720 gives a
  // picture 900 high, which, being centred, runs 90 past the top and the bottom.
  Size pictureSize(size.width, size.width / kAspect);
  videoFrame_ = ui::Layout::create();
  videoFrame_->setName("videoFrame");
  videoFrame_->setContentSize(pictureSize);
  videoFrame_->setAnchorPoint(Vec2(0.5f, 0.5f));
  videoFrame_->setPosition(Vec2(size.width / 2, size.height / 2));
  // The holder may be moved or enlarged inside the frame; clipping cuts what reaches past the
  // frame's edges.
  videoFrame_->setClippingEnabled(true);
  addChild(videoFrame_, kZVideo);
  videoHolder_ = ui::Layout::create();
  videoHolder_->setName("videoHolder");
  videoHolder_->setContentSize(pictureSize);
  videoHolder_->setAnchorPoint(Vec2(0.5f, 0.5f));
  videoHolder_->setPosition(Vec2(pictureSize.width / 2, pictureSize.height / 2));
  videoFrame_->addChild(videoHolder_);
  auto* background = ui::ImageView::create("video-play-bg-icon.png");
  background->setPosition(Vec2(pictureSize.width / 2, pictureSize.height / 2));
  videoHolder_->addChild(background, -1, kTagBackground);

  buildTopBar();
  leftBar_ = makeBar("leftBar", kSideBarOpacity);
  // Hidden until layoutControls has placed it; in call mode it is never turned on there.
  leftBar_->setVisible(false);
  backButton_ = ui::Button::create("pub_back.png");
  backButton_->setName("back");
  backButton_->addClickEventListener([this](Ref* sender) { onBack(sender); });
  leftBar_->addChild(backButton_);
  settingsButton_ = ui::Button::create("video-setting-icon.png");
  settingsButton_->setName("settings");
  settingsButton_->addClickEventListener([this](Ref*) { onSettingsButton(); });
  leftBar_->addChild(settingsButton_);
  eventsButton_ = ui::Button::create("video-event-alarms-icon.png");
  eventsButton_->setName("events");
  eventsButton_->addClickEventListener([this](Ref*) { onEventsButton(); });
  leftBar_->addChild(eventsButton_);
  // The button exists in call mode alone, the same condition under which layoutCall uses it. It
  // shares its handler with the back button, whose bar a call hides.
  if (callMode_) {
    hangUpButton_ = ui::Button::create("hangup.png");
    hangUpButton_->setName("hangUp");
    hangUpButton_->addClickEventListener([this](Ref* sender) { onBack(sender); });
    addChild(hangUpButton_, kZBars);
  }

  bottomBar_ = makeBar("bottomBar", kBarOpacity);
  rightBar_ = makeBar("rightBar", kSideBarOpacity);
  rightBar_->setVisible(false);
  // The length matches the top bar: the window's width less one side bar at each end. It is set
  // here at creation, and layoutControls later changes just the position.
  slider_ = SliderLayout::create(Size(size.width - 2 * kSideBarThickness, kSliderHeight),
                                 "video-slider-track-icon.png", "pub_bu_white.png", 1.0f);
  slider_->setName("slider");
  slider_->setMovedCallback([this](SliderLayout*) { onSliderMoved(); });
  slider_->setEndedCallback([this](SliderLayout*) { onSliderEnded(); });
  addChild(slider_, kZBars);
  soundButton_ = ui::Button::create("video-sound-icon.png");
  soundButton_->setName("sound");
  soundButton_->addClickEventListener([this](Ref*) { toggleSound(); });
  rightBar_->addChild(soundButton_);
  buildTimeButtons();

  // Talk is for PC cameras; on others the button shows grey and does nothing.
  micButton_ = ui::Button::create("video-mic-icon.png");
  micButton_->setName("mic");
  micButton_->addClickEventListener([this](Ref*) { toggleTalk(); });
  if (camera_.type != 1) {
    micButton_->setTouchEnabled(false);
    micButton_->setColor(Color3B::GRAY);
  }
  // A child of the screen, not of the bottom bar it is drawn over: a hidden parent hides its
  // children, and a call hides the bar but keeps this button.
  addChild(micButton_, kZBars);

  listenForSwipes();

  statusLabel_ = ui::Text::create("", uiFontName, kStatusFontSize);
  statusLabel_->setName("status");
  statusLabel_->setPosition(Vec2(size.width / 2, size.height / 2));
  addChild(statusLabel_, kZStatus);
  // The strip has to be created before layoutControls, which places it through placeTimelineStrip.
  createTimelineStrip(size);
  layoutControls();
}

// Returns the bar already added to the screen, which keeps it alive; the caller's pointer does not
// own it. Size and position are left to layoutControls.
ui::Layout* VideoPlayView::makeBar(const char* name, uint8_t opacity) {
  auto* bar = ui::Layout::create();
  bar->setName(name);
  bar->setBackGroundColorType(BackGroundColorType::SOLID);
  bar->setBackGroundColor(Color3B::BLACK);
  bar->setBackGroundColorOpacity(opacity);
  // A touch on a bar is not a touch on the picture under it.
  bar->setTouchEnabled(true);
  addChild(bar, kZBars);
  return bar;
}

// The camera's name, the panel with the shown time (and the missing SD
// card), and the PC camera's on/off switch.
void VideoPlayView::buildTopBar() {
  topBar = TopBar::create();
  topBar->setName("topBar");
  topBar->setContentSize(Size(getContentSize().width - 2 * kSideBarThickness, kEndBarThickness));
  topBar->setBackGroundColorType(BackGroundColorType::SOLID);
  topBar->setBackGroundColor(Color3B::BLACK);
  topBar->setBackGroundColorOpacity(kBarOpacity);
  topBar->setTouchEnabled(true);
  addChild(topBar, kZBars);
  nameText_ = ui::Text::create("", uiFontName, uiFontSize);
  nameText_->setName("cameraName");
  nameText_->setAnchorPoint(Vec2(0, 0.5f));
  topBar->addChild(nameText_);
  titlePanel_ = ui::Layout::create();
  titlePanel_->setName("titlePanel");
  titlePanel_->setBackGroundColorType(BackGroundColorType::SOLID);
  titlePanel_->setBackGroundColor(kTitlePanelColour);
  titlePanel_->setContentSize(Size(kTitlePanelWidth, kEndBarThickness));
  titlePanel_->setAnchorPoint(Vec2(0.5f, 0.5f));
  topBar->addChild(titlePanel_);
  titleText_ = ui::Text::create("...", uiFontName, kStatusFontSize);
  titleText_->setName("title");
  titlePanel_->addChild(titleText_);
  noSdText_ = ui::Text::create(getLangString(kTextNoSdCard), uiFontName, kStatusFontSize);
  noSdText_->setName("noSd");
  noSdText_->setScale(0.7f);
  noSdText_->setVisible(false);
  titlePanel_->addChild(noSdText_);
  buildRecordButton();
  // The switch is made for type 1 alone, so liveSwitch_ is not set here for other cameras.
  // Anything every camera needs in the top bar belongs above this return.
  if (camera_.type != 1) return;
  liveSwitch_ =
      SelectItem::createCentered(Size(100, 60), "setting-switch-off-icon1.png", "setting-switch-on-icon1.png");
  liveSwitch_->setName("liveSwitch");
  liveSwitch_->setSelected(isLive_);
  liveSwitch_->setClickCallback([this](Ref*) { onLiveSwitch(); });
  topBar->setRightButton(liveSwitch_);
}

// The table's order is the order from the top of the right bar, because layoutControls pairs
// timeButtons_ with kTimeButtonStops by index. A new entry needs a new stop too, or it is left
// without a position.
void VideoPlayView::buildTimeButtons() {
  struct TimeButton {
    const char* name;
    const char* image;
    void (VideoPlayView::*action)();
  };
  const TimeButton timeButtons[] = {
      {"calendar", "video-next-left-icon.png", &VideoPlayView::onCalendarButton},
      {"backPage", "video-speed-left-icon.png", &VideoPlayView::onBackPageButton},
      {"timelapse", "video-nomal-play-icon.png", &VideoPlayView::onTimelapseButton},
      {"nextPage", "video-speed-right-icon.png", &VideoPlayView::onNextPageButton},
      {"goLive", "video-next-right-icon.png", &VideoPlayView::onGoLiveButton},
  };
  for (const TimeButton& b : timeButtons) {
    auto* button = ui::Button::create(b.image);
    button->setName(b.name);
    // The pointer is copied because the click comes long after this function's table and the
    // loop's reference are gone.
    auto action = b.action;
    button->addClickEventListener([this, action](Ref*) { (this->*action)(); });
    rightBar_->addChild(button);
    timeButtons_.push_back(button);
    // Picked out by its action, so reordering the table does not break it; setTimelapseButton
    // needs this one button later.
    if (b.action == &VideoPlayView::onTimelapseButton) timelapseButton_ = button;
  }
}

// The window is landscape while the screen shows: the side bars stand at
// its left (back, settings, events) and right (sound and the time
// buttons), their buttons in that order from the top; the top and bottom
// bars run between them along the picture's long edges. A call shows only
// the picture, the hang-up button and a large talk button.
void VideoPlayView::layoutControls() {
  stopTalk();
  // An open list or calendar was placed for the previous layout, so it is closed rather than
  // moved.
  removeChildByName("PopListView");
  removeChildByName("CalenderView");
  const Size size = getContentSize();
  placeSideBar(leftBar_, kSideBarThickness / 2);
  placeSideBar(rightBar_, size.width - kSideBarThickness / 2);
  // Read after placeSideBar has set the height; before that it would be the old length.
  const float barLength = leftBar_->getContentSize().height;
  // Distances along a bar count from its top.
  auto along = [barLength](float fromTop) { return Vec2(kSideBarThickness / 2, barLength - fromTop); };
  backButton_->setPosition(along(kBarButtonInset));
  // Counted back from the bottom end. On a bar 720 long this is 590 from the top, so y is 130; the
  // events button at 670 from the top gets y 50, one step lower.
  settingsButton_->setPosition(along(barLength - kBarButtonInset - kBarButtonStep));
  eventsButton_->setPosition(along(barLength - kBarButtonInset));
  soundButton_->setPosition(along(kBarButtonInset));
  for (size_t i = 0; i < timeButtons_.size() && i < std::size(kTimeButtonStops); ++i) {
    timeButtons_[i]->setPosition(along(barLength * kTimeButtonStops[i]));
  }
  // Scales every child of the side bars by width alone: 128 wide gives 0.5, while 64 or less stays
  // at 1. The content size ignores the scale, so running this again gives the same result.
  for (ui::Layout* bar : {leftBar_, rightBar_}) {
    for (Node* button : bar->getChildren()) {
      const float width = button->getContentSize().width;
      button->setScale(width > kBarButtonSize ? kBarButtonSize / width : 1.f);
    }
  }
  const float innerWidth = size.width - 2 * kSideBarThickness;
  topBar->setPosition(Vec2(kSideBarThickness, size.height - kEndBarThickness - statusBarHeight));
  bottomBar_->setContentSize(Size(innerWidth, kEndBarThickness));
  bottomBar_->setPosition(Vec2(kSideBarThickness, 0));
  layoutTitle();
  slider_->setPosition(Vec2(kSideBarThickness, kEndBarThickness));
  micButton_->setPosition(Vec2(size.width / 2, kEndBarThickness / 2));
  placeTimelineStrip();
  // Comes after the general placement, since layoutCall replaces the talk button's position, and
  // returns before the side bars are shown.
  if (callMode_) {
    layoutCall();
    return;
  }
  leftBar_->setVisible(true);
  rightBar_->setVisible(true);
  showPtzHint();
}

// x is the bar's centre, so half a thickness from the window's edge puts the bar flush against it.
// The bar spans the full height.
void VideoPlayView::placeSideBar(ui::Layout* bar, float x) {
  bar->setContentSize(Size(kSideBarThickness, getContentSize().height));
  bar->setAnchorPoint(Vec2(0.5f, 0.5f));
  bar->setPosition(Vec2(x, getContentSize().height / 2));
}

void VideoPlayView::layoutTitle() {
  const Size bar = topBar->getContentSize();
  titlePanel_->setPosition(Vec2(bar.width / 2, bar.height / 2));
  titleText_->setPosition(Vec2(kTitlePanelWidth / 2, kEndBarThickness * 0.62f));
  noSdText_->setPosition(Vec2(kTitlePanelWidth / 2, kEndBarThickness * 0.25f));
  // The room left of the centred panel, less a margin on both sides of the name. With a bar of
  // 1000, a panel of 300 and a margin of 20 the name gets 350 - 40 = 310, and a longer one is
  // shortened.
  const float nameWidth = (bar.width - kTitlePanelWidth) / 2 - 2 * marginX;
  nameText_->setString(
      UITemplateLayout::ellipsizeText(camera_.name, uiFontName, static_cast<int>(uiFontSize), nameWidth));
  nameText_->setPosition(Vec2(marginX, bar.height / 2));
  placeRecordButton();
}

void VideoPlayView::layoutCall() {
  const Size size = getContentSize();
  // The slider is listed by itself because it is a child of the screen, so hiding the bars does
  // not hide it.
  for (Node* node : std::initializer_list<Node*>{topBar, bottomBar_, leftBar_, rightBar_, slider_}) {
    node->setVisible(false);
  }
  hangUpButton_->setScale(0.3f);
  hangUpButton_->setPosition(Vec2(size.width / 2, kCallButtonInset));
  micButton_->setScale(kCallMicScale);
  micButton_->setPosition(Vec2(size.width - kCallButtonInset, kCallButtonInset));
}

std::string VideoPlayView::statusText() const { return statusLabel_ ? statusLabel_->getString() : ""; }

// Text set before buildWidgets has made the label is dropped, not kept for later.
void VideoPlayView::setStatusText(const std::string& text) {
  if (statusLabel_) statusLabel_->setString(text);
}

// Safe to repeat: startProbe shows the label and the road chosen afterwards asks for it again, yet
// one label stands. It sits 56 below the centre, clear of the status text there.
void VideoPlayView::showWaiting() {
  if (getChildByName(kWaitingName)) return;
  auto* waiting = ui::Text::create(getLangString(kTextConnecting), uiFontName, kStatusFontSize);
  waiting->setName(kWaitingName);
  waiting->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2 - 2 * kStatusFontSize));
  addChild(waiting, kZStatus);
}

void VideoPlayView::hideWaiting() { removeChildByName(kWaitingName); }
