/*
 * Edits one recording schedule, new or existing, and sends it to the server. init() cleans the
 * times it was given, onEnter() builds the rows, and taps on them change schedule_; after such a
 * change refreshName() rebuilds name_, the text shown on top and sent as the schedule's name.
 * save() and deleteSchedule() share send(), which lets one request run at a time through wait_. A
 * good reply leaves the screen, as the back button does, and a refusal shows a message. Outside
 * viewer mode leave() needs the layout from setParentLayout().
 */
#include "home/EditScheduleView.h"

#include <cctype>

#include "core/base/AccountMode.h"
#include "core/base/AppValues.h"
#include "core/base/DayMask.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "home/HomeScreenShared.h"
#include "home/HomeScreens.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dates/EditDateView.h"
#include "ui/dates/SGTime.h"
#include "ui/dates/ScheduleName.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BGTextLayout.h"
#include "ui/widgets/SelectItem.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextScheduleTitle = 169;  // "SCHEDULE"
constexpr int kTextFrom = 174;
constexpr int kTextTo = 175;
constexpr int kTextRepeat = 177;
constexpr int kTextConfirmDeleteSchedule = 203;
constexpr const char* kSchedulesModule = "Schedules";
constexpr int kTitleFontSize = 32;
constexpr int kSmallFontSize = 22;

// Reads the digits as one decimal number, "0830" as 830, which orders times of day correctly.
// stoi() throws on text without digits, so the argument must have passed checkedTime().
int timeValue(const std::string& fourDigits) { return std::stoi(fourDigits); }

cocos2d::ui::Widget* line(float width) {
  return UITemplateLayout::createLine(cocos2d::Size(width, 1), cocos2d::Color3B::WHITE, 100, 30);
}

}  // namespace

EditScheduleView* EditScheduleView::create(const cocos2d::Size& size, const ScheduleInfo& schedule, bool isEdit,
                                           int cameraId) {
  auto* view = new (std::nothrow) EditScheduleView();
  if (view && view->init(size, schedule, isEdit, cameraId)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

EditScheduleView::~EditScheduleView() {
  // Balances the retain() in buildEditor(); container_ is null when the view never entered the
  // stage.
  if (container_) container_->release();
}

// Returns the text unchanged when it is a valid time, otherwise the edge of the day for its side.
// "2400" passes as an end, but as a start it becomes "0000"; "2430" and "0960" are replaced on
// either side. The result is four digits in each case, which shownTime() and the later stoi()
// calls rely on.
std::string EditScheduleView::checkedTime(const std::string& text, bool isEnd) {
  std::string fallback = isEnd ? "2400" : "0000";
  if (text.size() != 4) return fallback;
  // stoi() below would throw on letters and accept a sign, so "+123" has to be stopped here.
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return fallback;
  }
  int hour = std::stoi(text.substr(0, 2)), minute = std::stoi(text.substr(2, 2));
  if (minute > 59) return fallback;
  if (hour > 24 || (hour == 24 && (!isEnd || minute != 0))) return fallback;
  return text;
}

std::string EditScheduleView::shownTime(const std::string& time) { return time.substr(0, 2) + ":" + time.substr(2, 2); }

// From "0800", "1730" and the bits of days 1 and 3 it makes "08:00 - 17:30", a line break, and the
// two day codes joined by a comma. With no day set the text ends at the line break.
std::string EditScheduleView::composeName(const std::string& from, const std::string& to, uint16_t mask) {
  std::string name = shownTime(from) + " - " + shownTime(to) + "\n";
  bool first = true;
  for (int day = 1; day <= 7; ++day) {
    if (!testMaskBit(mask, day)) continue;
    if (!first) name += ",";
    name += ScheduleName::dayCode(day);
    first = false;
  }
  return name;
}

bool EditScheduleView::init(const cocos2d::Size& size, const ScheduleInfo& schedule, bool isEdit, int cameraId) {
  if (!BaseLayout::init()) return false;
  size_ = size;
  setContentSize(size);
  setName("EditScheduleView");
  schedule_ = schedule;
  // The times come from the server: only valid four-digit texts are kept,
  // so every later read of them is safe.
  schedule_.from = checkedTime(schedule_.from, false);
  schedule_.to = checkedTime(schedule_.to, true);
  isEdit_ = isEdit;
  cameraId_ = cameraId;
  // Composed from the checked times, not from a name that came with the schedule, so the summary
  // matches the rows from the start.
  name_ = composeName(schedule_.from, schedule_.to, schedule_.schedule_mask);

  float w = size.width, h = size.height;
  if (!viewerMode()) PageFrame::addBackground(this, size);
  topBar = PageFrame::addTitleBar(this, size, getLangString(kTextScheduleTitle));
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  // The delete button is left out for a new schedule; confirmDelete() tests isEdit_ again.
  if (isEdit_) {
    auto* remove = cocos2d::ui::Button::create("Tools-delete.png");
    remove->setName("delete");
    remove->addClickEventListener([this](cocos2d::Ref*) { confirmDelete(); });
    topBar->setRightButton(remove);
  }
  listView_ = PageFrame::addList(this, cocos2d::Size(w, h));
  return true;
}

void EditScheduleView::setParentLayout(cocos2d::Node* layout) { parentLayout_.hold(layout); }

void EditScheduleView::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // Entering again finds container_ already built and changes nothing, so edits survive leaving
  // and re-entering the stage.
  buildEditor();
}

void EditScheduleView::onExit() {
  BaseLayout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// --- Rows ------------------------------------------------------------------------

UIEditCellButton* EditScheduleView::timeRow(const std::string& rowName, int titleId, const std::string& time) {
  auto* row = UIEditCellButton::createStyle2(cocos2d::Size(size_.width, 90), "schedule-recording-icon.png",
                                             getLangString(titleId) + ":  ", shownTime(time), nullptr);
  // The name tells the two time rows apart: onTimeRowClicked() compares it with kEndRow and passes
  // it on to the picker.
  row->setName(rowName);
  row->setClickCallback([this](cocos2d::Ref* sender) { onTimeRowClicked(sender); });
  return row;
}

void EditScheduleView::buildEditor() {
  if (container_) return;
  float w = size_.width;
  container_ = cocos2d::ui::Layout::create();
  // Held by this view as well as by the list, so the pointers to the rows inside it stay valid
  // until the destructor releases it.
  container_->retain();
  container_->setContentSize(cocos2d::Size(listView_->getContentSize().width, 0));

  auto* summaryRow = cocos2d::ui::Layout::create();
  summaryRow->setName("itemScheduleLayout");
  summaryRow->setContentSize(cocos2d::Size(w, 100));
  summary_ = cocos2d::ui::Text::create(ScheduleName::shown(name_), uiFontName, kTitleFontSize);
  summary_->setName("pNameSchedule");
  summary_->setColor(cocos2d::Color3B::WHITE);
  summary_->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  summary_->setPosition(cocos2d::Vec2(30, 50));
  summaryRow->addChild(summary_);
  summaryRow->addChild(line(w));
  container_->addChild(summaryRow);

  container_->addChild(line(w));
  startRow_ = timeRow(kStartRow, kTextFrom, schedule_.from);
  container_->addChild(startRow_);
  container_->addChild(line(w));
  endRow_ = timeRow(kEndRow, kTextTo, schedule_.to);
  container_->addChild(endRow_);
  container_->addChild(BGTextLayout::createInset(cocos2d::Size(size_.width, 80), cocos2d::Color3B(202, 203, 204), 200,
                                                 getLangString(kTextRepeat), kSmallFontSize, 0));
  for (int day = 1; day <= 7; ++day) {
    auto* item = SelectItem::create(cocos2d::Size(size_.width / 2, 60), ScheduleName::dayText(day), true,
                                    "schedule-select-icon.png", "schedule-unselect-icon.png");
    // Days count from 1 to 7, and the tag carries that number to onWeekdayClicked().
    item->setTag(day);
    item->setName(std::string("day") + ScheduleName::dayCode(day));
    item->setSelected(testMaskBit(schedule_.schedule_mask, day));
    item->setClickCallback([this](cocos2d::Ref* sender) { onWeekdayClicked(sender); });
    container_->addChild(item);
    if (day < 7) container_->addChild(line(w));
  }
  container_->addChild(UITemplateLayout::createSpacer(cocos2d::Size(w, 15)));

  auto* saveButton = cocos2d::ui::Button::create("buttonbg.png");
  saveButton->setScale9Enabled(true);
  saveButton->setAnchorPoint(cocos2d::Vec2(0.5f, 0));
  saveButton->setContentSize(cocos2d::Size(200, 80));
  saveButton->setTitleText(getLangString(kTextSave));
  saveButton->setTitleColor(cocos2d::Color3B::WHITE);
  saveButton->setTitleFontName(uiFontName);
  saveButton->setTitleFontSize(kTitleFontSize);
  saveButton->setName("NextButton");
  saveButton->addClickEventListener([this](cocos2d::Ref*) { save(); });
  container_->addChild(saveButton);

  listView_->removeAllItems();
  // The container was created with height 0, so its rows are stacked before it goes into the list.
  // The button's anchor of 0.5 then lets half the width centre it.
  UITemplateLayout::stackChildren(container_);
  saveButton->setPositionX(container_->getContentSize().width / 2);
  listView_->pushBackCustomItem(container_);
  listView_->refreshView();
}

// --- Editing ---------------------------------------------------------------------

void EditScheduleView::onTimeRowClicked(cocos2d::Ref* sender) {
  auto* row = dynamic_cast<cocos2d::Node*>(sender);
  if (!row) return;
  // One picker at a time: a second one would answer for a stale row.
  for (cocos2d::Node* child : getChildren()) {
    if (dynamic_cast<EditDateView*>(child)) return;
  }
  bool isEnd = row->getName() == kEndRow;
  EditDateView* picker = EditDateView::create(isEnd);
  if (!picker) return;
  picker->setName(row->getName());
  picker->setDoneCallback([this](cocos2d::Ref* p) { onTimePicked(p); });
  const std::string& time = isEnd ? schedule_.to : schedule_.from;
  // init() fills the time, then hour and minute are overwritten with the row's value. An end of
  // "2400" gives the picker hour 24 and minute 0.
  SGTime now;
  now.init();
  now.hour = static_cast<uint16_t>(std::stoi(time.substr(0, 2)));
  now.minute = static_cast<uint16_t>(std::stoi(time.substr(2, 2)));
  picker->setTime(now);
  picker->reloadWheels();
  addChild(picker, 200);
}

void EditScheduleView::onTimePicked(cocos2d::Ref* sender) {
  auto* picker = dynamic_cast<EditDateView*>(sender);
  if (!picker) return;
  SGTime* t = picker->getTime();
  if (!t) return;
  bool isEnd = picker->getName() == kEndRow;
  // The picker's time passes the same check as the server's. A start picked as 24:00 falls back to
  // "0000", and the row shows what was stored, not what was picked.
  std::string picked = checkedTime(t->getHourString() + t->getMinuteString(), isEnd);
  if (isEnd) {
    schedule_.to = picked;
    if (endRow_) endRow_->setValueText(shownTime(picked));
  } else {
    schedule_.from = picked;
    if (startRow_) startRow_->setValueText(shownTime(picked));
  }
  refreshName();
}

void EditScheduleView::onWeekdayClicked(cocos2d::Ref* sender) {
  auto* item = dynamic_cast<SelectItem*>(sender);
  if (!item) return;
  int day = item->getTag();
  // Keeps the mask operations to the seven day bits; a wrong tag would touch some other bit of the
  // mask.
  if (day < 1 || day > 7) return;
  if (item->isSelected()) {
    item->setSelected(false);
    clearMaskBit(schedule_.schedule_mask, day);
  } else {
    item->setSelected(true);
    setMaskBit(schedule_.schedule_mask, day);
  }
  refreshName();
}

// Needed after a change to the times or days: save() sends name_ as it stands, so a missed call
// would store a name that disagrees with the schedule.
void EditScheduleView::refreshName() {
  name_ = composeName(schedule_.from, schedule_.to, schedule_.schedule_mask);
  if (summary_) summary_->setString(ScheduleName::shown(name_));
}

// --- Saving and deleting ---------------------------------------------------------

void EditScheduleView::save() {
  // Equal times are refused too, and a range cannot cross midnight: 2200 to 0600 compares 2200
  // with 600 and stops here. An end of 2400 is later than any valid start, 2359 at most.
  if (timeValue(schedule_.from) >= timeValue(schedule_.to)) {
    message(ExtraTexts::get(ExtraTexts::kStartBeforeEnd));
    return;
  }
  // A schedule without a day would stop around-the-clock recording and
  // never record instead.
  if ((schedule_.schedule_mask & 0x7F) == 0) {
    message(ExtraTexts::get(ExtraTexts::kPickADay));
    return;
  }
  schedule_.schedule_mask |= kSavedMaskBit;
  Json::Value body(Json::objectValue);
  body["cameraId"] = static_cast<Json::UInt>(cameraId_);
  body["from"] = schedule_.from;
  body["to"] = schedule_.to;
  body["schedule_mask"] = static_cast<int>(schedule_.schedule_mask);
  body["lua_script"] = "";
  body["input_data"] = "";
  body["name"] = name_;
  // An edit names the schedule to change; an add has no id to give yet.
  if (isEdit_) body["scheduleId"] = schedule_.id;
  send(isEdit_ ? FRAME_CMD_SCHEDULE_EDIT : FRAME_CMD_SCHEDULE_ADD, jsonToString(body));
}

void EditScheduleView::confirmDelete() {
  if (!isEdit_) return;
  holdBox(PopListView::showConfirm(
      getLangString(kTextConfirmDeleteSchedule), "", nullptr,
      [this](cocos2d::Ref*, PopListView::ButtonType) { deleteSchedule(); }, nullptr));
}

void EditScheduleView::deleteSchedule() {
  Json::Value body(Json::objectValue);
  // The camera this editor was opened for, as the save uses.
  body["cameraId"] = static_cast<Json::UInt>(cameraId_);
  body["scheduleId"] = schedule_.id;
  send(FRAME_CMD_SCHEDULE_DELETE, jsonToString(body));
}

void EditScheduleView::send(int cmd, const std::string& body) {
  if (wait_.command() != 0) return;  // one request at a time
  // A refused request leaves wait_ untouched, so the next tap on Save or Delete can try again.
  if (!ServerChangeMgr::getInstance()->addRequest(static_cast<uint8_t>(cmd), FRAME_CMD_REQ, body,
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    message(getLangString(kTextCannotConnect));
    return;
  }
  wait_.waitFor(cmd, this);
}

// --- Replies and leaving ---------------------------------------------------------

void EditScheduleView::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  // Only the reply to this editor's own request: another client's deletion
  // (a push) must not close it.
  if (wait_.command() == 0 || wait_.take(frame) != AwaitedReply::Outcome::kArrived) return;
  Json::Value reply = stringToJson(frame->getBody());
  if (!jsonfields::isStatusOk(reply)) {
    std::string words = jsonfields::getText(reply, "message");
    message(words.empty() ? getLangString(kTextOops) : words);
    return;
  }
  leave();
}

void EditScheduleView::onBack(cocos2d::Ref*) { leave(); }

// Viewer mode opens the camera's schedules again and falls back to the main screen when that
// fails. Otherwise the held layout goes into a new scene; without one the call does nothing.
void EditScheduleView::leave() {
  if (viewerMode()) {
    if (!HomeScreens::openSchedules(cameraId_, kSchedulesModule)) GlobalMethod::getInstance()->showMain();
    return;
  }
  if (!parentLayout_) return;
  cocos2d::Node* parent = parentLayout_.get();
  cocos2d::Scene* scene = cocos2d::Scene::create();
  // A cocos2d node can have one parent at a time, and addChild() asserts on a node that still has
  // one, so it is detached first.
  if (parent->getParent()) parent->removeFromParent();
  scene->addChild(parent);
  cocos2d::Director::getInstance()->replaceScene(scene);
}

void EditScheduleView::message(const std::string& text) { PopListView::showMessage(text, "", nullptr); }
