/*
 * Edits one scene: its name and a list of actions, each either an arm level or a device value to
 * set. name_ and actions_ are the state, and the rows are drawn from them by buildList. A new
 * scene starts empty, while an existing one is requested in onEnter and drawn when its reply
 * comes. Taps open pick lists whose callbacks change actions_ by index and then redraw the list or
 * just one text. onSave checks the state and send queues it; a successful reply leads back to the
 * scene list.
 */
#include "security/SceneEditLayout.h"

#include <algorithm>
#include <cmath>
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
#include "security/RangeSlider.h"
#include "security/SceneListLayout.h"
#include "security/SecurityData.h"
#include "security/ShowMessage.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/frame/PageFrame.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/ExtraTexts.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

using automationjson::at;

namespace {

constexpr int kTextSecurity = 34;
constexpr int kTextSceneAdd = 529;        // "SCENE ADD"
constexpr int kTextSceneEdit = 530;       // "SCENE EDIT"
constexpr int kTextSceneAdded = 531;
constexpr int kTextSceneChanged = 532;
constexpr int kTextSceneName = 533;
constexpr int kTextSceneNoDevice = 534;
constexpr int kTextSceneNoName = 535;
constexpr int kTextNoAction = 536;
constexpr int kTextArmLevel = 537;
constexpr int kTextDisarm = 538;     // levels 1..3 follow
// These three are compared with a scene value's "generateValueType" and choose the kind of row;
// kItemsValueType is the value type that an items row requires.
constexpr int kListRow = 1;
constexpr int kRangeRow = 2;
constexpr int kItemsRow = 3;
constexpr int kItemsValueType = 4;
// Tags in the list of things to add: they tell the security entry from a device entry.
constexpr int kPickSecurity = 1;
constexpr int kPickDevice = 2;
// Stored in the action as "arm_level_name" at position level - 1. They stay the same in each
// language, while levelText gives the text on screen.
const char* const kLevelNames[] = {"Disarm", "Arm stay", "Arm away"};

std::string levelText(int level) {
  // The texts are consecutive: level 1 reads 538, level 3 reads 540. Other levels give an empty
  // text.
  return level >= 1 && level <= 3 ? getLangString(kTextDisarm + level - 1) : "";
}

cocos2d::ui::Text* arialLabel(const std::string& text, int size, const cocos2d::Vec2& anchor, const cocos2d::Vec2& at) {
  auto* t = cocos2d::ui::Text::create(text, "fonts/arial.ttf", size);
  t->setColor(whiteColor3);
  t->setAnchorPoint(anchor);
  t->setPosition(at);
  return t;
}

}  // namespace

SceneEditLayout* SceneEditLayout::create(const cocos2d::Size& size, int sceneId) {
  auto* layout = new (std::nothrow) SceneEditLayout();
  // A layout that fails to initialise is deleted here and null is returned. A good one is
  // autoreleased, so the caller has to add it to a parent or retain it.
  if (layout && layout->initWithSize(size, sceneId)) {
    layout->autorelease();
    return layout;
  }
  delete layout;
  return nullptr;
}

bool SceneEditLayout::initWithSize(const cocos2d::Size& size, int sceneId) {
  if (!BaseLayout::init()) return false;
  size_ = size;
  sceneId_ = sceneId;
  // 1 edits an existing scene, 0 adds a new one. send checks the mode together with the id, so the
  // two have to be set together.
  mode_ = sceneId != 0 ? 1 : 0;
  setContentSize(size);
  setViewName(kViewName);
  setName(kViewName);
  topBar = PageFrame::addTitleBar(this, size, getLangString(mode_ == 1 ? kTextSceneEdit : kTextSceneAdd));
  PageFrame::addBackButton(topBar, [this] { backToSceneList(); });
  PageFrame::addDoneButton(topBar, getLangString(kTextDone), [this] { onSave(); });
  list_ = PageFrame::addList(this, size);
  return true;
}

void SceneEditLayout::onEnter() {
  BaseLayout::onEnter();
  // Registered before the request below goes out, so that the screen is already listening when the
  // reply comes.
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  // A new scene has nothing to fetch and shows its rows at once. An existing one has no rows until
  // onSceneReply has filled name_ and actions_.
  if (sceneId_ == 0) {
    buildList();
    return;
  }
  Json::Value body(Json::objectValue);
  body["sceneId"] = static_cast<Json::UInt>(sceneId_);
  if (!ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_SCENE_GET, FRAME_CMD_REQ, jsonToString(body),
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    showMessage(getLangString(kTextCannotConnect));
    return;
  }
  wait_.waitFor(FRAME_CMD_SCENE_GET);
}

void SceneEditLayout::onExit() {
  // The pick callbacks hold this, so an open list must go before the screen does.
  PickList::close(kPickListName);
  BaseLayout::onExit();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

void SceneEditLayout::onBack(cocos2d::Ref*) { backToSceneList(); }

void SceneEditLayout::backToSceneList() { SceneListLayout::open(kSceneListManage, SceneListLayout::kListViewName); }

// --- Replies ---------------------------------------------------------------------

void SceneEditLayout::onEvent(EventCustonServerFrame* frame) {
  if (!frame || frame->getSender() != GatewayFrame::kServerAddrId) return;
  // Kept from before take, because the command decides below which handler gets the reply.
  int awaited = wait_.command();
  // Frames that come while nothing is awaited, or that do not answer the awaited command, are
  // dropped.
  if (awaited == 0 || wait_.take(frame) != AwaitedReply::Outcome::kArrived) return;
  Json::Value reply = stringToJson(frame->getBody());
  if (awaited == FRAME_CMD_SCENE_GET) {
    // Everything else this screen waits for is the add or edit request from send.
    onSceneReply(reply);
  } else {
    onSaveReply(awaited, reply);
  }
}

void SceneEditLayout::onSceneReply(const Json::Value& reply) {
  // After a failure the list stays without rows, as buildList is not reached.
  if (!jsonfields::isStatusOk(reply)) {
    showMessage(getLangString(kTextSomethingWrong));
    return;
  }
  const Json::Value& info = jsonfields::member(reply, "sceneInfo");
  name_ = automationjson::toText(at(info, "name"));
  // The actions come as text inside the reply and are parsed a second time here.
  actions_ = SceneParameters::parse(jsonfields::getText(info, "parameters"));
  // Tells addItemsValueRow to show the scene's own value instead of the device's present one. A
  // scene that came without actions leaves it false, like a new scene.
  if (!actions_.empty()) loaded_ = true;
  buildList();
}

void SceneEditLayout::onSaveReply(int cmd, const Json::Value& reply) {
  // A refused save leaves the screen and its state as they are, so the user can correct it and
  // save again.
  if (!jsonfields::isStatusOk(reply)) {
    std::string message = jsonfields::getText(reply, "message");
    showMessage(message.empty() ? getLangString(kTextSomethingWrong) : message);
    return;
  }
  // The scene list opens from the message's callback, so the user sees the result first.
  showMessage(getLangString(cmd == FRAME_CMD_SCENE_ADD ? kTextSceneAdded : kTextSceneChanged),
              [](cocos2d::Ref*) { SceneListLayout::open(kSceneListManage, SceneListLayout::kListViewName); });
}

// --- Saving ----------------------------------------------------------------------

void SceneEditLayout::onSave() {
  // The checks run from the name to the actions to the arm level, and the first that fails shows
  // its message and ends the save. Nothing is sent before all have passed.
  if (name_.empty()) {
    showMessage(getLangString(kTextSceneNoName));
    return;
  }
  if (actions_.empty()) {
    showMessage(getLangString(kTextNoAction));
    return;
  }
  // Still 0 after the loop when the scene has no security action, as an unknown level returns from
  // inside it. Such a scene skips the disarm question.
  int level = 0;
  for (const SceneAction& action : actions_) {
    if (action.type != kSceneActionSecurity) continue;
    level = SceneParameters::armLevel(action.operation);
    // An unknown level must not quietly become a disarm.
    if (level == 0) {
      showMessage(ExtraTexts::get(ExtraTexts::kChooseArmLevel));
      return;
    }
  }
  if (level == SecurityData::kDisarmed) {
    holdBox(PopListView::showConfirm(
        ExtraTexts::get(ExtraTexts::kSceneDisarms), "", nullptr,
        [this](cocos2d::Ref*, PopListView::ButtonType) { send(); }, nullptr));
    // The request is sent from the box's callback, so the save must stop here or it would go out
    // without the answer.
    return;
  }
  send();
}

void SceneEditLayout::send() {
  Json::Value body(Json::objectValue);
  body["name"] = name_;
  body["parameters"] = SceneParameters::build(actions_);
  // Stays 0 when mode and id disagree, and then nothing is sent. Only an edit carries the scene's
  // id.
  int cmd = 0;
  if (mode_ == 0 && sceneId_ == 0) cmd = FRAME_CMD_SCENE_ADD;
  if (mode_ == 1 && sceneId_ != 0) {
    cmd = FRAME_CMD_SCENE_EDIT;
    body["sceneId"] = static_cast<Json::UInt>(sceneId_);
  }
  if (cmd == 0) return;
  if (!ServerChangeMgr::getInstance()->addRequest(static_cast<uint8_t>(cmd), FRAME_CMD_REQ, jsonToString(body),
                                                  GatewayFrame::kModeAes, GatewayFrame::kServerAddrId)) {
    showMessage(getLangString(kTextCannotConnect));
    return;
  }
  // Started only after the queue has taken the request. The command kept here later tells
  // onSaveReply whether the scene was added or changed.
  wait_.waitFor(cmd);
}

// --- Rows ------------------------------------------------------------------------

void SceneEditLayout::buildList() {
  // All rows are thrown away and made anew, because their names and callbacks carry the action's
  // index, which shifts when an action is removed.
  list_->removeAllItems();
  addNameRow();
  for (size_t i = 0; i < actions_.size(); ++i) {
    int index = static_cast<int>(i);
    // An action of another type, or one that addDeviceRow turns down, gets no row but stays in
    // actions_ and is still handed to SceneParameters::build on saving.
    if (actions_[i].type == kSceneActionSecurity) addSecurityRow(index, actions_[i].operation);
    if (actions_[i].type == kSceneActionDevice) addDeviceRow(index, actions_[i]);
  }
  addActionButton();
  list_->refreshView();
}

void SceneEditLayout::addNameRow() {
  auto* row = ItemPopEditBox::createWithText(getLangString(kTextSceneName), name_, "");
  row->setName("name");
  // name_ follows each change, so onSave and a rebuilt row read it without asking the edit box.
  row->setChangedCallback([this](const std::string& text) { name_ = text; });
  list_->pushBackCustomItem(row);
}

void SceneEditLayout::addActionButton() {
  float w = getContentSize().width;
  auto* button = cocos2d::ui::Button::create();
  button->setName("addAction");
  button->setScale9Enabled(true);
  button->setContentSize(cocos2d::Size(w, 100));
  button->addClickEventListener([this](cocos2d::Ref*) { showAddActionList(); });
  auto* plus = arialLabel("+", 80, cocos2d::Vec2(0.5f, 0.5f), cocos2d::Vec2(w / 2, 50));
  button->addChild(plus);
  button->addChild(UITemplateLayout::createLine(cocos2d::Size(w, 1), cocos2d::Color3B::WHITE, 100, 30));
  list_->pushBackCustomItem(button);
}

cocos2d::ui::Layout* SceneEditLayout::rowFrame(int index, const std::string& title) {
  float w = getContentSize().width;
  auto* row = cocos2d::ui::Layout::create();
  row->setContentSize(cocos2d::Size(w, kRowHeight));
  // showPicked finds the row by this name, so both must form it the same way.
  row->setName("action" + std::to_string(index));
  row->addChild(arialLabel(title, 32, cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(30, 125)));
  auto* remove = cocos2d::ui::ImageView::create("zwave_device_bt_delete.png");
  remove->setName("delete");
  remove->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  remove->setPosition(cocos2d::Vec2(w - 30, 125));
  remove->setTouchEnabled(true);
  // The index stays right only because each removal or addition rebuilds the list.
  remove->addClickEventListener([this, index](cocos2d::Ref*) { removeAction(index); });
  row->addChild(remove);
  row->addChild(UITemplateLayout::createLine(cocos2d::Size(w, 1), cocos2d::Color3B::WHITE, 100, 30));
  // The row is in the list from here on, before the caller has filled it. Callers must therefore
  // do all checks that could reject an action before they call rowFrame.
  list_->pushBackCustomItem(row);
  return row;
}

// Fills the lower 100 units of a row with a button that shows a caption and the present value. The
// names "valueButton" and "value" are the path by which showPicked reaches the text later.
cocos2d::ui::Text* SceneEditLayout::addValueButton(cocos2d::ui::Layout* row, const std::string& caption,
                                                   const std::string& value, Tap onClick) {
  float w = getContentSize().width;
  auto* button = cocos2d::ui::Button::create();
  button->setName("valueButton");
  button->setScale9Enabled(true);
  button->setContentSize(cocos2d::Size(w, 100));
  button->setPosition(cocos2d::Vec2(w / 2, 50));
  button->setZoomScale(0);
  // The callback is moved into the listener, which keeps it as long as the button exists.
  button->addClickEventListener([onClick = std::move(onClick)](cocos2d::Ref*) { onClick(); });
  auto* arrow = cocos2d::ui::ImageView::create("video-setting-arrow-icon.png");
  arrow->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  arrow->setPosition(cocos2d::Vec2(w - 30, 50));
  button->addChild(arrow);
  button->addChild(arialLabel(caption, 32, cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(30, 50)));
  auto* text = cocos2d::ui::Text::create(value, "fonts/arial.ttf", 28);
  text->setColor(cocos2d::Color3B::GRAY);
  text->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  text->setPosition(cocos2d::Vec2(w - 75, 50));
  text->setName("value");
  button->addChild(text);
  row->addChild(button);
  return text;
}

void SceneEditLayout::addSecurityRow(int index, const Json::Value& operation) {
  cocos2d::ui::Layout* row = rowFrame(index, getLangString(kTextSecurity));
  int level = SceneParameters::armLevel(operation);
  // A level that is none of the three stays visibly unset until chosen.
  std::string shown = level ? levelText(level) : ExtraTexts::get(ExtraTexts::kChooseArmLevel);
  addValueButton(row, getLangString(kTextArmLevel), shown, [this, index] {
    std::vector<PickList::Item> items;
    // The tag is the level itself and the name is its fixed English name, so the pick carries both
    // fields that setSecurityLevel stores.
    for (int l = 1; l <= 3; ++l) items.push_back({levelText(l), kLevelNames[l - 1], l});
    PickList::show(items, kPickListName,
                   [this, index](const std::string& name, int tag) { setSecurityLevel(index, tag, name); });
  });
}

// Does not check the index: callers go through actionIs first. An operation that is already an
// object keeps its other members, such as the device's address.
Json::Value& SceneEditLayout::writableOperation(int index) {
  // A loaded operation may be text, a number or an array: jsoncpp throws
  // when a member is set on any of them. Setting a level or a value
  // replaces such an operation with an object.
  Json::Value& operation = actions_[index].operation;
  if (!operation.isObject()) operation = Json::Value(Json::objectValue);
  return operation;
}

// Guards the setters, whose index was captured when the row was built: it must still be in range
// and point at an action of the expected kind.
bool SceneEditLayout::actionIs(int index, int type) const {
  return index >= 0 && index < static_cast<int>(actions_.size()) && actions_[index].type == type;
}

void SceneEditLayout::setSecurityLevel(int index, int level, const std::string& name) {
  if (!actionIs(index, kSceneActionSecurity)) return;
  Json::Value& operation = writableOperation(index);
  operation["arm_level"] = level;
  operation["arm_level_name"] = name;
  // A rebuild is enough here, since the security row reads its text back from the operation just
  // written.
  buildList();
}

// Draws a device action only when the whole chain holds: a readable address, a known model that
// offers this value, a stored device, and an entry of the same type in its value tree. If a link
// is missing the method returns without a row and leaves the action untouched.
void SceneEditLayout::addDeviceRow(int index, const SceneAction& action) {
  const Json::Value& op = action.operation;
  int deviceId = automationjson::toId(at(op, "deviceId"));
  int modelId = automationjson::toId(at(op, "modelId"));
  int instance = automationjson::toByte(at(op, "instance"));
  int classId = automationjson::toByte(at(op, "classId"));
  int valueIndex = automationjson::toByte(at(op, "index"));
  // A negative byte marks a field that could not be read; 0 is a valid instance, class or index.
  // Device and model ids must be above 0, because 0 means none.
  if (deviceId <= 0 || modelId <= 0 || instance < 0 || classId < 0 || valueIndex < 0) return;
  AutomationModel model = AutomationStore::model(modelId);
  if (model.id != modelId) return;
  AutomationSceneValue value;
  for (const AutomationSceneValue& v : model.sceneValues) {
    // If several values of the model share the address, the last one is used.
    if (v.instance == instance && v.classId == classId && v.index == valueIndex) value = v;
  }
  // modelId 0 is the default of value, so it means that nothing matched.
  if (value.modelId == 0) return;
  AutomationDevice device = AutomationStore::device(deviceId);
  if (device.id != deviceId) return;
  Json::Value entry = AutomationStore::classEntry(device.parameters, static_cast<uint8_t>(instance),
                                                  static_cast<uint8_t>(classId), static_cast<uint8_t>(valueIndex));
  // A missing "type" becomes -1. The device and the model must agree on the type, or the row would
  // offer values of the wrong kind.
  if (entry.isNull() || automationjson::toInt(at(entry, "type"), -1) != value.valueType) return;
  switch (automationjson::toInt(at(value.scene, "generateValueType"), -1)) {
    case kListRow: addListValueRow(index, action, device, value); break;
    case kRangeRow: addRangeValueRow(index, action, device, value); break;
    case kItemsRow: addItemsValueRow(index, action, device, value, entry); break;
    default: break;
  }
}

int SceneEditLayout::findValueListIndex(int valueType, const Json::Value& value, const Json::Value& valueList) {
  // Also the answer when nothing matches, so the first entry is shown then. For type 2 with the
  // values 0, 50 and 99, the value 50 gives 1 and the value 30 gives 0. Of several equal entries
  // the last one counts.
  int found = 0;
  if (!valueList.isArray()) return 0;
  for (Json::ArrayIndex i = 0; i < valueList.size(); ++i) {
    const Json::Value& candidate = at(valueList[i], "value");
    bool same = false;
    if (valueType == 0) same = automationjson::toBool(candidate) == automationjson::toBool(value);
    if (valueType == 1) {
      int a = automationjson::toId(candidate);
      // The test for a >= 0 keeps two unreadable values, both negative, from counting as equal.
      same = a >= 0 && a == automationjson::toId(value);
    }
    if (valueType == 2) {
      // Both sides must be real JSON numbers; text that looks like a number does not match.
      same = candidate.isNumeric() && value.isNumeric() &&
             automationjson::toFloat(candidate) == automationjson::toFloat(value);
    }
    if (same) found = static_cast<int>(i);
  }
  return found;
}

void SceneEditLayout::addListValueRow(int index, const SceneAction& action, const AutomationDevice& device,
                                      const AutomationSceneValue& value) {
  cocos2d::ui::Layout* row = rowFrame(index, device.name);
  Json::Value valueList = at(value.scene, "valueList");
  int shownAt = findValueListIndex(value.valueType, at(action.operation, "value"), valueList);
  std::string shown = automationjson::toText(at(at(valueList, static_cast<Json::ArrayIndex>(shownAt)), "valueName"));
  // The callback takes its own copy of valueList, because value belongs to addDeviceRow and is
  // gone when the tap comes.
  addValueButton(row, value.valueName, shown, [this, index, valueList] {
    std::vector<PickList::Item> items;
    for (Json::ArrayIndex i = 0; i < valueList.size(); ++i) {
      std::string text = automationjson::toText(at(valueList[i], "valueName"));
      items.push_back({text, text, static_cast<int>(i)});
    }
    PickList::show(items, kPickListName, [this, index, valueList](const std::string& name, int tag) {
      // The tag is the position in valueList. What gets stored is the entry's "value"; its name
      // serves only for the text on screen.
      setListValue(index, at(at(valueList, static_cast<Json::ArrayIndex>(tag)), "value"), name);
    });
  });
}

void SceneEditLayout::setListValue(int index, const Json::Value& value, const std::string& name) {
  if (!actionIs(index, kSceneActionDevice)) return;
  writableOperation(index)["value"] = value;
  // Shown as picked: a rebuilt row would match the value only for the
  // types 0, 1 and 2 and show the first entry for any other.
  showPicked(index, name);
}

void SceneEditLayout::addRangeValueRow(int index, const SceneAction& action, const AutomationDevice& device,
                                       const AutomationSceneValue& value) {
  float w = getContentSize().width;
  cocos2d::ui::Layout* row = rowFrame(index, device.name);
  RangeSlider::Range range;
  range.min = automationjson::toFloat(at(value.scene, "min"));
  range.max = automationjson::toFloat(at(value.scene, "max"));
  range.isInt = automationjson::toBool(at(value.scene, "isInt"));
  row->addChild(arialLabel(value.valueName, 32, cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(30, 75)));
  auto* text = arialLabel("", 32, cocos2d::Vec2(1, 0.5f), cocos2d::Vec2(w - 30, 75));
  text->setName("value");
  row->addChild(text);
  float current = automationjson::toNumber(at(action.operation, "value"));
  // Runs on release of the slider. In a whole-number range 0..99, position 49 stands for 50.49 and
  // is stored as the integer 50; other ranges store a double.
  auto* slider = RangeSlider::create(range, current, text, [this, index, range](int sliderPercent) {
    float v = RangeSlider::storedValueAt(range, sliderPercent);
    setRangeValue(index, range.isInt ? Json::Value(static_cast<int>(v)) : Json::Value(static_cast<double>(v)));
  });
  slider->setPosition(cocos2d::Vec2(w / 2, 25));
  row->addChild(slider);
}

void SceneEditLayout::setRangeValue(int index, const Json::Value& value) {
  // Only the value changes: the row already shows it.
  if (actionIs(index, kSceneActionDevice)) writableOperation(index)["value"] = value;
}

void SceneEditLayout::addItemsValueRow(int index, const SceneAction& action, const AutomationDevice& device,
                                       const AutomationSceneValue& value, const Json::Value& entry) {
  // Has to come before rowFrame, which would already have put an empty row into the list.
  if (value.valueType != kItemsValueType) return;
  cocos2d::ui::Layout* row = rowFrame(index, device.name);
  // A loaded scene shows what it will set. A scene being made shows the device's present value,
  // which is also what addDeviceAction starts from.
  std::string shown = automationjson::toText(loaded_ ? at(action.operation, "value") : at(entry, "value"));
  Json::Value items = at(entry, "items");
  addValueButton(row, value.valueName, shown, [this, index, items] {
    std::vector<PickList::Item> list;
    // If "items" is not an array the list opens without rows.
    if (items.isArray()) {
      for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
        std::string text = automationjson::toText(items[i]);
        list.push_back({text, text, static_cast<int>(i)});
      }
    }
    // The item's text is itself the value to store, so the tag is not needed.
    PickList::show(list, kPickListName, [this, index](const std::string& name, int) { setItemValue(index, name); });
  });
}

void SceneEditLayout::setItemValue(int index, const std::string& item) {
  if (!actionIs(index, kSceneActionDevice)) return;
  writableOperation(index)["value"] = item;
  // Shown as picked: a rebuilt row of a new scene shows the device's
  // present value, not the one the scene will set.
  showPicked(index, item);
}

// Changes the text of one row in place, following the names set by rowFrame and addValueButton. If
// a step finds nothing, as for an action without a row, nothing happens.
void SceneEditLayout::showPicked(int index, const std::string& text) {
  const std::string name = "action" + std::to_string(index);
  cocos2d::Node* row = nullptr;
  for (cocos2d::ui::Widget* item : list_->getItems())
    if (item->getName() == name) row = item;
  cocos2d::Node* button = row ? row->getChildByName("valueButton") : nullptr;
  auto* value = button ? dynamic_cast<cocos2d::ui::Text*>(button->getChildByName("value")) : nullptr;
  if (value) value->setString(text);
}

void SceneEditLayout::removeAction(int index) {
  if (index < 0 || index >= static_cast<int>(actions_.size())) return;
  actions_.erase(actions_.begin() + index);
  // Later actions move down by one: after removing 1 out of 0, 1, 2, the old 2 becomes 1. The
  // rebuild gives the rows matching names and callbacks.
  buildList();
}

// --- Adding actions --------------------------------------------------------------

bool SceneEditLayout::hasSecurityAction() const {
  return std::any_of(actions_.begin(), actions_.end(),
                     [](const SceneAction& a) { return a.type == kSceneActionSecurity; });
}

// Compares the address on the device but not the model, so a value that two models of one device
// offer at the same address can be added once only.
bool SceneEditLayout::hasDeviceAction(int deviceId, const AutomationSceneValue& value) const {
  for (const SceneAction& a : actions_) {
    if (a.type != kSceneActionDevice) continue;
    const Json::Value& op = a.operation;
    if (automationjson::toId(at(op, "deviceId")) == deviceId && automationjson::toByte(at(op, "instance")) == value.instance &&
        automationjson::toByte(at(op, "classId")) == value.classId &&
        automationjson::toByte(at(op, "index")) == value.index) {
      return true;
    }
  }
  return false;
}

std::vector<AutomationSceneValue> SceneEditLayout::availableSceneValues(int deviceId) const {
  std::vector<AutomationSceneValue> out;
  AutomationDevice device = AutomationStore::device(deviceId);
  for (int modelId : device.models) {
    // The temporary model lives until the loop ends, as the range refers to a member of it. An
    // unknown model is empty and adds nothing.
    for (const AutomationSceneValue& v : AutomationStore::model(modelId).sceneValues) {
      if (!hasDeviceAction(deviceId, v)) out.push_back(v);
    }
  }
  return out;
}

void SceneEditLayout::showAddActionList() {
  std::vector<PickList::Item> items;
  if (!hasSecurityAction()) items.push_back({getLangString(kTextSecurity), "Security", kPickSecurity});
  for (const AutomationDevice& d : AutomationStore::devices()) {
    // A device is offered only while it has a value that is not in the scene yet. Its id travels
    // as the item's name: 12 becomes "12" and is read back with atoi.
    if (!availableSceneValues(d.id).empty()) items.push_back({d.name, std::to_string(d.id), kPickDevice});
  }
  if (items.empty()) {
    showMessage(getLangString(kTextSceneNoDevice));
    return;
  }
  // The pick leads to a second list under the same node name: the arm levels or the values of the
  // chosen device.
  PickList::show(items, kPickListName, [this](const std::string& name, int tag) {
    if (tag == kPickSecurity) showNewSecurityLevels();
    if (tag == kPickDevice) showDeviceSceneValues(atoi(name.c_str()));
  });
}

void SceneEditLayout::showNewSecurityLevels() {
  std::vector<PickList::Item> items;
  for (int l = 1; l <= 3; ++l) items.push_back({levelText(l), kLevelNames[l - 1], l});
  PickList::show(items, kPickListName,
                 [this](const std::string& name, int tag) { addSecurityAction(tag, name); });
}

void SceneEditLayout::addSecurityAction(int level, const std::string& name) {
  // Asked again at the pick, so that a scene gets no second security action from here.
  if (hasSecurityAction()) return;
  SceneAction action;
  action.type = kSceneActionSecurity;
  action.operation["arm_level"] = level;
  action.operation["arm_level_name"] = name;
  actions_.push_back(action);
  buildList();
}

void SceneEditLayout::showDeviceSceneValues(int deviceId) {
  std::vector<AutomationSceneValue> values = availableSceneValues(deviceId);
  std::vector<PickList::Item> items;
  for (size_t i = 0; i < values.size(); ++i) items.push_back({values[i].valueName, values[i].valueName, static_cast<int>(i)});
  // The callback keeps the same copy of values that the rows were made from, so a tag still points
  // at the value the user saw.
  PickList::show(items, kPickListName, [this, deviceId, values](const std::string&, int tag) {
    if (tag >= 0 && tag < static_cast<int>(values.size())) addDeviceAction(deviceId, values[tag]);
  });
}

void SceneEditLayout::addDeviceAction(int deviceId, const AutomationSceneValue& value) {
  Json::Value current = AutomationStore::deviceValue(deviceId, value.instance, value.classId, value.index);
  // A value that the device does not report cannot be added, since the action needs a value to
  // start from.
  if (current.isNull()) return;
  SceneAction action;
  action.type = kSceneActionDevice;
  action.operation["deviceId"] = static_cast<Json::UInt>(deviceId);
  // addDeviceRow looks the model up by this id, so a value whose modelId is not that of its model
  // would get no row.
  action.operation["modelId"] = static_cast<Json::UInt>(value.modelId);
  action.operation["instance"] = static_cast<int>(value.instance);
  action.operation["classId"] = static_cast<int>(value.classId);
  action.operation["index"] = static_cast<int>(value.index);
  // The action starts with the device's present value and keeps it until the user picks another in
  // the new row.
  action.operation["value"] = current;
  actions_.push_back(action);
  buildList();
}
