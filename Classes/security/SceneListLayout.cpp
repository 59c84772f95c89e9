/*
 * Asks the server for the scenes and the triggers on entry, turns the scene reply into entries and
 * draws them as run rows or manage rows. Rows carry only a scene id, so running a scene looks its
 * entry up again in the shared list. Switching modes redraws from the entries already held,
 * without a new request. Running and deleting go through a question where one is needed, then a
 * request, then the reply handler. A successful delete opens a fresh screen, which fetches both
 * lists again.
 */
#include "security/SceneListLayout.h"

#include <algorithm>

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "security/AutomationJson.h"
#include "security/AutomationStore.h"
#include "security/SceneEditLayout.h"
#include "security/SceneParameters.h"
#include "security/SecurityData.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

constexpr int kTextConfirmDisarmScene = 166;  // "Are your sure to disarm your system?"
constexpr int kTextSceneListTitle = 526;          // "SCENE LIST"
constexpr int kTextAction = 527;         // "Action"
constexpr int kTextExecuted = 528;       // "Scene has been executed"
constexpr int kTextUsedByTrigger = 642;

PopListView* confirm(const std::string& text, std::function<void()> ok) {
  return PopListView::showConfirm(
      text, "", nullptr, [ok](cocos2d::Ref*, PopListView::ButtonType) { ok(); }, nullptr);
}

// The body shared by run and delete: an object whose "sceneId" is the id. The cast needs an id
// from 0 up, which the ids in the entries meet; -1 would wrap to 4294967295.
std::string sceneIdBody(int id) {
  Json::Value body(Json::objectValue);
  body["sceneId"] = static_cast<Json::UInt>(id);
  return jsonToString(body);
}

cocos2d::ui::Button* titleButton(const char* image, const char* name, std::function<void()> action) {
  auto* button = cocos2d::ui::Button::create(image);
  button->setName(name);
  button->addClickEventListener([action = std::move(action)](cocos2d::Ref*) { action(); });
  return button;
}

}  // namespace

// Two-step creation: a layout that fails to initialise is deleted here, while a good one is
// autoreleased, so the caller must add it to a parent or retain it before the pool is drained.
SceneListLayout* SceneListLayout::create(const cocos2d::Size& size, int mode) {
  auto* layout = new (std::nothrow) SceneListLayout();
  if (layout && layout->initWithSize(size, mode)) {
    layout->autorelease();
    return layout;
  }
  delete layout;
  return nullptr;
}

// The viewer is checked before anything is created, so a refused call leaves no unused layout
// behind.
bool SceneListLayout::open(int mode, const std::string& view) {
  if (!GlobalMethod::getInstance()->getCurrentLayout()) return false;
  SceneListLayout* screen = create(cocos2d::Size(screenWidth, screenHeight), mode);
  if (!screen) return false;
  GlobalMethod::getInstance()->setMainContent(screen, view, view, true);
  return true;
}

// The mode has to be stored before the list reply arrives, because onListReply builds the rows
// from it.
bool SceneListLayout::initWithSize(const cocos2d::Size& size, int mode) {
  mode_ = mode;
  return initList(size, kViewName, kTextSceneListTitle);
}

// Each "parameters" text is parsed once, and only what the rows and questions need is kept. A
// scene with one security action of level 2 gives usable, hasSecurity and armLevel 2; with level 5
// it is still usable with hasSecurity, but armLevel is 0. The device check is a parameter, so the
// parsing itself does not depend on the store.
std::vector<SceneListEntry> SceneListLayout::parseSceneList(const Json::Value& list, bool (*hasDevice)(int)) {
  std::vector<SceneListEntry> out;
  if (!list.isArray()) return out;
  for (const Json::Value& scene : list) {
    SceneListEntry e;
    e.id = automationjson::toId(automationjson::at(scene, "id"));
    if (e.id < 0) continue;
    e.name = automationjson::toText(automationjson::at(scene, "name"));
    std::vector<SceneAction> actions = SceneParameters::parse(jsonfields::getText(scene, "parameters"));
    e.usable = SceneParameters::isUsable(actions, hasDevice);
    e.hasSecurity = std::any_of(actions.begin(), actions.end(),
                                [](const SceneAction& a) { return a.type == kSceneActionSecurity; });
    e.armLevel = SceneParameters::sceneArmLevel(actions);
    out.push_back(std::move(e));
  }
  return out;
}

void SceneListLayout::onEnter() {
  AutomationListLayout::onEnter();
  // Without a scene list there are no rows to delete, so a failed send skips the trigger request
  // too.
  if (!send(FRAME_CMD_SCENE_GET, "{}", true)) return;
  // Only for the warning before a delete: no overlay of its own.
  send(FRAME_CMD_TRIGGER_GET, "{}", false);
}

// The trigger list is picked out by its command and type before arrivedReply is asked, so it is
// never matched against the reply the screen waits for. A frame that is not awaited gives 0 and is
// dropped before its body is parsed.
void SceneListLayout::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  if (frame->getCmd() == FRAME_CMD_TRIGGER_GET && frame->getType() == FRAME_CMD_RES) {
    onTriggerListReply(stringToJson(frame->getBody()));
    return;
  }
  int awaited = arrivedReply(frame);
  if (awaited == 0) return;
  Json::Value reply = stringToJson(frame->getBody());
  if (awaited == FRAME_CMD_SCENE_GET) onListReply(reply);
  if (awaited == FRAME_CMD_SCENE_RUN) onRunReply(reply);
  // Success swaps in a new screen, so code added after this call must not count on this one still
  // being shown.
  if (awaited == FRAME_CMD_SCENE_DELETE) onDeleteReply(reply);
}

// A failed reply leaves the old entries and rows as they are. A good one replaces all entries,
// then redraws in the current mode.
void SceneListLayout::onListReply(const Json::Value& reply) {
  if (!jsonfields::isStatusOk(reply)) {
    showFailure(reply);
    return;
  }
  entries_ = parseSceneList(jsonfields::member(reply, "sceneList"), &AutomationStore::hasDevice);
  buildList(mode_);
}

void SceneListLayout::onTriggerListReply(const Json::Value& reply) {
  if (!jsonfields::isStatusOk(reply)) return;  // the old ids stay; the list itself is not this screen's
  triggerSceneIds_.clear();
  const Json::Value& list = jsonfields::member(reply, "triggerList");
  if (!list.isArray()) return;
  for (const Json::Value& trigger : list) {
    // Triggers name their scene "scene_id", unlike the "sceneId" sent with run and delete. A scene
    // used by two triggers is stored twice, which does not matter to the search in deleteScene.
    int id = automationjson::toId(automationjson::at(trigger, "scene_id"));
    if (id >= 0) triggerSceneIds_.push_back(id);
  }
}

void SceneListLayout::onRunReply(const Json::Value& reply) {
  if (jsonfields::isStatusOk(reply)) {
    showMessage(getLangString(kTextExecuted));
  } else {
    showFailure(reply);
  }
}

void SceneListLayout::onDeleteReply(const Json::Value& reply) {
  if (!jsonfields::isStatusOk(reply)) {
    showFailure(reply);
    return;
  }
  open(mode_, kListViewName);
}

// Rows and both title buttons change together, so the bar always fits the mode. Back leads from
// manage to run, and from run to the main view. The old rows must go first, or every redraw would
// add a second set.
void SceneListLayout::buildList(int mode) {
  mode_ = mode;
  list_->removeAllItems();
  if (mode_ == kSceneListManage) {
    topBar->setLeftButton(titleButton("pub_back.png", "back", [this] { buildList(kSceneListRun); }));
    topBar->setRightButton(titleButton("zwave_device_bt_add.png", "add", [this] { openNewScene(); }));
    buildManageRows();
  } else {
    topBar->setLeftButton(titleButton("pub_back.png", "back", [] { GlobalMethod::getInstance()->showMain(); }));
    topBar->setRightButton(
        titleButton("zwave_device_bt_settings1.png", "manage", [this] { buildList(kSceneListManage); }));
    buildRunRows();
  }
  list_->refreshView();
}

void SceneListLayout::buildManageRows() {
  float width = getContentSize().width;
  for (const SceneListEntry& e : entries_) {
    std::string mark = e.usable ? "" : ExtraTexts::get(ExtraTexts::kDeviceGone);
    auto* row = createRow(
        width, e.name, e.id, [this](int id) { openSceneEditor(id); }, [this](int id) { deleteScene(id); }, mark);
    // 128 of 255 is about half opacity. Touch stays on, so a greyed row can still be opened or
    // deleted.
    if (!e.usable) row->setOpacity(128);
    list_->pushBackCustomItem(row);
  }
}

void SceneListLayout::buildRunRows() {
  float width = getContentSize().width;
  for (const SceneListEntry& e : entries_) {
    if (!e.usable) continue;  // nothing it could do
    auto* row = UIEditCellButton::createStyle3(cocos2d::Size(width, kRowHeight), e.name, getLangString(kTextAction),
                                               nullptr, true);
    // The callback receives just the sender, so the tag is what carries the scene id to runScene.
    row->setTag(e.id);
    row->setName("scene" + std::to_string(e.id));
    row->setClickCallback([this](cocos2d::Ref* sender) {
      if (auto* node = dynamic_cast<cocos2d::Node*>(sender)) runScene(node->getTag());
    });
    list_->pushBackCustomItem(row);
  }
}

// The pointer leads into entries_ and is valid until the next list reply replaces them. Keep the
// id, not the pointer, in anything that runs later, as the question in runScene does.
const SceneListEntry* SceneListLayout::entry(int id) const {
  for (const SceneListEntry& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

// An id without an entry is ignored, and a scene without a security action runs at once. A
// security action with an unknown level has armLevel 0 and gets the arming question, so it still
// cannot run unasked.
void SceneListLayout::runScene(int id) {
  const SceneListEntry* e = entry(id);
  if (!e) return;
  if (!e->hasSecurity) {
    sendRunScene(id);
    return;
  }
  // A tap must not change the home's security by itself.
  std::string question = e->armLevel == SecurityData::kDisarmed ? getLangString(kTextConfirmDisarmScene)
                                                                 : ExtraTexts::get(ExtraTexts::kConfirmArmScene);
  holdBox(confirm(question, [this, id] { sendRunScene(id); }));
}

void SceneListLayout::sendRunScene(int id) { send(FRAME_CMD_SCENE_RUN, sceneIdBody(id), true); }

// The trigger ids only choose the wording; either question leads to the same delete request.
void SceneListLayout::deleteScene(int id) {
  bool used = std::find(triggerSceneIds_.begin(), triggerSceneIds_.end(), id) != triggerSceneIds_.end();
  std::string question = used ? getLangString(kTextUsedByTrigger) : ExtraTexts::get(ExtraTexts::kConfirmDelete);
  holdBox(confirm(question, [this, id] { sendDeleteScene(id); }));
}

void SceneListLayout::sendDeleteScene(int id) { send(FRAME_CMD_SCENE_DELETE, sceneIdBody(id), true); }

// Id 0 stands for a scene that does not exist yet.
void SceneListLayout::openNewScene() { openSceneEditor(0); }

void SceneListLayout::openSceneEditor(int id) {
  SceneEditLayout* editor = SceneEditLayout::create(size_, id);
  if (editor) GlobalMethod::getInstance()->setMainContent(editor, "Scene Edit", "Scene Edit", true);
}
