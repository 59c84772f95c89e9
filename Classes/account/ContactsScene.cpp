/*
 * Shows the account settings as a list that is built only once the options reply arrives, because
 * the timezone comes from the server. Entering the screen registers for server frames and queues
 * that request; onEvent() then hands the options to buildRows() and the answer to a mode change to
 * onModeReply(). Language and timezone choices stay in the rows until saveSettings() reads them on
 * the way out, while region and camera mode are sent after their own confirmation. The row
 * pointers are null until their row exists, and the methods that read them check for that.
 */
#include "account/ContactsScene.h"

#include "PlatformHooks.h"
#include "account/AccountFormRows.h"
#include "account/AccountNavigation.h"
#include "account/AccountRequest.h"
#include "account/LoginCompletion.h"
#include "account/LoginScene.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "core/session/ModeRecords.h"
#include "core/session/ServerChangeMgr.h"
#include "core/session/SessionLogout.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/SearchItem.h"
#include "ui/lists/SearchListView.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;


namespace {
constexpr int kTextSettingsTitle = 588;
constexpr int kTextTimezone = 589;
constexpr int kTextLanguage = 596;
constexpr int kTextEnglish = 597;
constexpr int kTextJapanese = 598;
constexpr int kTextChinese = 599;
constexpr int kTextRegion = 600;
constexpr int kTextRegionConfirm = 601;
constexpr int kTextCameraMode = 25;
constexpr int kTextCameraConfirm = 213;
constexpr int kTextModeFailed = 616;
constexpr float kSettingRowHeight = 100;
constexpr float kLogoutHeight = 80;
constexpr int kListZOrder = 1000;
}  // namespace

ContactsScene* ContactsScene::create(const Size& size) {
  auto* screen = new (std::nothrow) ContactsScene();
  if (!screen || !screen->initWithSize(size)) {
    delete screen;
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

bool ContactsScene::initWithSize(const Size& size) {
  if (!BaseLayout::init()) return false;
  viewSize = size;
  setContentSize(size);
  // Only the top bar and an empty list exist after this; the rows follow with the reply, so back
  // already works while the request is still open.
  AccountFormRows::addTopBar(this, kTextSettingsTitle, [this] { onBack(this); }, nullptr);
  rowList = AccountFormRows::addRowList(this, size);
  return true;
}

void ContactsScene::onEnter() {
  BaseLayout::onEnter();
  // Registering comes before the request is queued, so its reply cannot arrive while nobody
  // listens.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  Json::Value body;
  body["timezone"] = true;
  AccountRequest::queue(FRAME_CMD_USER_GET_OPTIONS, body);
}

void ContactsScene::onExit() {
  BaseLayout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

// An open timezone list closes first; the screen is left by the next back.
void ContactsScene::onBack(Ref*) {
  // Saving is skipped while the list is open, so closing it with back leaves the timezone row as
  // it was and sends nothing.
  if (SearchListView* list = shownTimezoneList()) {
    list->removeFromParentAndCleanup(true);
    return;
  }
  saveSettings();
  GlobalMethod::getInstance()->showMain();
}

void ContactsScene::onEvent(EventCustonServerFrame* frame) {
  if (AccountRequest::isReply(frame, FRAME_CMD_USER_GET_OPTIONS)) {
    // The loading layer goes away on success and failure alike. After a failure no rows are built,
    // and on a first visit timezoneRow stays null, which makes saveSettings() do nothing.
    LoadingLayer::hide();
    Json::Value reply = AccountRequest::body(frame);
    if (AccountRequest::isSuccess(reply)) {
      buildRows(jsonfields::getText(reply, "timezone"));
    } else {
      AccountRequest::showServerMessage(reply);
    }
  } else if (AccountRequest::isReply(frame, FRAME_CMD_USER_SET_MODE)) {
    LoadingLayer::hide();
    onModeReply(AccountRequest::body(frame));
  }
}

void ContactsScene::buildRows(const std::string& timezone) {
  rowList->removeAllItems();
  // Emptying the list drops its rows, so the pointers are cleared with it. Some rows may not come
  // back: addRegionRow() can return early, and its pointer must then read null rather than point
  // to a removed row.
  timezoneRow = languageRow = regionRow = nullptr;
  // Kept as the baseline that saveSettings() compares with. Each options reply resets it and
  // rebuilds the rows, so choices not yet saved are lost when the screen is entered again.
  receivedTimezone = timezone;
  addTimezoneRow(timezone);
  addLanguageRow();
  addRegionRow();
  addCameraModeRow();
  addLogoutRow();
  rowList->refreshView();
}

void ContactsScene::addTimezoneRow(const std::string& timezone) {
  timezoneRow = UIEditCellButton::createStyle3(Size(viewSize.width, kSettingRowHeight), getLangString(kTextTimezone),
                                               timezone, nullptr, true);
  if (!timezoneRow) return;
  timezoneRow->setName("Timezone");
  timezoneRow->setValueTextColor(Color4B(textGrey.r, textGrey.g, textGrey.b, 255));
  timezoneRow->setClickCallback([this](Ref*) { showTimezoneList(); });
  rowList->pushBackCustomItem(timezoneRow);
}

void ContactsScene::addLanguageRow() {
  LanguageManager* languages = LanguageManager::getInstance();
  languageRow = UIEditCellButton::createStyle3(Size(viewSize.width, kSettingRowHeight), getLangString(kTextLanguage),
                                               languages->getLanguageName(), nullptr, true);
  if (!languageRow) return;
  languageRow->setName("Language");
  languageRow->setValueTextColor(Color4B(textGrey.r, textGrey.g, textGrey.b, 255));
  // The option keys are the language numbers as text, and saveSettings() turns them back with
  // atoi. Keys and order must stay in step with LanguageManager's numbering.
  std::vector<EditCellOption> options = {{"1", getLangString(kTextEnglish)},
                                         {"2", getLangString(kTextJapanese)},
                                         {"3", getLangString(kTextChinese)}};
  languageRow->setOptions(options);
  int current = languages->getLanguage();
  // Languages count from 1 and the vector from 0: language 2 picks options[1], Japanese. A number
  // outside 1 to 3 selects nothing instead of reading past the vector.
  if (current >= 1 && current <= 3) languageRow->setOption(options[current - 1]);
  rowList->pushBackCustomItem(languageRow);
}

std::string ContactsScene::regionText(const std::string& name) {
  // The names compared here are the server's English ones, so they must match exactly. A name not
  // listed is shown as it came.
  if (name == "China") return getLangString(602);
  if (name == "US") return getLangString(603);
  if (name == "Japan") return getLangString(605);
  if (name == "Australia") return getLangString(604);
  return name;
}

void ContactsScene::addRegionRow() {
  // People who are not admins, and accounts without listed regions, get no region row; regionRow
  // then stays null and checkRegion() and sendRegion() return at once.
  if (!AccountNavigation::isAdmin()) return;
  std::vector<SelectOption> regions = AccountData::getInstance()->getStorageRegions();
  if (regions.empty()) return;
  regionRow = UIEditCellButton::createStyle3(Size(viewSize.width, kSettingRowHeight), getLangString(kTextRegion), "",
                                             [this](Ref*) { checkRegion(); }, true);
  if (!regionRow) return;
  regionRow->setName("Region");
  regionRow->setValueTextColor(Color4B(textGrey.r, textGrey.g, textGrey.b, 255));
  std::vector<EditCellOption> options;
  // The key is the region's value, which is what sendRegion() sends and the session stores; the
  // translated text is for display only.
  for (const SelectOption& region : regions) options.push_back({region.value, regionText(region.text)});
  regionRow->setOptions(options);
  regionRow->selectOptionByKey(AccountData::getInstance()->getRegion());
  rowList->pushBackCustomItem(regionRow);
}

void ContactsScene::addCameraModeRow() {
  UIEditCellButton* row = UIEditCellButton::createStyle3(Size(viewSize.width, kSettingRowHeight),
                                                         getLangString(kTextCameraMode), "", nullptr, true);
  if (!row) return;
  row->setName("CameraMode");
  row->setValueTextColor(Color4B(textGrey.r, textGrey.g, textGrey.b, 255));
  // A tap only opens the question. The request leaves from switchToCameraMode() once the person
  // confirms.
  row->setClickCallback([this](Ref*) { confirmCameraMode(); });
  rowList->pushBackCustomItem(row);
}

void ContactsScene::addLogoutRow() {
  UITemplateLayout* row = UITemplateLayout::create();
  if (!row || !row->initTextRow(Size(viewSize.width, kLogoutHeight), getLangString(kTextLogout),
                                static_cast<int>(uiFontSize)))
    return;
  row->setName("Logout");
  row->setTouchEnabled(true);
  row->addClickEventListener([this](Ref*) { logout(); });
  rowList->pushBackCustomItem(row);
}

SearchListView* ContactsScene::shownTimezoneList() {
  // Looking the list up by tag avoids a stored pointer that would dangle once the list removes
  // itself. The cast gives null both when no child has the tag and when the child is of another
  // type.
  return dynamic_cast<SearchListView*>(getChildByTag(kTimezoneListTag));
}

void ContactsScene::showTimezoneList() {
  // The second check keeps repeated taps from stacking several lists on top of each other.
  if (!timezoneRow || shownTimezoneList()) return;
  SearchListView* list = SearchListView::create(Size(screenWidth - 2 * marginX + 2, 0.9f * screenHeight), true);
  if (!list) return;
  list->setAnchorPoint(Vec2(0.5f, 0.5f));
  list->setPosition(Vec2(getContentSize().width / 2, getContentSize().height / 2));
  for (const std::string& name : getNativeStringList()) list->addItem(name);
  list->rebuildItems(0);
  list->showPage();
  list->setSelectedText(timezoneRow->getValueText());
  list->setSelectCallback([this](Ref* sender) {
    auto* picked = dynamic_cast<SearchListView*>(sender);
    if (!picked) return;
    // The pick only changes the row's text; nothing is sent before saveSettings(). Closing without
    // a selected item keeps the old text.
    if (picked->getSelectedItem() && timezoneRow) timezoneRow->setValueText(picked->getSelectedItem()->getText());
    // Removal comes last because it can destroy the list that holds this callback; neither the
    // list nor the captures may be used after it.
    picked->removeFromParentAndCleanup(true);
  });
  list->setName("TimezoneList");
  addChild(list, kListZOrder, kTimezoneListTag);
}

// The language applies to what is built from now on (the home screen
// next). The timezone goes back only when the person changed it to a name:
// a reply without one must not wipe the account's timezone.
void ContactsScene::saveSettings() {
  // Without a timezone row there is nothing to compare, so the language is not applied either.
  if (!timezoneRow) return;
  // A key of "-1" is passed over, so it never reaches setLanguage() as a number.
  if (languageRow && languageRow->getValueKey().key != "-1") {
    int language = std::atoi(languageRow->getValueKey().key.c_str());
    if (language != LanguageManager::getInstance()->getLanguage()) LanguageManager::getInstance()->setLanguage(language);
  }
  std::string timezone = timezoneRow->getValueText();
  // With "Asia/Tokyo" received and still shown, nothing is sent; after picking "Europe/Paris" that
  // name goes out. An empty row sends nothing, whatever was received.
  if (timezone.empty() || timezone == receivedTimezone) return;
  Json::Value body;
  body["timezone"] = timezone;
  // onEvent() has no branch for this command, so the screen can be left right after sending.
  AccountRequest::sendNow(FRAME_CMD_USER_SET_OPTIONS, body, GatewayFrame::kModeAes);
}

void ContactsScene::checkRegion() {
  if (!regionRow) return;
  // Picking the region the account already has asks nothing.
  if (regionRow->getValueKey().key == AccountData::getInstance()->getRegion()) return;
  holdBox(PopListView::showConfirm(
      getLangString(kTextRegionConfirm), "", nullptr, [this](Ref*, PopListView::ButtonType) { sendRegion(); },
      nullptr));
}

// No reply comes; the account's region is taken as changed so that picking
// the old one again asks again.
void ContactsScene::sendRegion() {
  if (!regionRow) return;
  // The key is read from the row when the person confirms, not when the box opened, so the row's
  // selection at that moment is what gets sent.
  std::string region = regionRow->getValueKey().key;
  Json::Value body;
  body["region"] = region;
  AccountRequest::sendNow(FRAME_CMD_USER_SET_REGION, body, GatewayFrame::kModeAes);
  AccountData::getInstance()->setRegion(region);
}

void ContactsScene::confirmCameraMode() {
  holdBox(PopListView::showConfirmWithTexts(
      getLangString(kTextCameraConfirm), "", nullptr, [this](Ref*, PopListView::ButtonType) { switchToCameraMode(); },
      getLangString(kTextOk), nullptr, getLangString(kTextCancel)));
}

void ContactsScene::switchToCameraMode() {
  Json::Value body;
  body["mode"] = 2;
  // Nothing is stored yet. The mode changes only in onModeReply(), and to the value the server
  // answers with rather than the one asked for here.
  AccountRequest::queue(FRAME_CMD_USER_SET_MODE, body);
}

void ContactsScene::onModeReply(const Json::Value& reply) {
  if (!AccountRequest::isSuccess(reply)) {
    AccountRequest::showText(kTextModeFailed);
    return;
  }
  int mode = jsonfields::getInt(reply, "mode");
  // The range is checked before anything is stored: an answer of 0 or 4 shows the failure text and
  // leaves the session and the saved mode as they were.
  if (mode < 1 || mode > 3) {
    cocos2d::log("error:mode error");
    AccountRequest::showText(kTextModeFailed);
    return;
  }
  AccountData* data = AccountData::getInstance();
  // The session, the saved default and the mode records all take the new mode before landByMode()
  // opens the next screen, so that screen does not start with the old one.
  data->setMode(mode);
  UserDefault::getInstance()->setIntegerForKey("Mode", mode);
  UserDefault::getInstance()->flush();
  ModeRecords::keep(jsonfields::member(reply, "modeInfo"), mode);
  // The camera and hub screens live outside the viewer container.
  if (mode != kModeViewer) GlobalMethod::getInstance()->setCurrentLayout(nullptr);
  landByMode(reply, false);
}

// The logout request is written before the session and the link go back
// to the default server, so the server ends the session too.
void ContactsScene::logout() {
  // These app-wide values outlive the screen, so they are set before the login scene is created.
  // Replacing the scene comes last, after the session has been reset.
  askLatestMessage = true;
  logoutAndReset();
  loginMode = 1;
  Director::getInstance()->replaceScene(LoginScene::createScene());
}
