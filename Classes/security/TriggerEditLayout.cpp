/*
 * Builds the trigger editor, fetches what it shows and sends the finished trigger to the server.
 * Entering the screen requests the stored trigger or, for a new one, just the scenes, and the rows
 * appear when that reply arrives. Row callbacks write straight into the members, and buildList()
 * recreates the rows from those members, so input survives a rebuild. Picking a condition goes
 * from device to value definition to useTriggerValue(), while Done runs its checks before send().
 * Replies return through onEvent(), which follows one awaited command at a time.
 */
#include "security/TriggerEditLayout.h"

#include <cstdlib>

#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/ServerChangeMgr.h"
#include "security/AutomationJson.h"
#include "security/PickList.h"
#include "security/SecurityData.h"
#include "security/ShowMessage.h"
#include "security/TriggerCondition.h"
#include "security/TriggerConditionPanel.h"
#include "security/TriggerListLayout.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/PageFrame.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

using automationjson::at;

namespace {

constexpr int kTextAdd = 542;      // "TRIGGER ADD"
constexpr int kTextEdit = 543;     // "TRIGGER EDIT"
constexpr int kTextAdded = 544;
constexpr int kTextChanged = 545;
constexpr int kTextName = 546;
constexpr int kTextActivated = 547;
constexpr int kTextCondition = 548;
constexpr int kTextNoDevice = 549;
constexpr int kTextScene = 550;
constexpr int kTextNoName = 552;
constexpr int kTextNoCondition = 553;
constexpr int kTextNoScene = 554;
constexpr int kTextSceneGone = 555;
constexpr int kTriggerType = 2;

}  // namespace

TriggerEditLayout* TriggerEditLayout::create(const cocos2d::Size& size, int triggerId) {
  auto* layout = new (std::nothrow) TriggerEditLayout();
  if (layout && layout->initWithSize(size, triggerId)) {
    layout->autorelease();
    return layout;
  }
  // A layout whose init failed has not reached the autorelease pool, so it is deleted by hand.
  delete layout;
  return nullptr;
}

bool TriggerEditLayout::initWithSize(const cocos2d::Size& size, int triggerId) {
  if (!BaseLayout::init()) return false;
  size_ = size;
  triggerId_ = triggerId;
  // The id alone decides the mode: 0 opens an empty editor for a new trigger, and a non-zero id
  // loads that trigger for editing.
  mode_ = triggerId != 0 ? 1 : 0;
  setContentSize(size);
  setViewName(mode_ ? "TriggerEdit" : "TriggerAdd");
  setName(mode_ ? "TriggerEdit" : "TriggerAdd");
  topBar = PageFrame::addTitleBar(this, size, getLangString(mode_ ? kTextEdit : kTextAdd));
  PageFrame::addBackButton(topBar, [this] { onBack(this); });
  PageFrame::addDoneButton(topBar, getLangString(kTextDone), [this] { onDone(); });
  list_ = PageFrame::addList(this, size);
  return true;
}

void TriggerEditLayout::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // A stored trigger's reply carries the scenes as well, so either mode needs just one request.
  // The trigger list screen sends the same get command with an empty object; the triggerId in the
  // body is what asks for a single trigger.
  int cmd = mode_ ? FRAME_CMD_TRIGGER_GET : FRAME_CMD_SCENE_GET;
  std::string body = "{}";
  if (mode_) {
    Json::Value v(Json::objectValue);
    v["triggerId"] = static_cast<Json::UInt>(triggerId_);
    body = jsonToString(v);
  }
  if (!ServerChangeMgr::getInstance()->addRequest(static_cast<uint8_t>(cmd), FRAME_CMD_REQ, body,
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    showMessage(getLangString(kTextCannotConnect));
    return;
  }
  // The overlay goes up only once the request is queued. After a refused request no reply would
  // come, and the screen would stay covered until the wait times out.
  wait_.waitFor(cmd);
}

void TriggerEditLayout::onExit() {
  // The pick lists opened here hold callbacks that capture this editor, so an open one must not
  // outlast it on screen.
  PickList::close(kPickListName);
  BaseLayout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void TriggerEditLayout::onBack(cocos2d::Ref*) { TriggerListLayout::open(); }

// --- Replies ---------------------------------------------------------------------

void TriggerEditLayout::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  // Read before take(), which resets the command to 0 when the reply arrives; the dispatch at the
  // end still needs to know which request was answered.
  int awaited = wait_.command();
  // A link error returns here too, but by then take() has ended the wait and removed the overlay,
  // so the user can try again. A frame that is not the awaited one leaves the wait running.
  if (awaited == 0 || wait_.take(frame) != AwaitedReply::Outcome::kArrived) return;
  Json::Value reply = stringToJson(frame->getBody());
  if (!jsonfields::isStatusOk(reply)) {
    std::string message = jsonfields::getText(reply, "message");
    showMessage(message.empty() ? getLangString(kTextSomethingWrong) : message);
    return;
  }
  if (awaited == FRAME_CMD_TRIGGER_GET) onInfoReply(reply);
  if (awaited == FRAME_CMD_SCENE_GET) onScenesReply(reply);
  if (awaited == FRAME_CMD_TRIGGER_ADD || awaited == FRAME_CMD_TRIGGER_EDIT) onSaveReply(awaited, reply);
}

void TriggerEditLayout::readScenes(const Json::Value& reply) {
  scenes_ = SceneListLayout::parseSceneList(jsonfields::member(reply, "sceneList"), &AutomationStore::hasDevice);
}

void TriggerEditLayout::onInfoReply(const Json::Value& reply) {
  readScenes(reply);
  const Json::Value& info = jsonfields::member(reply, "triggerInfo");
  if (!info.isObject()) return;
  name_ = automationjson::toText(at(info, "name"));
  // toId() gives a negative number for something that is no id. Raised to 0 it counts as no scene
  // chosen, which onDone() refuses.
  sceneId_ = std::max(0, automationjson::toId(at(info, "scene_id")));
  activated_ = automationjson::toBool(at(info, "is_activated"));
  condition_ = TriggerCondition::parse(jsonfields::getText(info, "parameters"));
  // Makes the panel show the stored values instead of filling in the definition's defaults.
  conditionLoaded_ = true;
  int model = TriggerCondition::modelId(condition_);
  valueDef_ = model > 0 ? TriggerCondition::valueDefFor(condition_, AutomationStore::model(model).triggerValues)
                    : AutomationTriggerValue();
  buildList();
}

void TriggerEditLayout::onScenesReply(const Json::Value& reply) {
  readScenes(reply);
  buildList();
}

void TriggerEditLayout::onSaveReply(int cmd, const Json::Value&) {
  // Only a reply with a good status gets here. The callback captures nothing, so it does not
  // depend on this editor still being there when the message is closed, and the list it opens
  // fetches the triggers anew.
  showMessage(getLangString(cmd == FRAME_CMD_TRIGGER_ADD ? kTextAdded : kTextChanged),
              [](cocos2d::Ref*) { TriggerListLayout::open(); });
}

// --- Rows ------------------------------------------------------------------------

void TriggerEditLayout::buildList() {
  // An open pick list may come from the condition panel that is about to be removed, so it is
  // closed before the rows go.
  PickList::close(kPickListName);
  list_->removeAllItems();
  addNameRow();
  addActivatedRow();
  addConditionRows();
  addSceneRow();
  list_->refreshView();
}

void TriggerEditLayout::addNameRow() {
  auto* row = ItemPopEditBox::createWithText(getLangString(kTextName), name_, "");
  row->setName("name");
  // Stored on every reported change, because picking a device rebuilds the rows and the new name
  // row is filled from name_.
  row->setChangedCallback([this](const std::string& text) { name_ = text; });
  list_->pushBackCustomItem(row);
}

void TriggerEditLayout::addActivatedRow() {
  auto* row = ItemSwitchButtonStd::createWithTitle(
      getLangString(kTextActivated),
      [this](cocos2d::Ref* sender) {
        if (auto* item = dynamic_cast<ItemSwitchButtonStd*>(sender)) activated_ = item->isOn();
      },
      activated_, "YES", "NO", "ListView/SwitchButton_BG.png", "ListView/SwitchButton_Btn.png");
  row->setName("activated");
  row->addChild(UITemplateLayout::createLine(cocos2d::Size(getContentSize().width, 1), cocos2d::Color3B::WHITE, 100, 30));
  list_->pushBackCustomItem(row);
}

void TriggerEditLayout::addConditionRows() {
  float w = getContentSize().width;
  int deviceId = TriggerCondition::deviceId(condition_);
  AutomationDevice device = AutomationStore::device(deviceId);
  // The panel needs a condition object, a definition and a device the store really holds.
  // Comparing the returned id with the requested one also rejects a lookup that came back with
  // another entry. In all other cases a plain row stands in, and a click on it starts the picking.
  if (!condition_.isObject() || valueDef_.modelId == 0 || device.id == 0 || device.id != deviceId) {
    // A condition whose device is gone keeps its place: Done sends it as it is.
    auto* row = UIEditCellButton::createStyle3(cocos2d::Size(w, 100), getLangString(kTextCondition), "", nullptr, true);
    row->setName("condition");
    row->setClickCallback([this](cocos2d::Ref*) { chooseDevice(); });
    list_->pushBackCustomItem(row);
    return;
  }
  TriggerConditionPanel::Context context;
  context.width = w;
  context.device = device;
  context.valueDef = valueDef_;
  // The panel writes through this pointer. useTriggerValue() and onInfoReply() assign a new value
  // to the same member, so the address stays valid for the life of the editor.
  context.condition = &condition_;
  context.loaded = conditionLoaded_;
  context.chooseDevice = [this] { chooseDevice(); };
  if (cocos2d::ui::Layout* panel = TriggerConditionPanel::create(context)) list_->pushBackCustomItem(panel);
}

void TriggerEditLayout::addSceneRow() {
  float w = getContentSize().width;
  std::vector<EditCellOption> options;
  // The id travels as the option's key in text form, and the callback below turns it back into a
  // number.
  for (const SceneListEntry& s : scenes_) options.push_back({std::to_string(s.id), s.name});
  // If the stored scene is not in the list the row is blank, but sceneId_ keeps its value, so
  // onDone() can tell a vanished scene from one never chosen.
  const SceneListEntry* current = scene(sceneId_);
  auto* row = UIEditCellButton::createStyle3(
      cocos2d::Size(w, 100), getLangString(kTextScene), current ? current->name : "",
      [this](cocos2d::Ref* sender) {
        auto* cell = dynamic_cast<UIEditCellButton*>(sender);
        // A key of "12" selects scene 12. The key "-1", or a text that atoi() turns into 0, leaves
        // the earlier choice as it was.
        if (!cell || cell->getValueKey().key == "-1") return;
        int id = atoi(cell->getValueKey().key.c_str());
        if (id > 0) sceneId_ = id;
      },
      true);
  row->setName("scene");
  row->setOptions(options);
  list_->pushBackCustomItem(row);
}

const SceneListEntry* TriggerEditLayout::scene(int id) const {
  // The pointer goes into scenes_ and is good only until readScenes() replaces the vector, so
  // callers use it at once and do not keep it.
  for (const SceneListEntry& s : scenes_)
    if (s.id == id) return &s;
  return nullptr;
}

// --- Device and value pickers ----------------------------------------------------

std::vector<AutomationTriggerValue> TriggerEditLayout::collectTriggerValues(int deviceId) const {
  // Joins the definitions of all the device's models in model order. Two models with 2 and 3
  // definitions give five entries, and chooseTriggerValue() uses their indexes 0 to 4 as tags.
  std::vector<AutomationTriggerValue> out;
  for (int modelId : AutomationStore::device(deviceId).models) {
    for (const AutomationTriggerValue& v : AutomationStore::model(modelId).triggerValues) out.push_back(v);
  }
  return out;
}

void TriggerEditLayout::chooseDevice() {
  std::vector<PickList::Item> items;
  for (const AutomationDevice& d : AutomationStore::devices()) {
    // Devices without a single value definition are left out, as the second list would have
    // nothing to offer for them.
    if (!collectTriggerValues(d.id).empty()) items.push_back({d.name, std::to_string(d.id), d.id});
  }
  if (items.empty()) {
    showMessage(getLangString(kTextNoDevice));
    return;
  }
  PickList::show(items, kPickListName, [this](const std::string&, int id) { chooseTriggerValue(id); });
}

void TriggerEditLayout::chooseTriggerValue(int deviceId) {
  std::vector<AutomationTriggerValue> valueDefs = collectTriggerValues(deviceId);
  std::vector<PickList::Item> items;
  for (size_t i = 0; i < valueDefs.size(); ++i) items.push_back({valueDefs[i].valueName, valueDefs[i].valueName, static_cast<int>(i)});
  // The callback runs after this function has returned, so it keeps its own copy of the
  // definitions. The tags therefore index the same vector the items were made from, and the range
  // check drops a tag that belongs to none of them.
  PickList::show(items, kPickListName, [this, deviceId, valueDefs](const std::string&, int tag) {
    if (tag >= 0 && tag < static_cast<int>(valueDefs.size())) useTriggerValue(deviceId, valueDefs[tag]);
  });
}

void TriggerEditLayout::useTriggerValue(int deviceId, const AutomationTriggerValue& valueDef) {
  // A fresh pick has no stored values, so the panel fills the new condition with the definition's
  // defaults.
  conditionLoaded_ = false;
  condition_ = Json::Value(Json::objectValue);
  condition_["deviceId"] = static_cast<Json::UInt>(deviceId);
  condition_["modelId"] = static_cast<Json::UInt>(valueDef.modelId);
  // The panel shows the value definition picked, not merely the model's first.
  valueDef_ = valueDef;
  // Must come last: it reads the members set above, and it closes the pick list whose callback
  // holds the valueDef passed in.
  buildList();
}

// --- Done ------------------------------------------------------------------------

void TriggerEditLayout::onDone() {
  // Only the first problem is reported, in the order of the rows: name, condition, then scene.
  int problem = 0;
  if (name_.empty()) problem = kTextNoName;
  else if (condition_.isNull()) problem = kTextNoCondition;
  else if (sceneId_ == 0) problem = kTextNoScene;
  else if (!scene(sceneId_)) problem = kTextSceneGone;
  if (problem) {
    showMessage(getLangString(problem));
    return;
  }
  // scene() cannot return null here, because the last check above has already turned away an id
  // that is not in scenes_.
  if (scene(sceneId_)->armLevel == SecurityData::kDisarmed) {
    // The scene would disarm the home whenever the device says so.
    holdBox(PopListView::showConfirm(
        ExtraTexts::get(ExtraTexts::kTriggerDisarms), "", nullptr,
        [this](cocos2d::Ref*, PopListView::ButtonType) { send(); }, nullptr));
    return;
  }
  send();
}

void TriggerEditLayout::send() {
  int cmd = 0;
  // Mode and id have to agree: mode 0 with id 0 adds, mode 1 with a non-zero id edits, and any
  // other pairing sends nothing.
  if (mode_ == 0 && triggerId_ == 0) cmd = FRAME_CMD_TRIGGER_ADD;
  if (mode_ == 1 && triggerId_ != 0) cmd = FRAME_CMD_TRIGGER_EDIT;
  if (cmd == 0) return;
  Json::Value body(Json::objectValue);
  body["sceneId"] = static_cast<Json::UInt>(sceneId_);
  body["isActivated"] = activated_;
  body["name"] = name_;
  body["type"] = kTriggerType;
  Json::Value copy = condition_;
  // The condition goes out as JSON text inside the JSON body, the form onInfoReply() parses it
  // from. Its device id is repeated outside that text as objectId, so a condition with deviceId 5
  // is sent with objectId 5.
  body["parameters"] = jsonToString(copy);
  body["objectId"] = at(copy, "deviceId");
  if (cmd == FRAME_CMD_TRIGGER_EDIT) body["triggerId"] = static_cast<Json::UInt>(triggerId_);
  if (!ServerChangeMgr::getInstance()->addRequest(static_cast<uint8_t>(cmd), FRAME_CMD_REQ, jsonToString(body),
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    showMessage(getLangString(kTextCannotConnect));
    return;
  }
  // The overlay also keeps Done out of reach while the save is under way.
  wait_.waitFor(cmd);
}
