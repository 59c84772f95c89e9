/*
 * Shows the home grid of cameras, devices, hubs and links under a bar with the menu button and the
 * security state. Each entry to the screen rebuilds the bar and an empty list, starts listening
 * for server frames and fills the tiles after a short delay. List replies are stored in
 * AccountData first and the grid is then rebuilt from there, so AccountData is the one source of
 * what is shown. Camera and hub tiles carry just a record id, which is looked up again on a tap,
 * because the lists may have changed since the grid was built.
 */
#include "home/Main.h"

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "home/DeviceCommand.h"
#include "home/FirmwareOffer.h"
#include "home/HomeScreens.h"
#include "home/MainIconImage.h"
#include "home/MenuLayer.h"
#include "home/SystemMessage.h"
#include "home/TileGrid.h"
#include "home/UpdateFirmware.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/ExternalLink.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextChat = 47;
constexpr int kTextTutorial = 50;
constexpr int kTextDisarmed = 152;
constexpr int kTextArmedAway = 153;
constexpr int kTextArmedStay = 154;
constexpr int kTextExitDelay = 155;
constexpr int kTextEntryDelay = 156;
constexpr int kTextCurrentFirmware = 366;
constexpr int kTextLatestFirmware = 367;
constexpr int kTextUpdateNow = 369;
constexpr int kTextExit = 641;

// The button's name follows the menu's state, but toggleMenu and onBackKey decide by menuShown,
// not by this name.
constexpr const char* kMenuButton = "hide";
constexpr const char* kMenuButtonOpen = "hideTwo";
constexpr const char* kDelayedKey = "Main::onEnterDelayed";

// What a security state shows: a title text id (0: the title stays, -1: the
// literal), and the icon ("" : the icon stays).
struct ArmLook {
  const char* state;
  int titleId;
  const char* literal;
  const char* icon;
};

// Matched on the whole state string. A state without a row leaves both title and icon as they
// were. A row with titleId -1 must have a literal, because updateArmState builds a std::string
// from it.
constexpr ArmLook kArmLooks[] = {
    {"disarmed", kTextDisarmed, nullptr, "main-arm-disarm-icon.png"},
    {"armed_away", kTextArmedAway, nullptr, "main-arm-away-icon.png"},
    {"armed_away_protest", kTextArmedAway, nullptr, "main-arm-away-icon.png"},
    {"armed_stay", kTextArmedStay, nullptr, "main-arm-stay-icon.png"},
    {"armed_stay_protest", kTextArmedStay, nullptr, "main-arm-stay-icon.png"},
    {"armed_night", -1, "Armed Night", "main-arm-away-icon.png"},
    {"exit_delay_away", kTextExitDelay, nullptr, "main-exit-delay.png"},
    {"exit_delay_stay", kTextExitDelay, nullptr, "main-entry-delay.png"},
    {"entry_delay", kTextEntryDelay, nullptr, "main-entry-alarm.png"},
    {"arming_protest", 0, nullptr, "main-arm-disarm-icon.png"},
    {"alarm", -1, "ALARM", "main-alarm-white.png"},
    {"offline", -1, "OFFLINE", "main-arm-disarm-icon.png"},
};

BaseSceneControl* viewer() { return GlobalMethod::getInstance()->getCurrentLayout(); }

bool isMenuShown() {
  // There may be no current container; that counts as a closed menu.
  BaseSceneControl* container = viewer();
  return container && container->menuShown;
}

}  // namespace

Main* Main::create(const cocos2d::Size& size) {
  Main* main = new (std::nothrow) Main();
  if (main && main->initWithSize(size)) {
    main->autorelease();
    return main;
  }
  delete main;
  return nullptr;
}

// onExit removes the listener too. This also runs for an object that create() deletes before it
// was ever added, so removing an unknown listener has to be harmless.
Main::~Main() { abm::EventCustonListenerManager::getInstance()->removeListener(this); }

bool Main::initWithSize(const cocos2d::Size& size) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  listView = nullptr;
  // Kept because onEnter builds the whole frame again from this size.
  viewSize = size;
  setName("Main");
  buildUI(size);
  return true;
}

std::string Main::thumbnailPath(const CameraInfo& camera) {
  return AccountData::cameraSnapshotPath(camera.id, camera.addr_id);
}

// Runs from initWithSize and again on every onEnter, so it has to start from nothing each time.
void Main::buildUI(const cocos2d::Size& size) {
  float w = size.width, h = size.height;
  // Old thumbnails go: a camera's picture may have been replaced since.
  cocos2d::Director::getInstance()->getTextureCache()->removeUnusedTextures();
  removeAllChildren();
  // The children these pointers named have just been removed. They are cleared so that setTitle,
  // updateArmState and buildTiles, which test them for null, never meet a stale one.
  topBar = nullptr;
  armIcon = nullptr;
  listView = nullptr;

  auto* background = cocos2d::ui::ImageView::create(backgroundImage);
  background->setPosition(cocos2d::Vec2(w / 2, h / 2));
  addChild(background, -1);
  setContentSize(size);
  setTouchEnabled(true);

  topBar = TopBar::createWithTitle(getLangString(kTextDisarmed));
  // The same value is the list's height below, so the two meet without a gap: with h 1000, a bar
  // of 80 and a status bar of 20, the bar is placed at 900 and the list is 900 high.
  topBar->setPosition(cocos2d::Vec2(0, h - topBarHeight - statusBarHeight));
  addChild(topBar, 100);

  auto* menu = cocos2d::ui::Button::create("toolBar_menu.png");
  menu->setName(kMenuButton);
  menu->addClickEventListener([this](cocos2d::Ref* sender) { toggleMenu(sender); });
  topBar->setLeftButton(menu);

  armIcon = cocos2d::ui::ImageView::create("main-arm-disarm-icon.png");
  armIcon->setName("Arrow");
  armIcon->setTouchEnabled(true);
  armIcon->addClickEventListener([this](cocos2d::Ref* sender) { openSecurityPanel(sender); });
  topBar->setRightButton(armIcon);

  listView = cocos2d::ui::ListView::create();
  listView->setName("List");
  listView->setDirection(cocos2d::ui::ScrollView::Direction::VERTICAL);
  listView->setContentSize(cocos2d::Size(w, h - topBarHeight - statusBarHeight));
  listView->setPosition(cocos2d::Vec2::ZERO);
  addChild(listView);
}

// A tile's index picks its cell, so the order of the vector is the order on screen. The grid's
// size comes from the number of tiles, so the vector must hold no null entries and be complete
// before this call.
cocos2d::ui::Layout* Main::layoutTiles(float width, const std::vector<cocos2d::ui::Widget*>& tiles) {
  TileGrid grid = TileGrid::forTiles(width, static_cast<int>(tiles.size()));
  auto* layout = cocos2d::ui::Layout::create();
  layout->setContentSize(grid.size);
  layout->setTouchEnabled(true);
  for (size_t i = 0; i < tiles.size(); ++i) {
    tiles[i]->setPosition(grid.centreOf(static_cast<int>(i)));
    layout->addChild(tiles[i]);
  }
  return layout;
}

// Rebuilds the entire grid from AccountData in a fixed order: cameras, device tiles, activated
// hubs, chat, tutorial. Without a list it returns before touching anything, the just-logged-in
// flag included.
void Main::buildTiles() {
  if (!listView) return;
  listView->removeAllItems();
  updateArmState();
  AccountData* data = AccountData::getInstance();
  data->setJustLoggedIn(false);

  std::vector<cocos2d::ui::Widget*> tiles;
  for (const CameraInfo& camera : data->getCameraList()) {
    MainIconImage* tile = MainIconImage::create(camera.name, "camera-list-icon.png", thumbnailPath(camera));
    if (!tile) continue;
    // The id is all a tap needs: onCameraTile fetches the record by it, so no tile depends on a
    // CameraInfo that a later list reply replaces.
    tile->setTag(camera.id);
    tile->setName("camera");
    tile->addClickEventListener([this](cocos2d::Ref* sender) { onCameraTile(sender); });
    tiles.push_back(tile);
  }
  for (cocos2d::ui::Widget* device : HomeScreens::deviceTiles()) {
    // Null entries are dropped here because layoutTiles uses each tile unchecked.
    if (device) tiles.push_back(device);
  }
  for (const HubInfo& hub : data->getHubList()) {
    // A hub that is not activated gets no tile, though it stays in the account's list.
    if (hub.is_activated == 0) continue;
    MainIconImage* tile = MainIconImage::create(hub.name, "main-list-hub-icon.png", "");
    if (!tile) continue;
    tile->setTag(hub.id);
    tile->setName("hub");
    tile->addClickEventListener([this](cocos2d::Ref* sender) { onHubTile(sender); });
    tiles.push_back(tile);
  }
  if (MainIconImage* chat = MainIconImage::create(getLangString(kTextChat), "main_icon_group.png", "")) {
    chat->setName("Chat");
    chat->addClickEventListener([this](cocos2d::Ref* sender) { openChatPage(sender); });
    tiles.push_back(chat);
  }
  if (MainIconImage* tutorial = MainIconImage::create(getLangString(kTextTutorial), "main_icon_tutorial.png", "")) {
    tutorial->setName("Tutorial");
    tutorial->addClickEventListener([this](cocos2d::Ref* sender) { openTutorial(sender); });
    tiles.push_back(tutorial);
  }

  float width = getContentSize().width;
  cocos2d::ui::Layout* grid = layoutTiles(width, tiles);
  grid->setAnchorPoint(cocos2d::Vec2(0.5f, 1));
  // The anchor is the middle of the top edge, so a y equal to the grid's height puts its bottom at
  // 0: a grid 600 high covers 0 to 600 and fills the wrapper exactly.
  grid->setPosition(cocos2d::Vec2(screenWidth * 0.5f, grid->getContentSize().height));
  grid->setName("CameraList");
  // The list view positions its own items. The wrapper is the item it moves, which leaves the
  // grid's anchor and position inside it alone.
  auto* wrapper = cocos2d::ui::Layout::create();
  wrapper->setTouchEnabled(true);
  wrapper->setContentSize(cocos2d::Size(width, grid->getContentSize().height));
  wrapper->addChild(grid);
  listView->pushBackCustomItem(wrapper);
  listView->refreshView();
}

void Main::updateArmState() {
  std::string state = HomeScreens::securityState();
  for (const ArmLook& look : kArmLooks) {
    if (state != look.state) continue;
    // A titleId of 0 takes neither branch: "arming_protest" changes the icon while the title of
    // the state before it stays.
    if (look.titleId > 0) setTitle(getLangString(look.titleId));
    if (look.titleId < 0) setTitle(look.literal);
    if (armIcon) armIcon->loadTexture(look.icon);
    return;
  }
}

void Main::setTitle(const std::string& title) {
  if (topBar) topBar->setTitle(title);
}

void Main::onEnter() {
  BaseLayout::onEnter();
  // Built before the listener is added, so that a list reply finds a listView to fill.
  buildUI(viewSize);
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // The list stays empty until this fires, unless a list reply arrives sooner and builds the tiles
  // itself.
  scheduleOnce([this](float dt) { onEnterDelayed(dt); }, kEnterDelay, kDelayedKey);
  // Asked on each entry until a reply clears the flag in onLatestMessage; leaving and coming back
  // before that sends the request again.
  if (askLatestMessage) {
    Json::Value body(Json::objectValue);
    body["type"] = "latest";
    ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_SYSTEM_MESSAGE, FRAME_CMD_REQ, jsonToString(body),
                                               GatewayFrame::kModeRsa, GatewayFrame::kServerAddrId);
  }
}

void Main::onExit() {
  // Replies that arrive while the screen is away are not handled here. The next entry builds its
  // tiles from what AccountData holds by then.
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void Main::onEnterDelayed(float) {
  buildTiles();
  // An alarm that came with the login reply, before any home screen existed.
  if (HomeScreens::hooks().showPendingSiren) HomeScreens::hooks().showPendingSiren();
}

void Main::refresh() {
  AccountData* data = AccountData::getInstance();
  // With the device list unchanged only the title and icon are refreshed, which spares rebuilding
  // the tiles. The other path needs no separate call, since buildTiles updates the security state
  // itself.
  if (!data->isDeviceListChanged()) {
    updateArmState();
    return;
  }
  buildTiles();
  // Cleared only after the rebuild; until then the flag still stands for a grid that is out of
  // date.
  data->setDeviceListChanged(false);
}

void Main::onEvent(EventCustonServerFrame* frame) {
  // Lists and messages come from the server alone; a peer's frame with the
  // same command is not about this account.
  if (!frame || frame->getType() != FRAME_CMD_RES || frame->getSender() != GatewayFrame::kServerAddrId) return;
  switch (frame->getCmd()) {
    case FRAME_CMD_SYSTEM_MESSAGE: onLatestMessage(frame); break;
    case FRAME_CMD_CAMERA_LIST: onListReply(frame, true); break;
    case FRAME_CMD_HUB_LIST: onListReply(frame, false); break;
    default: break;
  }
}

void Main::onLatestMessage(EventCustonServerFrame* frame) {
  // Cleared before the reply is judged, so a failed or empty answer also ends the asking.
  askLatestMessage = false;
  Json::Value reply = stringToJson(frame->getBody());
  std::vector<SystemMessage> list = SystemMessage::listFrom(reply);
  cocos2d::log("latest system message: status %d, %zu entries", jsonfields::getInt(reply, "status"), list.size());
  // The test for an empty list is what makes list.front() below valid. A reply of another type is
  // logged but opens no popup.
  if (!jsonfields::isStatusOk(reply) || jsonfields::getText(reply, "type") != "latest" || list.empty()) return;
  showSystemMessagePopup(list.front());
}

// Every list reply shows at once: waiting for the second of the two lists
// left the grid stale (and an opener's overlay up) when one never came.
void Main::onListReply(EventCustonServerFrame* frame, bool cameras) {
  std::string body = frame->getBody();
  Json::Value reply = stringToJson(body);
  // Parsed here just for the status and the error text; AccountData gets the raw body and does its
  // own parsing. A refused reply leaves the stored list as it was, so the rebuild below shows the
  // previous entries.
  if (jsonfields::isStatusOk(reply)) {
    if (cameras) AccountData::getInstance()->parseCameraListReply(body);
    if (!cameras) AccountData::getInstance()->parseHubListReply(body);
  } else {
    PopListView::showMessage(jsonfields::getText(reply, "message"), "", nullptr);
  }
  // Done for success and failure alike, otherwise a refused request would leave the overlay
  // covering the screen.
  LoadingLayer::hide();
  buildTiles();
}

// Opens or closes the side menu. The menu key passes the bar's button as the sender, so a key
// press and a tap take the same path and keep the button's name in step.
void Main::toggleMenu(cocos2d::Ref* sender) {
  auto* button = dynamic_cast<cocos2d::Node*>(sender);
  if (isMenuShown()) {
    GlobalMethod::getInstance()->hideMenuPart();
    if (button) button->setName(kMenuButton);
    GlobalMethod::getInstance()->resetContentPart();
    return;
  }
  MenuLayer* menu = MenuLayer::create(cocos2d::Size(screenWidth * 0.5f, screenHeight));
  // Tested before anything moves: if the menu cannot be built, the content stays in place and the
  // button keeps its name.
  if (!menu) return;
  GlobalMethod::getInstance()->showMenuPart(menu, "MenuLayer", "");
  if (button) button->setName(kMenuButtonOpen);
  GlobalMethod::getInstance()->slideContentRight();
}

void Main::onMenuKey() {
  if (topBar && topBar->leftButton) toggleMenu(topBar->leftButton);
}

// One press undoes one thing, the topmost first: an open pop-up, then the side menu, and only with
// neither of them the question whether to leave the app.
void Main::onBackKey() {
  if (closeTopPopUp()) return;
  if (isMenuShown()) {
    // The menu closes here without toggleMenu, so the button's name has to be set back by hand.
    if (topBar && topBar->leftButton) topBar->leftButton->setName(kMenuButton);
    GlobalMethod::getInstance()->hideMenuPart();
    GlobalMethod::getInstance()->resetContentPart();
    return;
  }
  PopListView::showConfirm(getLangString(kTextExit), "", nullptr,
                           [](cocos2d::Ref*, PopListView::ButtonType) { cocos2d::Director::getInstance()->end(); },
                           nullptr);
}

void Main::openSecurityPanel(cocos2d::Ref*) { HomeScreens::open(HomeScreens::kSecurity, "SecurityLayer", "Security"); }

void Main::openTutorial(cocos2d::Ref*) { HomeScreens::open(HomeScreens::kTutorial, "TutorialScene", "Tutorial"); }

void Main::openChatPage(cocos2d::Ref*) { ExternalLink::open(kChatPage, ExternalLink::Kind::kBuiltIn); }

void Main::onHubTile(cocos2d::Ref* sender) {
  auto* tile = dynamic_cast<cocos2d::Node*>(sender);
  if (!tile) return;
  // Read afresh by the id in the tag, so the editor opens on the hub's current data and not on
  // what it was when the grid was built.
  HubInfo hub = AccountData::getInstance()->getHubInfoById(tile->getTag());
  if (hub.id <= 0) {
    buildTiles();  // the hub is gone since the grid was built
    return;
  }
  HomeScreens::openHubEditor(hub);
}

void Main::onCameraTile(cocos2d::Ref* sender) {
  auto* tile = dynamic_cast<cocos2d::Node*>(sender);
  // Id 0 is the mark of an empty record in the check below, so a tile without a tag is dropped
  // before any lookup.
  if (!tile || tile->getTag() == 0) return;
  CameraInfo camera = AccountData::getInstance()->getCameraInfoById(tile->getTag());
  if (camera.id == 0) {
    // Removed since the grid was built: no screen opens on an empty record.
    buildTiles();
    return;
  }
  openVideoOrOffer(camera);
}

// Goes straight to the video unless the version data has arrived as an object and the camera's
// firmware is a major update behind for its model. The dialog's callbacks run after this call has
// returned, so they capture the camera by value and not the reference.
void Main::openVideoOrOffer(const CameraInfo& camera) {
  std::string firmware = FirmwareOffer::firmwareOf(camera.parameters);
  std::string model = FirmwareOffer::modelOf(FirmwareOffer::serialOf(camera.parameters));
  if (!versionInfo.isObject() || !FirmwareOffer::isMajorUpdate(firmware, model)) {
    HomeScreens::openVideo(camera);
    return;
  }
  // The model is the key into versionInfo. Firmware "1.2" with an entry of "2.0" for the model
  // gives two lines, the current text followed by 1.2 and the latest text followed by 2.0.
  std::string message = getLangString(kTextCurrentFirmware) + firmware + "\n" + getLangString(kTextLatestFirmware) +
                        jsonfields::getText(versionInfo, model.c_str()) + " ";
  // The update takes the camera away for minutes: it starts only on the
  // user's word, and declining goes on to the video as a tap otherwise would.
  PopListView::showConfirmWithTexts(
      message, "", nullptr, [camera](cocos2d::Ref*, PopListView::ButtonType) { requestFirmwareUpdate(camera); },
      getLangString(kTextUpdateNow), [camera](cocos2d::Ref*, PopListView::ButtonType) { HomeScreens::openVideo(camera); },
      getLangString(kTextCancel));
}

// Static, because the dialog's callback holds only the camera and must not depend on this screen
// still existing.
void Main::requestFirmwareUpdate(const CameraInfo& camera) {
  // The waiting screen opens only once the command was accepted for sending; otherwise the user
  // stays on the home screen.
  if (!DeviceCommand::send(camera, DeviceCommand::body(DeviceCommand::kFirmware))) return;
  UpdateFirmware* wait = UpdateFirmware::create(HomeScreens::screenSize(), camera);
  if (wait) GlobalMethod::getInstance()->setMainContent(wait, "VideoPlayView", "Video", true);
}
