/*
 * Asks the server for the controller list whenever the view enters the stage and turns the reply
 * into clickable rows. A flag set by a successful send admits one reply, and the overlay shown
 * with it comes down when that reply is taken. A click passes the row's address and home id to an
 * opener registered from outside and shared by all instances, so setMenuOpener has to run before a
 * row can lead anywhere.
 */
#include "zwave/screens/ZWaveControllerList.h"

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveText.h"

namespace {

constexpr int kTextNoHub = 499;   // "There is no hub that supports zwave."

// A function-local static is built on first use, so an opener can be registered even during
// another file's static initialisation.
ZWaveControllerList::MenuOpener& menuOpener() {
  static ZWaveControllerList::MenuOpener opener;
  return opener;
}

}  // namespace

void ZWaveControllerList::setMenuOpener(MenuOpener opener) { menuOpener() = std::move(opener); }

ZWaveControllerList* ZWaveControllerList::create(const cocos2d::Size& size) {
  auto* view = new (std::nothrow) ZWaveControllerList();
  if (view && view->initWithSize(size)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

ZWaveControllerList::~ZWaveControllerList() {
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool ZWaveControllerList::initWithSize(const cocos2d::Size& size) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  setName(kViewName);
  setContentSize(size);
  setTouchEnabled(true);
  topBar = PageFrame::addTitleBar(this, size, getLangString(zwavetext::kHubTitle));
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  listView = PageFrame::addList(this, size);
  return true;
}

void ZWaveControllerList::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // A failed send leaves the flag false, so no list reply is taken and no overlay waits for an
  // answer that cannot come.
  awaiting = GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_CONTROLLER_LIST, FRAME_CMD_REQ, "{}",
                                               GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
  if (awaiting) {
    LoadingLayer::show(false, true, kOverlaySeconds);
  } else {
    PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
  }
}

void ZWaveControllerList::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void ZWaveControllerList::onBack(cocos2d::Ref*) { GlobalMethod::getInstance()->showMain(); }

void ZWaveControllerList::onEvent(EventCustonServerFrame* frame) { onServerEvent(frame); }

// Only the answer to this screen's own question, from the server.
void ZWaveControllerList::onServerEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getCmd() != FRAME_CMD_ZWAVE_CONTROLLER_LIST || frame->getType() != FRAME_CMD_RES) return;
  if (frame->getSender() != GatewayFrame::kServerAddrId || !awaiting) return;
  // Cleared before the body is looked at, so a repeated reply is ignored whether this one
  // succeeded or not.
  awaiting = false;
  LoadingLayer::hide();
  Json::Value body = stringToJson(frame->getBody());
  // On a failed status the list is not touched, so rows from an earlier reply stay.
  if (!jsonfields::isStatusOk(body)) {
    PopListView::showMessage(getLangString(zwavetext::kOffline), "", nullptr);
    return;
  }
  showControllers(jsonfields::member(body, "controllerList"));
}

void ZWaveControllerList::showControllers(const Json::Value& controllers) {
  listView->removeAllItems();
  float w = getContentSize().width;
  // A reply without a controllerList array is treated like an empty one: a single hint row with no
  // click callback.
  if (!controllers.isArray() || controllers.empty()) {
    auto* row = UITemplateLayout::create();
    row->initSmallTextRow(cocos2d::Size(w - 60, kRowHeight), getLangString(kTextNoHub), 0);
    row->setTextFontSize(32);
    row->setName("noHub");
    listView->pushBackCustomItem(row);
    listView->refreshView();
    return;
  }
  for (const Json::Value& c : controllers) {
    // An entry that is not an object has no ids to open, so it gets no row.
    if (!c.isObject()) continue;
    int addrId = zwjson::i32(c, "addr_id");
    uint32_t homeId = zwjson::u32(c, "home_id");
    UIEditCellButton* row = UIEditCellButton::createStyle3(cocos2d::Size(w, kRowHeight), zwjson::text(c, "hub_name"),
                                                           "", nullptr, false);
    if (!row) continue;
    row->setName("controller");
    row->setTag(addrId);
    if (row->valueText) row->valueText->setColor(textGrey);
    // The ids are captured by value, because the JSON entry belongs to the reply and is gone by
    // the time of a click.
    row->setClickCallback([this, addrId, homeId](cocos2d::Ref*) { openController(addrId, homeId); });
    listView->pushBackCustomItem(row);
  }
  listView->refreshView();
}

// False when no opener is set or the opener itself returns false. The first test matters because
// calling an empty std::function throws.
bool ZWaveControllerList::openController(int addrId, uint32_t homeId) {
  return menuOpener() && menuOpener()(addrId, homeId);
}
