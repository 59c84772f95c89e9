/*
 * Lets the user choose when and how to be notified. onEnter requests three option groups; the
 * reply passes through readOptions, which turns it into plain values, and buildRows, which makes
 * the rows from them. From then on the widgets hold the state: save reads the switches, the
 * selection and the slider through the row pointers, queues the new options and returns to the
 * main screen. The list stays empty until the first successful reply.
 */
#include "account/Notifications.h"

#include <algorithm>

#include "PlatformHooks.h"
#include "account/AccountFormRows.h"
#include "account/AccountRequest.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/AccountData.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/ItemSelectListStd.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BGTextLayout.h"
#include "ui/widgets/TopBar.h"

using namespace cocos2d;

namespace {
constexpr int kTextNotificationsTitle = 619;
constexpr int kTextNotifications = 620;
constexpr int kTextExplanation = 621;
constexpr int kTextInterval = 622;
constexpr int kTextByArmStatus = 623;
constexpr int kTextAllTheTime = 624;
constexpr int kTextWhen = 625;
constexpr int kTextPush = 626;
constexpr int kTextByEmail = 632;
// Runs parallel to kEventMembers: one index means the same event in both, in the option arrays and
// in the switch rows. Index 1 is text 628 and member "sound". A new event needs an entry in each,
// in the same place, and a matching kEventCount.
constexpr int kEventTexts[] = {627, 628, 629, 630, 631};
constexpr const char* kEventMembers[] = {"motion", "sound", "sensor", "device", "arm"};
constexpr float kLabelRowHeight = 80;
constexpr float kHeaderHeight = 80;
// The switch is item 0 and its line item 1, so the explanation goes in from item 3. Adding a row
// above the selection means changing this number.
constexpr int kWhenRowIndex = 2;  // after the switch and its line

// Each option group arrives as JSON text inside a string member, so it is parsed a second time.
// Text that is malformed or holds something other than an object gives an empty value, and the
// fields are then read as missing.
Json::Value optionObject(const Json::Value& reply, const char* key) {
  bool wellFormed = false;
  Json::Value parsed = stringToJson(jsonfields::getText(reply, key), &wellFormed);
  return wellFormed && parsed.isObject() ? parsed : Json::Value();
}

// The name is what lets toggleExplanation find and remove the spacer later.
ui::Layout* namedSpacer(float width, float height, const char* name) {
  ui::Layout* spacer = UITemplateLayout::createSpacer(Size(width, height));
  spacer->setName(name);
  return spacer;
}
}  // namespace

Notifications* Notifications::create(const Size& size) {
  auto* screen = new (std::nothrow) Notifications();
  if (!screen || !screen->initWithSize(size)) {
    // Not yet autoreleased at this point, so a failed screen has to be deleted by hand; deleting
    // null is harmless.
    delete screen;
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

bool Notifications::initWithSize(const Size& size) {
  if (!BaseLayout::init()) return false;
  viewSize = size;
  setContentSize(size);
  // In viewer mode the screen adds no background of its own.
  if (AccountData::getInstance()->getMode() != kModeViewer) {
    auto* background = ui::ImageView::create(backgroundImage);
    background->setPosition(Vec2(size.width / 2, size.height / 2));
    addChild(background);
  }
  AccountFormRows::addTopBar(this, kTextNotificationsTitle, [this] { onBack(this); }, nullptr);
  rowList = AccountFormRows::addRowList(this, size);
  return true;
}

void Notifications::onEnter() {
  BaseLayout::onEnter();
  // Listening starts before the request is queued, so the reply cannot slip by. As the request
  // belongs to onEnter, every entry loads the options again.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  Json::Value body;
  body["alert_option"] = true;
  body["notification_option"] = true;
  body["push_option"] = true;
  AccountRequest::queue(FRAME_CMD_USER_GET_OPTIONS, body);
}

void Notifications::onExit() {
  BaseLayout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void Notifications::onBack(Ref*) { GlobalMethod::getInstance()->showMain(); }

void Notifications::onEvent(EventCustonServerFrame* frame) {
  // Just the reply to the load request is handled; an answer to the save request passes by here.
  if (!AccountRequest::isReply(frame, FRAME_CMD_USER_GET_OPTIONS)) return;
  LoadingLayer::hide();
  Json::Value reply = AccountRequest::body(frame);
  if (!AccountRequest::isSuccess(reply)) {
    AccountRequest::showServerMessage(reply);
    // On a refused request the rows stay as they were; after a first load that means an empty list
    // with no Done button.
    return;
  }
  buildRows(readOptions(reply));
}

Notifications::Options Notifications::readOptions(const Json::Value& reply) {
  Options out;
  const Json::Value notification = optionObject(reply, "notification_option");
  out.activated = jsonfields::getBool(notification, "activated");
  // Held to what the rows can show, so the explanation, the label and a
  // later save all agree with the row and the slider.
  out.when = std::clamp(jsonfields::getInt(notification, "when"), 0, 1);
  // An interval above kMaxInterval is cut to it and a negative one becomes 0, just as a "when" of
  // 3 became 1 above.
  out.interval = std::clamp(jsonfields::getInt(notification, "interval"), 0, kMaxInterval);
  const Json::Value push = optionObject(reply, "push_option");
  // The alert option is the e-mail side: it fills out.email here, and save writes the e-mail
  // switches back under "alertOption".
  const Json::Value alert = optionObject(reply, "alert_option");
  for (int i = 0; i < kEventCount; ++i) {
    // Any non-zero number counts as on, so a 2 shows as on and is saved back as 1.
    out.push[i] = jsonfields::getInt(push, kEventMembers[i]) != 0;
    out.email[i] = jsonfields::getInt(alert, kEventMembers[i]) != 0;
  }
  return out;
}

void Notifications::buildRows(const Options& options) {
  // A second reply rebuilds the list from nothing, and the row pointers below are then set to the
  // new widgets.
  rowList->removeAllItems();
  // The click handler does nothing because save asks the switch for its state.
  activatedRow = ItemSwitchButtonStd::createWithTitle(getLangString(kTextNotifications), [](Ref*) {},
                                                      options.activated);
  if (activatedRow) {
    activatedRow->setName("activated");
    rowList->pushBackCustomItem(activatedRow);
  }
  AccountFormRows::addLine(rowList);
  const int when = options.when;
  // The order of the two choices carries meaning: index 0 is all the time and index 1 is by arm
  // status, and that index is the "when" value read from and sent to the server.
  whenRow = ItemSelectListStd::createWithOptions(
      getLangString(kTextWhen),
      [this](Ref* row) {
        if (auto* select = dynamic_cast<ItemSelectListStd*>(row)) toggleExplanation(select->getSelectedIndex());
      },
      {getLangString(kTextAllTheTime), getLangString(kTextByArmStatus)}, when, true);
  if (whenRow) {
    whenRow->setName("when");
    rowList->pushBackCustomItem(whenRow);
  }
  // Has to run at this point, while the selection is the last row, so that the explanation ends up
  // between it and the interval rows.
  if (when != 0) insertExplanation();
  addIntervalRows(options.interval);
  addSwitches(kTextPush, options.push, pushRows);
  addSwitches(kTextByEmail, options.email, emailRows);

  doneButton = ui::Button::create();
  doneButton->setName("done");
  doneButton->setScale9Enabled(true);
  doneButton->setContentSize(Size(iconButtonSize, iconButtonSize));
  doneButton->setAnchorPoint(Vec2(0, 0.5f));
  doneButton->setTitleText(getLangString(kTextDone));
  doneButton->setTitleFontName(uiFontName);
  doneButton->setTitleFontSize(uiFontSize);
  doneButton->addClickEventListener([this](Ref*) { save(); });
  // The button reaches the bar only after the rows are built, so nothing can be saved before the
  // server's options have been loaded.
  if (topBar) topBar->setRightButton(doneButton, 0, 0);
  rowList->refreshView();
}

void Notifications::insertExplanation() {
  // The explanation's text marks the whole group as present, so choosing the same option twice
  // does not insert it twice.
  if (rowList->getChildByName("push2")) return;
  const float w = getContentSize().width;
  // Counts up as items go in: spacer at 3, text at 4, spacer at 5, line at 6. If the text cannot
  // be made, the later items move up by one and leave no gap.
  ssize_t at = kWhenRowIndex + 1;
  rowList->insertCustomItem(namedSpacer(w, 15, "push3"), at++);
  UITemplateLayout* text = UITemplateLayout::create();
  if (text && text->initWrappedLeftRow(Size(w, 22), getLangString(kTextExplanation), 0)) {
    text->setName("push2");
    rowList->insertCustomItem(text, at++);
  }
  rowList->insertCustomItem(namedSpacer(w, 15, "push4"), at++);
  UITemplateLayout* line = UITemplateLayout::createLine(Size(w, 1), whiteColor3, 100, marginX);
  if (line) {
    line->setName("push1");
    rowList->insertCustomItem(line, at);
  }
}

void Notifications::toggleExplanation(int index) {
  if (index != 0) {
    insertExplanation();
  } else {
    for (const char* name : {"push1", "push2", "push3", "push4"}) {
      // Looked up by name, with the index asked anew for each item, because every removal shifts
      // the items behind it. A name that is not in the list is skipped, so hiding an explanation
      // that is not shown changes nothing.
      if (auto* item = dynamic_cast<ui::Widget*>(rowList->getChildByName(name)))
        rowList->removeItem(rowList->getIndex(item));
    }
  }
  rowList->refreshView();
}

void Notifications::addIntervalRows(int interval) {
  const float w = getContentSize().width;
  auto* labelRow = ui::Layout::create();
  labelRow->setContentSize(Size(w, kLabelRowHeight));
  auto* label = ui::Text::create(getLangString(kTextInterval), uiFontName, 32);
  label->setTextColor(whiteColor4);
  label->setAnchorPoint(Vec2(0, 0.5f));
  label->setPosition(Vec2(marginX, 30));
  labelRow->addChild(label);
  rowList->pushBackCustomItem(labelRow);

  auto* sliderRow = ui::Layout::create();
  sliderRow->setContentSize(Size(w, kLabelRowHeight));
  intervalText = ui::Text::create(std::to_string(interval), uiFontName, 30);
  intervalText->setTextColor(whiteColor4);
  intervalText->setAnchorPoint(Vec2(0, 0.5f));
  intervalText->setPosition(Vec2(marginX, 40));
  sliderRow->addChild(intervalText);
  intervalSlider = ui::Slider::create();
  intervalSlider->setName("MinimumInterval");
  intervalSlider->loadBarTexture("video-slider-track-icon.png");
  intervalSlider->setScale9Enabled(true);
  intervalSlider->loadProgressBarTexture("pub_bu_white1.png");
  intervalSlider->loadSlidBallTextures("video-setting-potentiometer-icon.png", "video-setting-potentiometer-icon.png");
  intervalSlider->setContentSize(Size(w - 180, 4));
  intervalSlider->setPosition(Vec2(w / 2, 40));
  // With the maximum set to kMaxInterval, the slider's percent is the interval itself and needs no
  // conversion here or in save. The maximum comes first because setPercent cuts its value to the
  // maximum in force.
  intervalSlider->setMaxPercent(kMaxInterval);
  intervalSlider->setPercent(interval);
  // Any slider event rewrites the number at the left from the slider, so label and saved value
  // agree. The starting number was set from interval above.
  intervalSlider->addEventListener([this](Ref*, ui::Slider::EventType) {
    intervalText->setString(std::to_string(intervalSlider->getPercent()));
  });
  sliderRow->addChild(intervalSlider);
  auto* most = ui::Text::create(std::to_string(kMaxInterval), uiFontName, 30);
  most->setTextColor(whiteColor4);
  most->setAnchorPoint(Vec2(1, 0.5f));
  most->setPosition(Vec2(w - marginX, 40));
  sliderRow->addChild(most);
  UITemplateLayout* line = UITemplateLayout::createLine(Size(w, 1), whiteColor3, 100, marginX);
  if (line) sliderRow->addChild(line);
  rowList->pushBackCustomItem(sliderRow);
}

// Builds one headed group of switches and leaves their pointers in rows, from which save reads
// them; it is called once for push and once for e-mail.
void Notifications::addSwitches(int headerText, const std::array<bool, kEventCount>& on,
                                std::array<ItemSwitchButtonStd*, kEventCount>& rows) {
  const float w = getContentSize().width;
  BGTextLayout* header = BGTextLayout::createInset(Size(screenWidth, kHeaderHeight), textGrey, 200,
                                                   getLangString(headerText), static_cast<int>(uiSmallFontSize), 0);
  if (header) rowList->pushBackCustomItem(header);
  rowList->pushBackCustomItem(UITemplateLayout::createSpacer(Size(w, 0)));
  for (int i = 0; i < kEventCount; ++i) {
    rows[i] = ItemSwitchButtonStd::createWithTitle(getLangString(kEventTexts[i]), [](Ref*) {},
                                                   on[i]);
    // A switch that could not be made stays null in rows, and save then sends nothing at all.
    if (rows[i]) rowList->pushBackCustomItem(rows[i]);
  }
}

// Needs every row to be non-null, which save checks first. With motion and arm switched on, the
// text holds 1 for those two and 0 for sound, sensor and device.
std::string Notifications::optionText(const std::array<ItemSwitchButtonStd*, kEventCount>& rows) {
  Json::Value v;
  for (int i = 0; i < kEventCount; ++i) v[kEventMembers[i]] = rows[i]->isOn() ? 1 : 0;
  return jsonToString(v);
}

void Notifications::save() {
  // All rows must exist before any is read: options are sent as a full set or not at all. The
  // screen closes in both cases.
  bool built = activatedRow && whenRow && intervalSlider;
  for (int i = 0; i < kEventCount; ++i) built = built && pushRows[i] && emailRows[i];
  if (built) {
    Json::Value body;
    body["alertOption"] = optionText(emailRows);
    body["pushOption"] = optionText(pushRows);
    // The token is refreshed and sent along only if one was known before; otherwise the request
    // carries no "pushInfo".
    if (!pushToken.empty()) {
      pushToken = getPushTokenString();
      Json::Value info;
      info["deviceType"] = platformOsName;
      info["pushToken"] = pushToken;
      if (!voipPushToken.empty()) info["pushTokenVoip"] = voipPushToken;
      body["pushInfo"] = info;
    }
    Json::Value notification;
    notification["activated"] = activatedRow->isOn();
    notification["when"] = whenRow->getSelectedIndex();
    notification["interval"] = intervalSlider->getPercent();
    // Packed as text inside the body, like the two switch groups and like the groups optionObject
    // unpacks; "pushInfo" goes as a plain nested object.
    body["notificationOption"] = jsonToString(notification);
    AccountRequest::queueQuietly(FRAME_CMD_USER_SET_OPTIONS, body);
  }
  // Leaves without waiting for the server's answer to the save.
  GlobalMethod::getInstance()->showMain();
}
