/*
 * Fetches the account's triggers, shows a row for each and leads to the editor or to a confirmed
 * delete. Entering the screen sends the request, onEvent() turns the reply into entries_, and
 * buildList() draws the rows from them. A successful delete does not touch entries_ but opens a
 * new list screen, which asks the server again. The editor returns through open() as well, so a
 * saved change shows up the same way.
 */
#include "security/TriggerListLayout.h"

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "security/AutomationJson.h"
#include "security/AutomationStore.h"
#include "security/TriggerCondition.h"
#include "security/TriggerEditLayout.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextTriggerListTitle = 541;  // "TRIGGER LIST"

}  // namespace

TriggerListLayout* TriggerListLayout::create(const cocos2d::Size& size) {
  auto* layout = new (std::nothrow) TriggerListLayout();
  if (layout && layout->initWithSize(size)) {
    layout->autorelease();
    return layout;
  }
  delete layout;
  return nullptr;
}

bool TriggerListLayout::open() {
  // Checked before create(), so no screen is built when nothing can take it.
  if (!GlobalMethod::getInstance()->getCurrentLayout()) return false;
  TriggerListLayout* screen = create(cocos2d::Size(screenWidth, screenHeight));
  if (!screen) return false;
  GlobalMethod::getInstance()->setMainContent(screen, kListViewName, kListViewName, true);
  return true;
}

bool TriggerListLayout::initWithSize(const cocos2d::Size& size) {
  return initList(size, kViewName, kTextTriggerListTitle);
}

// The device lookup is passed in as a function, so the parsing itself does not depend on the
// store. Anything but an array gives an empty result.
std::vector<TriggerListEntry> TriggerListLayout::parseTriggerList(const Json::Value& list, bool (*hasDevice)(int)) {
  std::vector<TriggerListEntry> out;
  if (!list.isArray()) return out;
  for (const Json::Value& trigger : list) {
    TriggerListEntry e;
    e.id = automationjson::toId(automationjson::at(trigger, "id"));
    if (e.id < 0) continue;
    e.name = automationjson::toText(automationjson::at(trigger, "name"));
    int device = TriggerCondition::deviceId(TriggerCondition::parse(jsonfields::getText(trigger, "parameters")));
    // A condition without a usable device id counts as orphaned straight away; the lookup runs
    // only for ids above 0.
    e.orphaned = device <= 0 || !hasDevice(device);
    out.push_back(std::move(e));
  }
  return out;
}

void TriggerListLayout::onEnter() {
  AutomationListLayout::onEnter();
  send(FRAME_CMD_TRIGGER_GET, "{}", true);
}

void TriggerListLayout::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  int awaited = arrivedReply(frame);
  if (awaited == 0) return;
  Json::Value reply = stringToJson(frame->getBody());
  if (!jsonfields::isStatusOk(reply)) {
    showFailure(reply);
    return;
  }
  if (awaited == FRAME_CMD_TRIGGER_GET) {
    entries_ = parseTriggerList(jsonfields::member(reply, "triggerList"), &AutomationStore::hasDevice);
    buildList();
  } else if (awaited == FRAME_CMD_TRIGGER_DELETE) {
    // The new list takes this screen's place as main content, so nothing here uses the members
    // afterwards.
    open();
  }
}

void TriggerListLayout::buildList() {
  list_->removeAllItems();
  PageFrame::addBackButton(topBar, [] { GlobalMethod::getInstance()->showMain(); });
  auto* add = cocos2d::ui::Button::create("zwave_device_bt_add.png");
  add->setName("add");
  add->addClickEventListener([this](cocos2d::Ref*) { openNewTrigger(); });
  topBar->setRightButton(add);
  float width = getContentSize().width;
  for (const TriggerListEntry& e : entries_) {
    std::string mark = e.orphaned ? ExtraTexts::get(ExtraTexts::kDeviceGone) : "";
    auto* row = createRow(
        width, e.name, e.id, [this](int id) { openTriggerEditor(id); }, [this](int id) { deleteTrigger(id); }, mark);
    // 128 of 255 makes the row about half transparent. It keeps both its buttons, so an orphaned
    // trigger can still be opened or deleted.
    if (e.orphaned) row->setOpacity(128);
    list_->pushBackCustomItem(row);
  }
  list_->refreshView();
}

void TriggerListLayout::deleteTrigger(int id) {
  // The callback holds the id and not a reference to the entry, since entries_ may be replaced
  // while the question is open.
  holdBox(PopListView::showConfirm(
      ExtraTexts::get(ExtraTexts::kConfirmDelete), "", nullptr,
      [this, id](cocos2d::Ref*, PopListView::ButtonType) { sendDeleteTrigger(id); }, nullptr));
}

void TriggerListLayout::sendDeleteTrigger(int id) {
  Json::Value body(Json::objectValue);
  body["triggerId"] = static_cast<Json::UInt>(id);
  send(FRAME_CMD_TRIGGER_DELETE, jsonToString(body), true);
}

void TriggerListLayout::openNewTrigger() {
  // Id 0 puts the editor into its mode for a new trigger.
  TriggerEditLayout* editor = TriggerEditLayout::create(size_, 0);
  if (editor) GlobalMethod::getInstance()->setMainContent(editor, "TriggerAdd", "TriggerAdd", true);
}

void TriggerListLayout::openTriggerEditor(int id) {
  TriggerEditLayout* editor = TriggerEditLayout::create(size_, id);
  if (editor) GlobalMethod::getInstance()->setMainContent(editor, "TriggerEdit", "TriggerEdit", true);
}
