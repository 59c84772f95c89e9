/*
 * Turns the parameters of a product's configuration file into a form and sends each change to the
 * hub of the device. Loading fills the values once, and the form is then built from them together
 * with what the store holds. Rows are tied to their parameter by its position in the values,
 * carried in the row's name and in its callbacks. Every change goes through one send routine,
 * which raises the overlay and counts the reply that must take it down. A matching report from the
 * hub builds the form again from the store.
 */
#include "zwave/screens/ZWaveDeviceSetConfiguration.h"

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/texts/LanguageManager.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListItem.h"
#include "ui/frame/PageFrame.h"
#include "ui/dialogs/PopListView.h"
#include "ui/widgets/TopBar.h"
#include "ui/base/UITemplateLayout.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/screens/ZWaveDeviceSettings.h"
#include "zwave/screens/ZWaveDeviceView.h"
#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveRecords.h"
#include "zwave/store/ZWaveText.h"

namespace {

constexpr int kTextNoHelp = 523;
constexpr int kTextCannotSet = 524;
constexpr float kLabelFont = 32;
constexpr const char* kValueButton = "m_ButtonValue";
constexpr const char* kValueText = "pValue";

// Types whose typed text is sent as it changes. A type that is neither here nor list, bool or
// button gets the taller row with a Submit button instead.
bool isEditType(const std::string& type) {
  return type == "byte" || type == "short" || type == "int" || type == "decimal" || type == "raw" ||
         type == "string";
}

// Brings a stored JSON value to the text the rows show and compare with. Null, arrays and objects
// give an empty text.
std::string valueText(const Json::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isBool()) return v.asBool() ? "true" : "false";
  // Asked for unsigned first, since a number above the signed 64-bit range would make asInt64
  // throw; a negative one is no UInt64 and takes the signed path.
  if (v.isIntegral()) return v.isUInt64() ? std::to_string(v.asUInt64()) : std::to_string(v.asInt64());
  if (v.isDouble()) {
    std::string t = std::to_string(v.asDouble());
    // to_string writes six decimals: 2.5 gives "2.500000" and is cut to "2.5". A tiny 0.0000001
    // gives "0.000000", is cut to "0." and then loses its point. The cut stops at the point, so
    // zeros before it stay.
    t.erase(t.find_last_not_of('0') + 1);
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
  }
  return "";
}

// Takes only the id, so a message box can call it after the configuration screen is gone.
void openSettingsOf(int deviceId) {
  ZWaveDeviceSettings* view = ZWaveDeviceSettings::create(cocos2d::Director::getInstance()->getVisibleSize(), deviceId);
  if (view)
    GlobalMethod::getInstance()->setMainContent(view, ZWaveDeviceSettings::kViewName, ZWaveDeviceSettings::kViewName,
                                                true);
}

}  // namespace

ZWaveDeviceSetConfiguration* ZWaveDeviceSetConfiguration::create(const cocos2d::Size& size, int id) {
  auto* view = new (std::nothrow) ZWaveDeviceSetConfiguration();
  if (view && view->init(size, id)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

// Covers a screen destroyed while still registered; normally onExit has taken it off already. The
// manager would otherwise keep a listener that no longer exists.
ZWaveDeviceSetConfiguration::~ZWaveDeviceSetConfiguration() {
  if (abm::EventCustonListenerManager::isRegisteredAnywhere(this))
    abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool ZWaveDeviceSetConfiguration::init(const cocos2d::Size& size, int id) {
  if (!BaseLayout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  // The id comes first because loading looks the device up by it, and the list must exist before
  // loading, which ends by filling it.
  deviceId = id;
  setName(kViewName);
  setContentSize(size);
  setTouchEnabled(true);
  topBar = PageFrame::addTitleBar(this, size, getLangString(zwavetext::kConfiguration));
  PageFrame::addBackButton(topBar, [this] { openDeviceSettings(); });
  list = PageFrame::addList(this, size);
  loadConfiguration();
  return true;
}

// Goes from the manufacturer table to the product's file by the three ids of the device, then
// reads the parameters from that file. No path leaves the values empty, which is the case onEnter
// reports.
void ZWaveDeviceSetConfiguration::loadConfiguration() {
  ZWaveDevice device = ZWaveData::getInstance()->getDevice(deviceId);
  cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
  std::string table = files->getStringFromFile(ZWaveConfigReader::kManufacturerTable);
  std::string path = ZWaveConfigReader::productFile(table, device.manufacturerId, device.productType,
                                                    device.productId, &tableReadable);
  if (!path.empty())
    values = ZWaveConfigReader::readValues(files->getStringFromFile(ZWaveConfigReader::kConfigRoot + path));
  // An unreadable table is told like a product without parameters: an
  // empty page would leave the user guessing.
  nothingToSet = values.empty();
  if (!tableReadable) cocos2d::log("ZWaveDeviceSetConfiguration: %s unreadable", ZWaveConfigReader::kManufacturerTable);
  buildForm();
}

// The message for an empty form waits until the screen is entered, since loading runs inside init,
// before the screen is shown. The flag is cleared first, so entering again does not repeat it.
void ZWaveDeviceSetConfiguration::onEnter() {
  BaseLayout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  if (nothingToSet) {
    nothingToSet = false;
    // The box can outlast this screen, so its callback holds a copy of the id and not the screen.
    int id = deviceId;
    PopListView::showMessage(getLangString(kTextCannotSet), "", [id](cocos2d::Ref*) { openSettingsOf(id); });
  }
}

void ZWaveDeviceSetConfiguration::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  BaseLayout::onExit();
}

void ZWaveDeviceSetConfiguration::onBack(cocos2d::Ref*) {
  ZWaveDeviceView* view = ZWaveDeviceView::create(cocos2d::Director::getInstance()->getVisibleSize(), deviceId);
  if (view) GlobalMethod::getInstance()->setMainContent(view, "ZWaveDeviceView", "ZWaveDeviceView", true);
}

void ZWaveDeviceSetConfiguration::openDeviceSettings() { openSettingsOf(deviceId); }

// Looks the device up afresh on each call, so a rebuilt form shows what the store holds now. The
// value is the one at instance 1 of the configuration class, under the parameter's index.
std::string ZWaveDeviceSetConfiguration::currentValue(const ZWaveConfigValue& value) const {
  ZWaveDevice device = ZWaveData::getInstance()->getDevice(deviceId);
  return valueText(ZWaveData::readClassValue(device.parameters, 1, kZWaveClassConfiguration,
                                             value.indexNumber));
}

// Makes every row anew, so a pointer to a row or its text must not be kept across a call;
// shownValue and pick search by name for this reason.
void ZWaveDeviceSetConfiguration::buildForm() {
  list->removeAllItems();
  float w = getContentSize().width;
  for (size_t i = 0; i < values.size(); ++i) {
    // Read-only parameters get no row but keep their position. If values[0] is read-only, the
    // first row in the list is "value1", so a list position must not be used as an index into the
    // values.
    if (values[i].readOnly == "true") continue;
    list->pushBackCustomItem(buildRow(i, w));
  }
  list->refreshView();
}

// Lays out one row: the lower 100 units hold the control, the part above them the label and the
// help button. What the control is depends on the parameter's type.
cocos2d::ui::Layout* ZWaveDeviceSetConfiguration::buildRow(size_t i, float w) {
  const ZWaveConfigValue& value = values[i];
  bool other = value.type != "list" && value.type != "bool" && value.type != "button" && !isEditType(value.type);
  auto* label = cocos2d::ui::Text::create(value.label, "fonts/arial.ttf", kLabelFont);
  label->setColor(whiteColor3);
  float labelWidth = label->getContentSize().width;
  // Counts the extra lines a long label needs. With w = 640 the label has 550: a label 1200 wide
  // gives 1200 / 550 = 2 extra lines, so a plain row is 168 + 64 = 232 high and the label box 50 +
  // 64 = 114. A label that fits gives 0 and the fixed heights 200 or 300.
  int extra = labelWidth > w - 90 ? static_cast<int>(labelWidth / (w - 90)) : 0;
  float height = (other ? 268 : 168) + 32.0f * (extra > 0 ? extra : 1);
  if (extra == 0) height = other ? 300 : 200;
  float labelHeight = 50 + 32.0f * extra;
  auto* row = cocos2d::ui::Layout::create();
  row->setName("value" + std::to_string(i));
  row->setContentSize(cocos2d::Size(w, height));
  float lower = 100;  // the lower part holds the control
  // Middle of the upper part: 150 in a row 200 high. In a 300 row it would be 200 and is raised to
  // 250, which leaves the band around 150 to the Submit button.
  float labelMiddle = lower + (height - lower) / 2 + (other ? 50 : 0);
  if (extra > 0) {
    label->ignoreContentAdaptWithSize(false);
    label->setContentSize(cocos2d::Size(w - 90, labelHeight));
  }
  label->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  label->setPosition(cocos2d::Vec2(30, std::min(labelMiddle, height - labelHeight / 2)));
  row->addChild(label);
  auto* arrow = cocos2d::ui::ImageView::create("video-setting-arrow-icon.png");
  arrow->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  arrow->setPosition(cocos2d::Vec2(w - 30, label->getPositionY()));
  row->addChild(arrow);
  // A button without a picture over the whole upper part, so a tap on the label or the arrow opens
  // the help.
  auto* help = cocos2d::ui::Button::create();
  help->setName("help");
  help->setScale9Enabled(true);
  help->setContentSize(cocos2d::Size(w, height - lower));
  help->setPosition(cocos2d::Vec2(w / 2, lower + (height - lower) / 2));
  // The callback owns a copy of the text and does not refer back into the values.
  std::string helpText = value.help;
  help->addClickEventListener([helpText](cocos2d::Ref*) {
    PopListView::showMessage(helpText.empty() ? getLangString(kTextNoHelp) : helpText, "", nullptr);
  });
  row->addChild(help);
  std::string current = currentValue(value);
  if (value.type == "list" || value.type == "bool") {
    // Stays "select" when the stored text matches none of the list's labels, so the row does not
    // claim a choice that the file does not offer.
    std::string shown = "select";
    if (value.type == "bool") {
      // Both spellings count as off, since valueText turns a JSON bool into "false" while a bool
      // parameter is sent as "0".
      shown = current == "0" || current == "false" ? "Off" : "On";
    } else {
      for (const ZWaveConfigOption& item : value.items)
        if (item.label == current) shown = current;
    }
    auto* button = cocos2d::ui::Button::create();
    button->setName(kValueButton);
    button->setScale9Enabled(true);
    button->setContentSize(cocos2d::Size(w, lower));
    button->setPosition(cocos2d::Vec2(w / 2, lower / 2));
    auto* text = cocos2d::ui::Text::create(shown, uiFontName, 28);
    text->setName(kValueText);
    text->setColor(textGrey);
    text->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
    text->setPosition(cocos2d::Vec2(w - 75, lower / 2));
    button->addChild(text);
    button->addClickEventListener([this, i](cocos2d::Ref*) { openPickList(i); });
    row->addChild(button);
  } else if (value.type == "button") {
    auto* button = cocos2d::ui::Button::create("buttonbg.png");
    button->setName("press");
    button->setScale9Enabled(true);
    button->setContentSize(cocos2d::Size(200, 80));
    button->setTitleText("Button");
    button->setTitleFontSize(32);
    button->setTag(value.indexNumber);
    button->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
    button->setPosition(cocos2d::Vec2(w - 60, lower / 2));
    // Works on touch events rather than clicks, because the device is told of the press and of the
    // release separately.
    button->addTouchEventListener([this, i](cocos2d::Ref* sender, cocos2d::ui::Widget::TouchEventType type) {
      auto* b = static_cast<cocos2d::ui::Button*>(sender);
      if (type == cocos2d::ui::Widget::TouchEventType::BEGAN) {
        b->setOpacity(100);
        pressButton(i, true);
      } else if (type == cocos2d::ui::Widget::TouchEventType::ENDED ||
                 type == cocos2d::ui::Widget::TouchEventType::CANCELED) {
        // A cancelled touch releases too: the device must not stay pressed.
        b->setOpacity(255);
        pressButton(i, false);
      }
    });
    row->addChild(button);
  } else {
    // The field starts with the stored value, followed by the units from the file.
    auto* edit = ItemPopEditBox::createWithText("", current, value.units);
    edit->setName("edit");
    edit->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
    edit->setPosition(cocos2d::Vec2(w / 2, lower / 2));
    if (other) {
      // The edit row in the lower part like every edit row; "Submit" above
      // it, in the taller row's extra band.
      auto* submitButton = cocos2d::ui::Button::create("zwave_device/zwave_device_bt_off.png");
      submitButton->setName("submit");
      submitButton->setTitleText("Submit");
      submitButton->setTitleFontSize(32);
      submitButton->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
      submitButton->setPosition(cocos2d::Vec2(w - 60, lower + 50));
      // The field is a sibling in the same row and goes with it, so the raw pointer lasts as long
      // as this button. Submit is added after the help button and lies over it, so it gets the
      // touch where the two overlap.
      submitButton->addClickEventListener([this, i, edit](cocos2d::Ref*) { submit(i, edit->getText()); });
      row->addChild(submitButton);
    } else {
      // For the known edit types the field's change callback sends directly, after the range check
      // in editNumber.
      edit->setChangedCallback([this, i](const std::string& text) { editNumber(i, text); });
    }
    row->addChild(edit);
  }
  row->addChild(UITemplateLayout::createLine(cocos2d::Size(w, 1), whiteColor3, 100, 30));
  return row;
}

// Searches by row name, since skipped read-only parameters make list positions and value indexes
// differ. A missing row, or a row without a pick button, gives an empty text.
std::string ZWaveDeviceSetConfiguration::shownValue(size_t valueIndex) const {
  cocos2d::Node* row = nullptr;
  for (cocos2d::Node* item : list->getItems())
    if (item->getName() == "value" + std::to_string(valueIndex)) row = item;
  cocos2d::Node* button = row ? row->getChildByName(kValueButton) : nullptr;
  auto* text = button ? dynamic_cast<cocos2d::ui::Text*>(button->getChildByName(kValueText)) : nullptr;
  return text ? text->getString() : "";
}

// Offers Off and On for a bool and the file's labels for a list. Each item is named after its
// label, and that name is what the close callback passes to pick.
void ZWaveDeviceSetConfiguration::openPickList(size_t valueIndex) {
  if (valueIndex >= values.size()) return;
  const ZWaveConfigValue& value = values[valueIndex];
  std::vector<std::string> labels;
  if (value.type == "bool") {
    labels = {"Off", "On"};
  } else {
    for (const ZWaveConfigOption& item : value.items) labels.push_back(item.label);
  }
  cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
  PopListView* picker = PopListView::create();
  if (!scene || !picker) return;
  picker->setName("select");
  // Marks the current choice; a row that shows "select" matches no label unless the file has one
  // of that name, and then nothing is marked.
  std::string shown = shownValue(valueIndex);
  for (size_t k = 0; k < labels.size(); ++k) {
    PopListItem* item = PopListItem::create(labels[k]);
    item->setName(labels[k]);
    picker->addCustomItem(item);
    if (labels[k] == shown) picker->setSelectedIndex(static_cast<int>(k));
  }
  picker->updateLayout();
  // The pick list lives in the scene: it must not call into a screen that
  // was replaced meanwhile, so it finds the screen again by name.
  int id = deviceId;
  // Closing without a choice sends nothing. Otherwise the running scene is walked from its root
  // until a configuration screen with the same device id turns up; one opened for another device
  // is passed over, and if none is left the pick is dropped.
  picker->setCloseCallback([valueIndex, id](cocos2d::Ref* sender) {
    auto* dialog = dynamic_cast<PopListView*>(sender);
    cocos2d::ui::Widget* chosen = dialog ? dialog->getSelectedItem() : nullptr;
    cocos2d::Scene* running = cocos2d::Director::getInstance()->getRunningScene();
    if (!chosen || !running) return;
    std::vector<cocos2d::Node*> stack = {running};
    while (!stack.empty()) {
      cocos2d::Node* n = stack.back();
      stack.pop_back();
      auto* screen = dynamic_cast<ZWaveDeviceSetConfiguration*>(n);
      if (screen && screen->deviceId == id) {
        screen->pick(valueIndex, chosen->getName());
        return;
      }
      for (cocos2d::Node* c : n->getChildren()) stack.push_back(c);
    }
  });
  scene->addChild(picker, 10);
  // A pick on a list left open over the next screen would set the value
  // of a device the user has left.
  holdBox(picker);
}

// Checks the label against the choices before anything changes, so an unknown one neither alters
// the row nor reaches the hub.
void ZWaveDeviceSetConfiguration::pick(size_t valueIndex, const std::string& label) {
  if (valueIndex >= values.size()) return;
  const ZWaveConfigValue& value = values[valueIndex];
  Json::Value sent;
  if (value.type == "bool") {
    if (label != "On" && label != "Off") return;
    // A bool travels as the text "1" or "0", a list choice as its label.
    sent = label == "On" ? "1" : "0";
  } else {
    bool known = false;
    for (const ZWaveConfigOption& item : value.items) known = known || item.label == label;
    if (!known) return;
    sent = label;
  }
  // The row shows the pick at once, ahead of the reply. A later report of a configuration value
  // replaces it with what the store holds.
  for (cocos2d::Node* item : list->getItems()) {
    if (item->getName() != "value" + std::to_string(valueIndex)) continue;
    cocos2d::Node* button = item->getChildByName(kValueButton);
    if (auto* text = button ? dynamic_cast<cocos2d::ui::Text*>(button->getChildByName(kValueText)) : nullptr)
      text->setString(label);
  }
  send(value, sent, true);
}

void ZWaveDeviceSetConfiguration::editNumber(size_t valueIndex, const std::string& text) {
  // An emptied field is not a value: nothing is sent and no message shown.
  if (valueIndex >= values.size() || text.empty()) return;
  const ZWaveConfigValue& value = values[valueIndex];
  if (!ZWaveConfigReader::numberFits(value, text)) {
    PopListView::showMessage(kOutOfRange, "", nullptr);
    return;
  }
  send(value, text, true);
}

// These types have no range check here, so the text goes out as typed, an empty one too.
void ZWaveDeviceSetConfiguration::submit(size_t valueIndex, const std::string& text) {
  if (valueIndex >= values.size()) return;
  send(values[valueIndex], text, true);
}

void ZWaveDeviceSetConfiguration::pressButton(size_t valueIndex, bool down) {
  if (valueIndex >= values.size()) return;
  // Sent as a JSON bool, and without an overlay: press and release follow each other and neither
  // is counted as an awaited reply.
  send(values[valueIndex], down, false);
}

// Builds the request for one parameter and addresses it to the hub that owns the device. The node
// id is taken from the store at the time of sending.
void ZWaveDeviceSetConfiguration::send(const ZWaveConfigValue& value, const Json::Value& v, bool overlay) {
  ZWaveDevice device = ZWaveData::getInstance()->getDevice(deviceId);
  Json::Value body(Json::objectValue);
  body["deviceId"] = deviceId;
  body["nodeId"] = device.node_id;
  body["instance"] = 1;
  body["classId"] = kZWaveClassConfiguration;
  body["index"] = value.indexNumber;
  body["value"] = v;
  bool sent = GatewayLinkPort::get()->sendFrame(FRAME_CMD_ZWAVE_SET_VALUE, FRAME_CMD_REQ, jsonToString(body),
                                                GatewayFrame::kModeAes, device.addr_id);
  // A refused frame gets no reply, so it returns before the count rises and no overlay is left
  // waiting.
  if (!sent) {
    PopListView::showMessage(getLangString(zwavetext::kCannotConnect), "", nullptr);
    return;
  }
  if (!overlay) return;
  // Counted rather than flagged, because a second change may go out before the first is answered:
  // two sends make 2, and each reply takes one off.
  ++awaitingReplies;
  LoadingLayer::show(false, true, kOverlaySeconds);
}

// Replies from the device's hub or the server; reports of this node's
// configuration values from its hub.
void ZWaveDeviceSetConfiguration::onEvent(EventCustonServerFrame* frame) {
  if (!frame) return;
  ZWaveDevice device = ZWaveData::getInstance()->getDevice(deviceId);
  int sender = frame->getSender();
  // Frames from other hubs stop here; the same node id may exist in another hub's network.
  if (sender != GatewayFrame::kServerAddrId && sender != device.addr_id) return;
  Json::Value body = stringToJson(frame->getBody());
  if (frame->getCmd() == FRAME_CMD_ZWAVE_SET_VALUE && frame->getType() == FRAME_CMD_RES) {
    // With nothing counted, the reply belongs to a button press or to another screen. Returning
    // here also keeps the count from going below zero.
    if (awaitingReplies == 0) return;
    --awaitingReplies;
    LoadingLayer::hide();
    if (!jsonfields::isStatusOk(body)) PopListView::showMessage(getLangString(zwavetext::kOffline), "", nullptr);
    return;
  }
  if (frame->getCmd() != FRAME_CMD_ZWAVE_REPORT || frame->getType() != FRAME_CMD_REQ) return;
  // The envelope must speak of a changed value on this device's hub before its data is looked at.
  if (zwjson::i32(body, "type") != kZWaveEventValueChanged || zwjson::i32(body, "addrId") != device.addr_id) return;
  const Json::Value& data = jsonfields::member(body, "data");
  uint32_t home = 0;
  // The home id has to be readable as well as equal, so a report without one is not taken for this
  // network.
  if (!zwjson::readU32(jsonfields::member(data, "homeId"), &home) || home != device.home_id) return;
  if (zwjson::i32(data, "nodeId") != device.node_id || zwjson::i32(data, "instance") != 1 ||
      zwjson::i32(data, "classId") != kZWaveClassConfiguration)
    return;
  // The reported value itself is not read here; the rows take theirs from the store through
  // currentValue.
  buildForm();
}
