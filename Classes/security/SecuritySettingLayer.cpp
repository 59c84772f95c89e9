/*
 * Lets the user edit two delays, each a switch and a slider, that are kept in the account's
 * options on the server. Entering the page registers for frames and asks for the options; there
 * are no controls and no Done button until onEvent gets that answer and passes it through
 * parseDelays to showDelays. save reads the controls back, sends them and sets saving_, which
 * onEvent checks before it accepts a save reply. Either onSaveReply or onSaveTimeout ends the wait
 * by clearing saving_, and a reply with good status also returns to the panel.
 */
#include "security/SecuritySettingLayer.h"

#include <algorithm>

#include "PlatformHooks.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/ServerChangeMgr.h"
#include "security/SecurityLayer.h"
#include "security/ShowMessage.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/BGTextLayout.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextExitDelayRow = 592;
constexpr int kTextExitDelayTime = 593;
constexpr int kTextEntryDelayRow = 594;
constexpr int kTextEntryDelayTime = 595;
constexpr int kTextSecuritySettingsTitle = 633;       // "SECURITY SETTINGS"
// scheduleOnce and unschedule find the timer by this text, so save, onSaveReply and onExit must
// use the same key.
constexpr const char* kSaveTimeoutKey = "SecuritySettingLayer::saveTimeout";
// The names also steer addDelayRows, which compares with kEntrySlider to choose the members that
// keep the controls. A switch gets the same name plus "Switch", as in ExitDelaySwitch.
constexpr const char* kExitSlider = "ExitDelay";
constexpr const char* kEntrySlider = "EntryDelay";
constexpr float kSettingRowHeight = 100;

cocos2d::ui::Text* rowText(const std::string& text, const cocos2d::Vec2& anchor, const cocos2d::Vec2& at) {
  auto* label = cocos2d::ui::Text::create(text, uiFontName, 30);
  label->setColor(whiteColor3);
  label->setAnchorPoint(anchor);
  label->setPosition(at);
  return label;
}

}  // namespace

// A switch is on for any number but 0, and a negative length becomes 0: exitDelay 1 with
// exitDelayTime -5 gives on and 0.
SecuritySettingLayer::Delays SecuritySettingLayer::parseDelays(const std::string& parameters) {
  Json::Value v = stringToJson(parameters);
  Delays d;
  d.exitOn = jsonfields::getInt(v, "exitDelay") != 0;
  d.exitTime = std::max(0, jsonfields::getInt(v, "exitDelayTime"));
  d.entryOn = jsonfields::getInt(v, "entryDelay") != 0;
  d.entryTime = std::max(0, jsonfields::getInt(v, "entryDelayTime"));
  return d;
}

// The delays go in as JSON text inside the JSON body, so "parameters" is a string and not an
// object, the same form parseDelays reads. pushToken is shared state that save refreshes just
// before the call, so that order must stay.
std::string SecuritySettingLayer::saveBody(const Delays& delays) {
  Json::Value parameters(Json::objectValue);
  parameters["exitDelay"] = delays.exitOn ? 1 : 0;
  parameters["exitDelayTime"] = delays.exitTime;
  parameters["entryDelay"] = delays.entryOn ? 1 : 0;
  parameters["entryDelayTime"] = delays.entryTime;
  Json::Value body(Json::objectValue);
  body["parameters"] = jsonToString(parameters);
  body["deviceType"] = platformOsName;
  body["pushToken"] = pushToken;
  if (!voipPushToken.empty()) body["pushTokenVoip"] = voipPushToken;
  return jsonToString(body);
}

SecuritySettingLayer* SecuritySettingLayer::create(const cocos2d::Size& size) {
  auto* layer = new (std::nothrow) SecuritySettingLayer();
  if (layer && layer->initWithSize(size)) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool SecuritySettingLayer::initWithSize(const cocos2d::Size& size) {
  if (!BaseLayout::init()) return false;
  size_ = size;
  setContentSize(size);
  setViewName(kViewName);
  setName(kViewName);
  topBar = PageFrame::addTitleBar(this, size, getLangString(kTextSecuritySettingsTitle));
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  list_ = PageFrame::addList(this, size);
  return true;
}

void SecuritySettingLayer::onEnter() {
  BaseLayout::onEnter();
  // Listening starts before the request goes out, so the answer cannot come in unheard; onExit
  // takes the listener off again.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  Json::Value body(Json::objectValue);
  body["parameters"] = true;
  if (!ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_USER_GET_OPTIONS, FRAME_CMD_REQ, jsonToString(body),
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    showMessage(getLangString(kTextCannotConnect));
    return;
  }
  wait_.waitFor(FRAME_CMD_USER_GET_OPTIONS);
}

void SecuritySettingLayer::onExit() {
  // The timer's lambda holds this, so it must not stay scheduled once the page goes.
  unschedule(kSaveTimeoutKey);
  BaseLayout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void SecuritySettingLayer::onBack(cocos2d::Ref*) { backToPanel(); }

void SecuritySettingLayer::backToPanel() {
  if (!SecurityLayer::open()) GlobalMethod::getInstance()->showMain();
}

void SecuritySettingLayer::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  // The save reply is tested first, and only while saving_ is set: one that comes after
  // onSaveTimeout cleared the flag no longer reaches onSaveReply.
  if (saving_ && AwaitedReply::isReplyOf(frame, FRAME_CMD_USER_SET_OPTIONS)) {
    onSaveReply(stringToJson(frame->getBody()));
    return;
  }
  if (wait_.command() != FRAME_CMD_USER_GET_OPTIONS) return;
  if (wait_.take(frame) != AwaitedReply::Outcome::kArrived) return;
  Json::Value reply = stringToJson(frame->getBody());
  if (!jsonfields::isStatusOk(reply)) {
    showMessage(jsonfields::getText(reply, "message"));
    return;
  }
  showDelays(parseDelays(jsonfields::getText(reply, "parameters")));
}

void SecuritySettingLayer::showDelays(const Delays& delays) {
  // Built afresh: a second answer must not leave two sets of controls.
  list_->removeAllItems();
  // removeAllItems drops the old controls, and these two calls point the four control members at
  // the new ones, so both must run before currentDelays is used again.
  addDelayRows(kTextExitDelayRow, kTextExitDelayTime, kExitSlider, delays.exitOn, delays.exitTime);
  addDelayRows(kTextEntryDelayRow, kTextEntryDelayTime, kEntrySlider, delays.entryOn, delays.entryTime);
  list_->refreshView();
  PageFrame::addDoneButton(topBar, getLangString(kTextDone), [this] { save(); });
}

void SecuritySettingLayer::addDelayRows(int titleId, int timeTitleId, const char* sliderName, bool on, int time) {
  float w = size_.width;
  auto* toggle = ItemSwitchButtonStd::createWithTitle(getLangString(titleId), nullptr, on, "NO", "YES",
                                                      "ListView/SwitchButton_Btn.png",
                                                      "ListView/SwitchButton_BG.png");
  toggle->setName(std::string(sliderName) + "Switch");
  list_->pushBackCustomItem(toggle);
  list_->pushBackCustomItem(BGTextLayout::createFlush(cocos2d::Size(w, 80), cocos2d::Color3B(202, 203, 204), 200,
                                                      getLangString(timeTitleId), 32, 0));
  auto* row = cocos2d::ui::Layout::create();
  row->setContentSize(cocos2d::Size(w, kSettingRowHeight));
  cocos2d::ui::Text* value = rowText(std::to_string(time), cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(30, 50));
  value->setName("value");
  row->addChild(value);
  // A length the server keeps above the usual end widens the slider rather
  // than being cut to it on the next save.
  int maximum = std::max(kSliderMax, time);
  auto* slider = cocos2d::ui::Slider::create();
  slider->loadBarTexture("video-slider-track-icon.png");
  slider->loadSlidBallTextures("video-setting-potentiometer-icon.png", "video-setting-potentiometer-icon.png");
  slider->loadProgressBarTexture("pub_bu_white1.png");
  slider->setScale9Enabled(true);
  slider->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
  slider->setPosition(cocos2d::Vec2(w / 2, 50));
  slider->setContentSize(cocos2d::Size(w - 180, 4));
  slider->setName(sliderName);
  // The maximum goes in first because setPercent cuts its value to the current maximum, 100 by
  // default: a stored 180 would otherwise show as 100. With kSliderMax 120, a time of 45 gives a
  // range of 0 to 120 and a time of 180 one of 0 to 180.
  slider->setMaxPercent(maximum);
  slider->setPercent(time);
  // The lambda holds both as plain pointers, which works because slider and value are children of
  // the same row and go together.
  slider->addEventListener([slider, value](cocos2d::Ref*, cocos2d::ui::Slider::EventType) {
    value->setString(std::to_string(slider->getPercent()));
  });
  row->addChild(slider);
  row->addChild(rowText(std::to_string(maximum), cocos2d::Vec2(1, 0.5f), cocos2d::Vec2(w - 30, 50)));
  auto* line = UITemplateLayout::createLine(cocos2d::Size(w, 1), cocos2d::Color3B::WHITE, 100, 30);
  row->addChild(line);
  list_->pushBackCustomItem(row);
  if (std::string(sliderName) == kEntrySlider) {
    entrySwitch_ = toggle;
    entrySlider_ = slider;
  } else {
    exitSwitch_ = toggle;
    exitSlider_ = slider;
  }
}

// False, with out untouched, until showDelays has filled the four members.
bool SecuritySettingLayer::currentDelays(Delays* out) const {
  if (!exitSwitch_ || !entrySwitch_ || !exitSlider_ || !entrySlider_) return false;
  out->exitOn = exitSwitch_->isOn();
  out->exitTime = exitSlider_->getPercent();
  out->entryOn = entrySwitch_->isOn();
  out->entryTime = entrySlider_->getPercent();
  return true;
}

void SecuritySettingLayer::save() {
  Delays delays;
  if (saving_ || !currentDelays(&delays)) return;
  pushToken = getPushTokenString();
  if (!GatewayLinkPort::get()->sendFrame(FRAME_CMD_USER_SET_OPTIONS, FRAME_CMD_REQ, saveBody(delays),
                                         GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    showMessage(getLangString(kTextCannotConnect));
    return;
  }
  // Set only after the frame was accepted for sending, so a failed send leaves Done usable at
  // once; while it is set, further taps on Done return at the top of save.
  saving_ = true;
  LoadingLayer::show(true, false, static_cast<int>(kSaveSeconds) * 2);
  scheduleOnce([this](float) { onSaveTimeout(); }, kSaveSeconds, kSaveTimeoutKey);
}

void SecuritySettingLayer::onSaveReply(const Json::Value& reply) {
  saving_ = false;
  unschedule(kSaveTimeoutKey);
  LoadingLayer::hide();
  if (jsonfields::isStatusOk(reply)) {
    // Opening the panel may remove this page, so nothing after this touches members.
    backToPanel();
    return;
  }
  std::string message = jsonfields::getText(reply, "message");
  showMessage(message.empty() ? getLangString(kTextSomethingWrong) : message);
}

// No reply came within kSaveSeconds. The controls stay as they are, so Done can send the same
// delays again.
void SecuritySettingLayer::onSaveTimeout() {
  saving_ = false;
  LoadingLayer::hide();
  showMessage(getLangString(kTextOops));
}
