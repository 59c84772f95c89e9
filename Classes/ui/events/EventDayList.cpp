/*
 * Shows the events of one day as a scrolling list and loads them page by page from the gateway.
 * requestEventPage sends the day and the id of the last record held; onEvent takes the answer,
 * appends its records and calls presentRows, and reaching the list's bottom asks for the next
 * page. pending_ allows one request at a time, answered_ tells an empty day from a failed load,
 * and dayComplete_ ends the paging. A change of day goes through startDay, which resets all of
 * this before it asks again. initDayList must succeed before the layout enters a scene, because
 * onEnter requests the first page at once.
 */
#include "ui/events/EventDayList.h"

#include <chrono>
#include <cstdlib>

#include <charconv>

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/events/EventPage.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextTitle = 69;
constexpr int kTextNoCamera = 201;
constexpr int kTextCannotConnect = 611;
constexpr float kIndent = 30;
constexpr float kDayRowHeight = 130;
constexpr float kDayBarHeight = 50;
constexpr const char* kArrow = "video-setting-arrow-icon.png";

SGTime today() {
  SGTime now;
  now.init();
  now.hour = 0;
  now.minute = 0;
  now.second = 0;
  // Taken again once the clock fields are zero, so that millis agrees with midnight and two values
  // for the same day don't differ by the time of day.
  now.millis = now.getTimeMillis();
  return now;
}

}  // namespace

EventDayList::~EventDayList() {
  // onExit has usually removed the listener already; this catches a list destroyed while still
  // registered, which would leave the manager a dangling pointer.
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool EventDayList::initDayList(const cocos2d::Size& size, const std::string& name) {
  if (!BaseLayout::init()) return false;
  // An empty size fails before any child exists, so after false the bar, buttons and list must not
  // be used.
  if (size.width <= 0 || size.height <= 0) return false;
  size_ = size;
  setName(name);
  setContentSize(size);
  setTouchEnabled(true);
  float w = size.width, h = size.height;

  topBar = TopBar::createWithTitle(getLangString(kTextTitle));
  topBar->setPosition(cocos2d::Vec2(0, h - topBarHeight - statusBarHeight));
  addChild(topBar, 100);
  auto* back = cocos2d::ui::Button::create("pub_back.png");
  back->setName("back");
  back->addClickEventListener([this](cocos2d::Ref* sender) { onBack(sender); });
  topBar->setLeftButton(back);

  auto* bar = cocos2d::ui::Layout::create();
  bar->setName("dayBar");
  bar->setContentSize(cocos2d::Size(w, kDayBarHeight));
  bar->setBackGroundColorType(cocos2d::ui::Layout::BackGroundColorType::SOLID);
  bar->setBackGroundColor(cocos2d::Color3B(202, 203, 204));
  bar->setBackGroundColorOpacity(100);
  bar->setPosition(cocos2d::Vec2(0, h - topBarHeight - statusBarHeight - kDayBarHeight));
  addChild(bar);

  // Set before updateDateLabel, which reads it.
  day_ = today();
  dateLabel = cocos2d::ui::Text::create("", "fonts/arial.ttf", 32);
  dateLabel->setName("date");
  dateLabel->setPosition(cocos2d::Vec2(w / 2, kDayBarHeight / 2));
  bar->addChild(dateLabel);
  updateDateLabel();

  previousButton = cocos2d::ui::Button::create();
  previousButton->setName("previousDay");
  // The button has no texture to take a size from; with this off, the size set next becomes its
  // touch area and the arrow is just a child drawn in it.
  previousButton->ignoreContentAdaptWithSize(false);
  previousButton->setContentSize(cocos2d::Size(100, kDayBarHeight));
  previousButton->setAnchorPoint(cocos2d::Vec2(0, 0));
  auto* left = cocos2d::ui::ImageView::create(kArrow);
  left->setPosition(cocos2d::Vec2(left->getContentSize().width / 2 + kIndent, kDayBarHeight / 2));
  // The same image serves both arrows. This one keeps its centre anchor, so half a turn leaves it
  // in place.
  left->setRotation(180);
  previousButton->addChild(left);
  previousButton->addClickEventListener([this](cocos2d::Ref*) { showPreviousDay(); });
  bar->addChild(previousButton);

  nextButton = cocos2d::ui::Button::create();
  nextButton->setName("nextDay");
  nextButton->ignoreContentAdaptWithSize(false);
  nextButton->setContentSize(cocos2d::Size(120, kDayBarHeight));
  nextButton->setAnchorPoint(cocos2d::Vec2(1, 0));
  nextButton->setPosition(cocos2d::Vec2(w, 0));
  auto* right = cocos2d::ui::ImageView::create(kArrow);
  right->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  right->setPosition(cocos2d::Vec2(120 - kIndent, kDayBarHeight / 2));
  nextButton->addChild(right);
  nextButton->addClickEventListener([this](cocos2d::Ref*) { showNextDay(); });
  // The list opens on today, and there is no later day to go to.
  nextButton->setVisible(false);
  bar->addChild(nextButton);

  listView = cocos2d::ui::ListView::create();
  listView->setName("List");
  listView->setDirection(cocos2d::ui::ScrollView::Direction::VERTICAL);
  // What the three bars leave: with h at 1000, a top bar of 100 and a status bar of 40, the list
  // is 810 high.
  listView->setContentSize(cocos2d::Size(w, h - kDayBarHeight - topBarHeight - statusBarHeight));
  listView->setPosition(cocos2d::Vec2::ZERO);
  listView->addEventListener(
      [this](cocos2d::Ref* sender, cocos2d::ui::ScrollView::EventType type) { onListScrolled(sender, type); });
  addChild(listView);
  return true;
}

void EventDayList::onEnter() {
  BaseLayout::onEnter();
  // Registered before the request goes out, so the answer can't come while nobody listens.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  requestEventPage(currentDate(), 0);
}

void EventDayList::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void EventDayList::updateDateLabel() {
  if (dateLabel) dateLabel->setString(day_.getMonthNameString() + "  " + day_.getDayString());
}

bool EventDayList::isBeforeToday() const {
  // Taken afresh at each call, so the limit moves on when midnight passes with the list open. A
  // result of 1 is read as day_ lying before today.
  SGTime now = today();
  return SGTime::compareDate(day_, now) == 1;
}

// A new day starts with nothing of the last one: its records, its pages
// and any wait for them.
void EventDayList::startDay() {
  unschedule(kPendingKey);
  records_.clear();
  shown_ = 0;
  pending_ = false;
  dayComplete_ = false;
  answered_ = false;
  // Runs when the records are gone but the old rows are still in listView.
  onDayCleared();
  updateDateLabel();
  listView->removeAllItems();
  listView->refreshView();
  // The date has moved by now, so onEvent checks a late answer against the new day.
  requestEventPage(currentDate(), 0);
}

void EventDayList::showPreviousDay() {
  day_.subtractDays(1, true);
  startDay();
  // One day back from today or earlier is before today in either case, so no check is needed.
  nextButton->setVisible(true);
}

void EventDayList::showNextDay() {
  if (!isBeforeToday()) return;
  day_.addDays(1, true);
  startDay();
  // Stepping on from yesterday lands on today and hides the button again; from two days ago it
  // stays.
  nextButton->setVisible(isBeforeToday());
}

void EventDayList::onListScrolled(cocos2d::Ref*, cocos2d::ui::ScrollView::EventType type) {
  if (type != cocos2d::ui::ScrollView::EventType::SCROLL_TO_BOTTOM || pending_ || dayComplete_) return;
  // The last record's id marks where the next page starts, and 0 asks for the day's first page.
  // After a first load that failed, records_ is empty and answered_ is off, so reaching the bottom
  // sends that first request again.
  int32_t after = records_.empty() ? 0 : static_cast<int32_t>(records_.back().id);
  if (after == 0 && answered_) return;  // the day's first page came, and it was empty
  requestEventPage(currentDate(), after);
}

void EventDayList::requestEventPage(const std::string& date, int32_t afterId) {
  if (date.empty()) return;
  std::string body = jsonToString(pageBody(date, afterId));
  // A failed send returns with pending_ untouched, so it starts no wait that would block the next
  // try.
  if (!GatewayLinkPort::get()->sendFrame(FRAME_CMD_EVENT_GET_LIST, FRAME_CMD_REQ, body, GatewayFrame::kModeAes,
                                         GatewayFrame::kServerAddrId)) {
    PopListView::showMessage(getLangString(kTextCannotConnect), "", nullptr);
    return;
  }
  LoadingLayer::show(true, true, kOverlaySeconds);
  pending_ = true;
  // One wait at a time: the timer of an earlier page must not end this one.
  unschedule(kPendingKey);
  // The timer belongs to this node and is dropped by its cleanup, so the raw this is not called
  // afterwards.
  scheduleOnce([this](float dt) { clearPending(dt); }, kPendingSeconds, kPendingKey);
}

// Silence is no empty day: the user learns the load failed and can retry.
void EventDayList::clearPending(float) {
  pending_ = false;
  // The note is for a day that has had no answer and has an empty list. When a later page times
  // out, the rows stay and only pending_ is cleared, which lets the next scroll to the bottom ask
  // again. A second failure finds the first note in the list and adds no other.
  if (answered_ || !listView || listView->getItems().size() > 0) return;
  auto* row = cocos2d::ui::Text::create(kLoadFailed, "fonts/arial.ttf", 26);
  row->setName("loadFailed");
  listView->pushBackCustomItem(row);
  listView->refreshView();
}

void EventDayList::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getCmd() != FRAME_CMD_EVENT_GET_LIST || frame->getType() != FRAME_CMD_RES) return;
  if (frame->getSender() != GatewayFrame::kServerAddrId) return;
  Json::Value events;
  // An answer turned down here leaves the overlay and the running wait as they are.
  if (!EventPage::eventsOf(stringToJson(frame->getBody()), currentDate(), &events)) return;
  LoadingLayer::hide();
  // An answer that comes after clearPending ended the wait still hides the overlay, but its
  // records are dropped.
  if (!pending_) return;
  pending_ = false;
  unschedule(kPendingKey);
  if (!answered_ && listView->getItems().size() > 0) listView->removeAllItems();  // the failure note
  // Set for an empty page too: this is what stops onListScrolled from asking again for a day
  // without events.
  answered_ = true;
  // A short page is the last one. Were kLimit 20, 13 events would end the day, while exactly 20
  // lead to one more request, whose empty answer then ends it.
  if (events.size() < static_cast<Json::ArrayIndex>(EventPage::kLimit)) dayComplete_ = true;
  // Appended in the order received, because the last element's id is where the next page starts.
  for (const Json::Value& event : events) records_.push_back(EventRow::fromEvent(event, rules()));
  presentRows();
}

// Builds at most that many further rows and returns how many records still wait. shown_ carries on
// between calls: 25 records with a limit of 10 return 15, then 5, then 0. A null row is skipped
// but still counted, so shown_ is an index into records_ and not a count of list items.
size_t EventDayList::showRows(size_t most) {
  for (size_t built = 0; built < most && shown_ < records_.size(); ++shown_, ++built) {
    if (cocos2d::ui::Widget* row = createEventRow(records_[shown_])) listView->pushBackCustomItem(row);
  }
  listView->refreshView();
  return records_.size() - shown_;
}

int64_t EventDayList::nowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

cocos2d::ui::Widget* EventDayList::createEventRow(const EventRow& record) {
  float w = size_.width, mid = kDayRowHeight / 2;
  auto* row = cocos2d::ui::Layout::create();
  row->setContentSize(cocos2d::Size(w, kDayRowHeight));
  // The name carries the event's time in seconds to openEventClip, which parses it back, so it has
  // to stay a plain number.
  row->setName(std::to_string(record.time));
  auto* icon = cocos2d::ui::ImageView::create(record.iconFile);
  icon->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  icon->setPosition(cocos2d::Vec2(kIndent, mid));
  row->addChild(icon);
  float iconWidth = icon->getContentSize().width;
  float textX = kIndent + iconWidth + 20;
  // The width left for the label between icon and right edge, less 50 when a play icon is shown.
  // With w at 640 and an icon of 60 that is 500, or 450 with a recording.
  float area = w - iconWidth - 20 - 2 * kIndent - (record.hasRecording ? 50 : 0);
  auto* label = cocos2d::ui::Text::create(record.label, "fonts/arial.ttf", 26);
  label->setName("label");
  label->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  // Measured while the label still has its natural one-line width; after the next two lines it
  // would just report the area.
  bool twoLines = label->getContentSize().width > area;
  label->ignoreContentAdaptWithSize(false);
  label->setContentSize(cocos2d::Size(area, 28 * (twoLines ? 2 : 1)));
  label->setTextHorizontalAlignment(cocos2d::TextHAlignment::LEFT);
  label->setTextVerticalAlignment(cocos2d::TextVAlignment::BOTTOM);
  float labelHeight = label->getContentSize().height;
  // The row's middle is 65. One line is 28 high and is centred at 83; two lines are 56 high and
  // are centred at 70, with the clock and time moved lower to make room.
  label->setPosition(cocos2d::Vec2(textX, twoLines ? mid + labelHeight / 2 - 28 + 5 : mid + labelHeight / 2 + 4));
  row->addChild(label);

  if (record.hasRecording) {
    auto* play = cocos2d::ui::ImageView::create("events-video-play-icon.png");
    play->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
    play->setPosition(cocos2d::Vec2(w - kIndent, mid));
    row->addChild(play);
    row->setTouchEnabled(true);
    // The tag tells openEventClip which camera to look up.
    row->setTag(record.objectId);
    row->addClickEventListener([this](cocos2d::Ref* sender) { openEventClip(sender); });
  }
  auto* clock = cocos2d::ui::ImageView::create("events-time-icon.png");
  clock->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  clock->setPosition(cocos2d::Vec2(textX, twoLines ? mid - 1.5f * 28 : mid - 16));
  row->addChild(clock);
  SGTime when;
  when.initWithString(std::to_string(record.time));
  std::string shown = when.getTime12String() + ", " + when.getMonthNameString() + " " + when.getDayString();
  if (rules() == EventRow::Rules::kCamera) {
    // An expired recording is marked by the row's name "0": its tap offers
    // storage instead of a clip that is gone.
    std::string ttl = EventRow::ttlText(record.expiredTime, nowSeconds());
    if (record.isExpired(nowSeconds())) row->setName("0");
    shown = when.getTime12String() + ", " + SGTime::getMonthShortName(std::atoi(when.getMonthString().c_str())) + " " + when.getDayString() + ttl;
  }
  auto* time = cocos2d::ui::Text::create(shown, "fonts/arial.ttf", 20);
  time->setName("time");
  time->setColor(cocos2d::Color3B(202, 203, 204));
  time->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  time->setPosition(cocos2d::Vec2(kIndent + iconWidth + 40, twoLines ? mid - 1.5f * 28 - 2 : mid - 18));
  row->addChild(time);
  auto* line = UITemplateLayout::createLine(cocos2d::Size(w, 1), cocos2d::Color3B::WHITE, 100, kIndent);
  if (line) row->addChild(line);
  return row;
}

void EventDayList::openEventClip(cocos2d::Ref* sender) {
  auto* row = dynamic_cast<cocos2d::Node*>(sender);
  if (!row) return;
  CameraInfo camera = AccountData::getInstance()->getCameraInfoById(row->getTag());
  // An id of 0 means the account has no such camera. Checked before the expiry, so an expired
  // recording of a missing camera gets this message and no storage offer.
  if (camera.id == 0) {
    PopListView::showMessage(getLangString(kTextNoCamera), "", nullptr);
    return;
  }
  if (row->getName() == "0") {
    // The confirm callback holds this list raw, so the box is passed to holdBox and not left to
    // itself.
    holdBox(PopListView::showConfirm(
        ExtraTexts::get(ExtraTexts::kRecordingExpired), "", nullptr,
        [this](cocos2d::Ref*, PopListView::ButtonType) { openCloudStorage(); }, nullptr));
    return;
  }
  int64_t seconds = 0;
  const std::string& name = row->getName();
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), seconds);
  // The whole name has to be one number that fits: an empty name, trailing characters or an
  // overflow end the tap without opening anything.
  if (error != std::errc() || end != name.data() + name.size()) return;
  // Seconds become milliseconds, and playback is asked for from one second before the event:
  // 1700000000 gives 1699999999000.
  openRecording(camera, seconds * 1000 - 1000);
}
