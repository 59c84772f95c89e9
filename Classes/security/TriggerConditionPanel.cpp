/*
 * Builds the panel in which the user edits one trigger condition, in a form chosen by the value
 * definition. The builders first fill a condition that is not loaded with defaults, and the range
 * and thermostat forms draw their controls from what it then holds, so the defaults must be
 * written first. Taps and slider moves write straight into the JSON behind context.condition; no
 * later step collects the values. The listeners keep that raw pointer, so the condition must
 * outlive the panel, while other context data they need is copied.
 */
#include "security/TriggerConditionPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "security/AutomationJson.h"
#include "security/PickList.h"
#include "security/RangeSlider.h"
#include "security/TriggerCondition.h"
#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"

using automationjson::at;

namespace {

// The numbers are matched against "generateValueType" in the value definition, so they may not be
// renumbered; a number not listed here gets no panel from create.
enum Kind { kFixed = 0, kList = 1, kRange = 2, kThermostat = 5 };
constexpr const char* kSelected = "tool-select-icon.png";
constexpr const char* kUnselected = "tool-unselect-icon.png";

cocos2d::ui::Text* label(const std::string& text, int size, const cocos2d::Vec2& anchor, const cocos2d::Vec2& at) {
  auto* t = cocos2d::ui::Text::create(text, uiFontName, size);
  t->setColor(whiteColor3);
  t->setAnchorPoint(anchor);
  t->setPosition(at);
  return t;
}

// The empty text marks a code this panel does not know; createCompareBlock tests for it and gives
// such a button neither a selected mark nor a listener.
const char* compareName(int code) {
  if (code == kCompareGreaterThan) return "Greater than";
  if (code == kCompareLessThan) return "Less than";
  return "";
}

RangeSlider::Range rangeOf(const Json::Value& valueDef) {
  RangeSlider::Range r;
  r.min = automationjson::toFloat(at(valueDef, "min"));
  r.max = automationjson::toFloat(at(valueDef, "max"));
  r.isInt = automationjson::toBool(at(valueDef, "isInt"));
  return r;
}

}  // namespace

// A definition without a readable type counts as -1 and ends in the default, so the caller has to
// expect null.
cocos2d::ui::Layout* TriggerConditionPanel::create(const Context& context) {
  switch (automationjson::toInt(at(context.valueDef.trigger, "generateValueType"), -1)) {
    case kFixed: return createFixed(context);
    case kList: return createList(context);
    case kRange: return createRange(context);
    case kThermostat: return createThermostat(context);
    default: return nullptr;
  }
}

cocos2d::ui::Layout* TriggerConditionPanel::panelFrame(const Context& context, float height, float deviceRowY) {
  float w = context.width;
  auto* panel = cocos2d::ui::Layout::create();
  panel->setName("conditionPanel");
  panel->setContentSize(cocos2d::Size(w, height));
  panel->addChild(label(context.device.name, 32, cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(30, deviceRowY)));
  auto* change = cocos2d::ui::ImageView::create("zwave_device_bt_settings.png");
  change->setName("device");
  change->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  change->setPosition(cocos2d::Vec2(w - 30, deviceRowY));
  change->setTouchEnabled(true);
  std::function<void()> choose = context.chooseDevice;
  change->addClickEventListener([choose](cocos2d::Ref*) {
    if (choose) choose();
  });
  panel->addChild(change);
  panel->addChild(UITemplateLayout::createLine(cocos2d::Size(w, 1), cocos2d::Color3B::WHITE, 100, 30));
  return panel;
}

// Fills the bottom 100 of the panel: a button of height 100 centred at 50. It returns the value
// text, so that a caller can change it later; the button itself is found by its name, as
// createList does. With a null onClick the row gets no listener here.
cocos2d::ui::Text* TriggerConditionPanel::addValueRow(const Context& context, cocos2d::ui::Layout* panel,
                                                      const std::string& value, std::function<void()> onClick) {
  float w = context.width;
  auto* button = cocos2d::ui::Button::create();
  button->setName("valueButton");
  button->setScale9Enabled(true);
  button->setContentSize(cocos2d::Size(w, 100));
  button->setPosition(cocos2d::Vec2(w / 2, 50));
  button->setZoomScale(0);
  if (onClick) button->addClickEventListener([onClick = std::move(onClick)](cocos2d::Ref*) { onClick(); });
  button->addChild(label(context.valueDef.valueName, 32, cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(30, 50)));
  auto* arrow = cocos2d::ui::ImageView::create("video-setting-arrow-icon.png");
  arrow->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  arrow->setPosition(cocos2d::Vec2(w - 30, 50));
  button->addChild(arrow);
  auto* text = cocos2d::ui::Text::create(value, uiFontName, 28);
  text->setColor(cocos2d::Color3B::GRAY);
  text->setAnchorPoint(cocos2d::Vec2(1, 0.5f));
  text->setPosition(cocos2d::Vec2(w - 75, 50));
  text->setName("value");
  button->addChild(text);
  panel->addChild(button);
  return text;
}

// Makes item 0 refer to the value of this definition. Keys that come back negative are stored as
// 0, while a null value or a negative compare code leaves "value" or "compare" as it was.
void TriggerConditionPanel::fillKeyDefaults(const Context& context, const Json::Value& value) {
  Json::Value& item = TriggerCondition::firstItem(*context.condition);
  for (const char* key : {"instance", "classId", "index"}) {
    item[key] = static_cast<Json::UInt>(std::max(0, automationjson::toByte(at(context.valueDef.trigger, key))));
  }
  if (!value.isNull()) item["value"] = value;
  int compare = TriggerCondition::defaultCompare(context.valueDef.trigger);
  if (compare >= 0) item["compare"] = static_cast<Json::UInt>(compare);
}

// --- Fixed value ---------------------------------------------------------------

cocos2d::ui::Layout* TriggerConditionPanel::createFixed(const Context& context) {
  const Json::Value& value = at(context.valueDef.trigger, "value");
  if (!context.loaded) {
    Json::Value v;
    // A string or bool is taken as it is, a whole number as int. INT32_MIN stands for a number
    // that could not be read; that case, like 2.5 or an object, leaves v null and fillKeyDefaults
    // then sets no "value".
    if (value.isString() || value.isBool()) v = value;
    int n = automationjson::toInt(value, INT32_MIN);
    if (value.isIntegral() && n != INT32_MIN) v = n;
    fillKeyDefaults(context, v);
  }
  cocos2d::ui::Layout* panel = panelFrame(context, 150, 125);
  addValueRow(context, panel, value.isString() ? value.asString() : "", nullptr);
  return panel;
}

// --- Value list ----------------------------------------------------------------

std::string TriggerConditionPanel::listValueName(const Json::Value& valueDef, const Json::Value& condition, bool loaded) {
  const Json::Value& list = at(valueDef, "valueList");
  if (!loaded) return automationjson::toText(at(at(list, 0u), "valueName"));
  const Json::Value& items = at(condition, "trigger");
  if (!list.isArray()) return "";
  for (const Json::Value& entry : list) {
    const Json::Value& append = at(entry, "append");
    // Null and an empty array count as equal here, because choosing an entry without items leaves
    // "trigger" null while its "append" may be []. Otherwise the whole arrays must be equal, item
    // for item and in the same order.
    bool emptyBoth = (append.isNull() || (append.isArray() && append.empty())) &&
                     (items.isNull() || (items.isArray() && items.empty()));
    if (append == items || emptyBoth) return automationjson::toText(at(entry, "valueName"));
  }
  return "";
}

cocos2d::ui::Layout* TriggerConditionPanel::createList(const Context& context) {
  Json::Value* condition = context.condition;
  // A copy, because the listeners below use the list after this call has returned, when the
  // context may be gone.
  Json::Value list = at(context.valueDef.trigger, "valueList");
  auto setItems = [condition](const Json::Value& append) {
    if (!condition->isObject()) *condition = Json::Value(Json::objectValue);
    Json::Value& items = (*condition)["trigger"];
    items = Json::Value();  // an entry without items leaves it empty
    // Starting from null makes a choice replace the earlier items instead of adding to them: an
    // entry with two items chosen after one with three leaves two.
    if (append.isArray() && !append.empty())
      for (const Json::Value& item : append) items.append(item);
  };
  if (!context.loaded) setItems(at(at(list, 0u), "append"));
  cocos2d::ui::Layout* panel = panelFrame(context, 150, 125);
  std::string shown = listValueName(context.valueDef.trigger, *condition, context.loaded);
  cocos2d::ui::Text* text = addValueRow(context, panel, shown, nullptr);
  auto* button = static_cast<cocos2d::ui::Button*>(panel->getChildByName("valueButton"));
  button->addClickEventListener([list, setItems, text](cocos2d::Ref*) {
    std::vector<PickList::Item> items;
    for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
      std::string name = automationjson::toText(at(list[i], "valueName"));
      // The tag is the entry's index in list, so two entries with the same name still lead to
      // their own items.
      items.push_back({name, name, static_cast<int>(i)});
    }
    PickList::show(items, kPickListName, [list, setItems, text](const std::string& name, int tag) {
      const Json::Value& entry = at(list, static_cast<Json::ArrayIndex>(tag));
      if (!entry.isObject()) return;
      setItems(at(entry, "append"));
      text->setString(name);
    });
  });
  return panel;
}

// --- Range ---------------------------------------------------------------------

int TriggerConditionPanel::presentValue(const Json::Value& value, float min, float max) {
  float v = automationjson::toNumber(value);
  float lo = std::min(min, max), hi = std::max(min, max);
  // The limits are rounded inwards so that the result is whole and in range: 0.5 to 9.5 becomes 1
  // to 9, and 12 gives 9. When no whole number lies between them, as with 2.2 to 2.8, the upper
  // limit is raised to the lower one (3), since std::clamp needs its limits in order. The cast
  // drops the fraction, 4.7 to 4.
  return static_cast<int>(std::clamp(v, std::ceil(lo), std::floor(hi) < std::ceil(lo) ? std::ceil(lo) : std::floor(hi)));
}

int TriggerConditionPanel::compareRows(const Json::Value& valueDef) {
  const Json::Value& codes = at(valueDef, "compareValueType");
  // Two codes share a row, rounded up: 3 codes give (3 + 1) / 2 = 2 rows. An empty array or a
  // single code still takes 1.
  return codes.isArray() ? std::max(1, static_cast<int>((codes.size() + 1) / 2)) : 1;
}

cocos2d::ui::Layout* TriggerConditionPanel::createRange(const Context& context) {
  float w = context.width;
  RangeSlider::Range range = rangeOf(context.valueDef.trigger);
  if (!context.loaded) {
    // A new condition starts from the device's present value. The max with 0 comes before the cast
    // to uint8_t, which would turn -1 into 255.
    Json::Value present = AutomationStore::classValue(
        context.device.parameters, static_cast<uint8_t>(std::max(0, automationjson::toByte(at(context.valueDef.trigger, "instance")))),
        static_cast<uint8_t>(std::max(0, automationjson::toByte(at(context.valueDef.trigger, "classId")))),
        static_cast<uint8_t>(std::max(0, automationjson::toByte(at(context.valueDef.trigger, "index")))));
    fillKeyDefaults(context, presentValue(present, range.min, range.max));
  }
  int rows = compareRows(context.valueDef.trigger);
  cocos2d::ui::Layout* panel = panelFrame(context, rows * 50 + 150, 175);
  panel->addChild(label(context.valueDef.valueName, 32, cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(30, 75)));
  auto* text = label("", 32, cocos2d::Vec2(1, 0.5f), cocos2d::Vec2(w - 30, 75));
  text->setName("value");
  panel->addChild(text);
  Json::Value* condition = context.condition;
  float value = automationjson::toNumber(at(at(at(*condition, "trigger"), 0u), "value"));
  auto* slider = RangeSlider::create(range, value, text, [condition, range](int sliderPercent) {
    float v = RangeSlider::storedValueAt(range, sliderPercent);
    // The item is looked up at each move instead of being kept, since firstItem may rebuild the
    // array and a held reference would then dangle.
    Json::Value& item = TriggerCondition::firstItem(*condition);
    item["value"] = range.isInt ? Json::Value(static_cast<int>(v)) : Json::Value(static_cast<double>(v));
  });
  slider->setPosition(cocos2d::Vec2(w / 2, 25));
  panel->addChild(slider);
  cocos2d::ui::Layout* block = createCompareBlock(context, rows);
  block->setPosition(cocos2d::Vec2(0, rows * 50 + 100));
  panel->addChild(block);
  return panel;
}

// --- Thermostat ----------------------------------------------------------------

int TriggerConditionPanel::thermostatStep(float value, float min, float max, int step) {
  int lo = static_cast<int>(min), hi = static_cast<int>(max);
  // A float beyond the range of int, or NaN, has no defined conversion to int, so it is bounded,
  // or made 0, before the cast.
  int t = static_cast<int>(std::isfinite(value) ? std::clamp(value, -2.0e9f, 2.0e9f) : 0);
  // Only the sign of step counts, and 0 just brings the value into range. With limits 5 and 30,
  // 21.6 and step 1 give 21 and then 22, while 30 stays 30.
  t = std::max(std::min(t, hi), lo);
  if (step > 0) t = std::min(t + 1, hi);
  if (step < 0) t = std::max(t - 1, lo);
  return t;
}

cocos2d::ui::Layout* TriggerConditionPanel::createThermostat(const Context& context) {
  float w = context.width;
  float min = automationjson::toFloat(at(context.valueDef.trigger, "min"));
  float max = automationjson::toFloat(at(context.valueDef.trigger, "max"));
  if (!context.loaded) {
    Json::Value present = AutomationStore::classValue(
        context.device.parameters, static_cast<uint8_t>(std::max(0, automationjson::toByte(at(context.valueDef.trigger, "instance")))),
        static_cast<uint8_t>(std::max(0, automationjson::toByte(at(context.valueDef.trigger, "classId")))),
        static_cast<uint8_t>(std::max(0, automationjson::toByte(at(context.valueDef.trigger, "index")))));
    fillKeyDefaults(context, presentValue(present, min, max));
  }
  int rows = compareRows(context.valueDef.trigger);
  cocos2d::ui::Layout* panel = panelFrame(context, rows * 50 + 100, 125);
  panel->addChild(label(context.valueDef.valueName, 32, cocos2d::Vec2(0, 0.5f), cocos2d::Vec2(30, 25)));
  Json::Value* condition = context.condition;
  float stored = automationjson::toNumber(at(at(at(*condition, "trigger"), 0u), "value"));
  auto* text = label(std::to_string(thermostatStep(stored, min, max, 0)), 32, cocos2d::Vec2(0.5f, 0.5f),
                     cocos2d::Vec2(0.8f * w, 25));
  text->setName("value");
  panel->addChild(text);
  auto addStep = [&](const char* image, const char* name, float x, int step) {
    auto* button = cocos2d::ui::Button::create(image);
    button->setName(name);
    button->setPosition(cocos2d::Vec2(x, 25));
    // Each tap starts from the value in the condition, so taps add up: 21, 22, 23. The captures
    // are by value because the listener outlives this function.
    button->addClickEventListener([condition, text, min, max, step](cocos2d::Ref*) {
      Json::Value& item = TriggerCondition::firstItem(*condition);
      int t = thermostatStep(automationjson::toNumber(at(item, "value")), min, max, step);
      item["value"] = t;
      text->setString(std::to_string(t));
    });
    panel->addChild(button);
  };
  addStep("zwave_device/zwave_device_thermostat_temperature_add.png", "plus", 0.6f * w + 60, 1);
  addStep("zwave_device/zwave_device_thermostat_temperature_sub.png", "minus", w - 60, -1);
  cocos2d::ui::Layout* block = createCompareBlock(context, rows);
  block->setPosition(cocos2d::Vec2(0, rows * 50 + 50));
  panel->addChild(block);
  return panel;
}

// --- Compare block -------------------------------------------------------------

cocos2d::ui::Layout* TriggerConditionPanel::createCompareBlock(const Context& context, int rows) {
  float w = context.width;
  auto* block = cocos2d::ui::Layout::create();
  block->setName("compare");
  block->setContentSize(cocos2d::Size(w, rows * 50));
  Json::Value* condition = context.condition;
  const Json::Value& codes = at(context.valueDef.trigger, "compareValueType");
  std::vector<int> list;
  if (codes.isArray()) {
    for (const Json::Value& c : codes) list.push_back(automationjson::toId(c));
  } else {
    list.push_back(automationjson::toId(codes));
    int code = list[0];
    // A single code is the only choice, loaded or not.
    if (code == kCompareLessThan || code == kCompareGreaterThan) TriggerCondition::firstItem(*condition)["compare"] = code;
  }
  int current = automationjson::toId(at(at(at(*condition, "trigger"), 0u), "compare"));
  std::vector<cocos2d::Sprite*> marks;
  for (size_t i = 0; i < list.size(); ++i) {
    int code = list[i];
    // Column c alternates 0 and 1, and row r counts from 1: i = 0 and 1 fall in row 1, i = 2 in
    // row 2. With 2 rows the centres are at y 25 and -25, and x is 0.25 w or 0.75 w.
    int c = static_cast<int>(i % 2), r = static_cast<int>((i + 2) / 2);
    auto* button = cocos2d::ui::Button::create();
    button->setScale9Enabled(true);
    button->setContentSize(cocos2d::Size(w * 0.5f, 50));
    button->setName(std::string("compare") + std::to_string(code));
    button->setTag(static_cast<int>(i));
    float y = codes.isArray() ? (rows - r) * 50 - 25 : -25;
    button->setPosition(cocos2d::Vec2(w * (c * 0.5f + 0.25f), y));
    // The name test is needed because an unusable code and a missing "compare" can both be -1 and
    // would match.
    auto* mark = cocos2d::Sprite::create(code == current && compareName(code)[0] ? kSelected : kUnselected);
    mark->setName("mark");
    mark->setPosition(cocos2d::Vec2(0.1f * w, 25));
    mark->setScale(0.7f);
    button->addChild(mark);
    button->addChild(label(compareName(code), 32, cocos2d::Vec2(0.5f, 0.5f), cocos2d::Vec2(0.3f * w, 25)));
    marks.push_back(mark);
    block->addChild(button);
  }
  if (!codes.isArray()) return block;  // the single choice has no action
  // A second loop, because each listener copies marks and needs it complete.
  for (size_t i = 0; i < list.size(); ++i) {
    int code = list[i];
    if (!compareName(code)[0]) continue;
    auto* button = static_cast<cocos2d::ui::Button*>(block->getChildByName(std::string("compare") + std::to_string(code)));
    button->addClickEventListener([condition, code, marks, i](cocos2d::Ref*) {
      TriggerCondition::firstItem(*condition)["compare"] = code;
      // Only the mark at the tapped index becomes selected, which clears the former choice. The
      // marks belong to buttons in this block, so the pointers hold while a button can be tapped.
      for (size_t k = 0; k < marks.size(); ++k) marks[k]->setTexture(k == i ? kSelected : kUnselected);
    });
  }
  return block;
}
