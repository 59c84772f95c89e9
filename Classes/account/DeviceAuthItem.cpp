/*
 * Lays out one device row: three left-aligned texts, a delete button at the right edge and a thin
 * line at the bottom. create() runs init() first and fills in the texts afterwards, because the
 * setters write into text nodes that init() makes. Deleting is left to the owner through a
 * callback, and a tap does nothing while none is set.
 */
#include "account/DeviceAuthItem.h"

#include "ui/base/LayoutValues.h"
#include "ui/base/UITemplateLayout.h"

using namespace cocos2d;

namespace {
constexpr float kNameFont = 22;
constexpr float kDetailFont = 18;
constexpr const char* kNoLogin = "No login information";
}  // namespace

DeviceAuthItem* DeviceAuthItem::create(const Size& size, const std::string& name, const std::string& lastLoginTime,
                                       const std::string& lastLoginIp, bool activated) {
  auto* item = new (std::nothrow) DeviceAuthItem();
  if (!item || !item->init(size, activated)) {
    delete item;
    return nullptr;
  }
  item->autorelease();
  item->setDeviceName(name);
  item->setLastLoginTime(lastLoginTime);
  item->setLastLoginIp(lastLoginIp);
  return item;
}

ui::Text* DeviceAuthItem::addText(float size, float y) {
  auto* text = ui::Text::create("", uiFontName, size);
  text->setTextColor(whiteColor4);
  text->setAnchorPoint(Vec2(0, 0.5f));
  text->setPosition(Vec2(marginX, y));
  addChild(text);
  return text;
}

bool DeviceAuthItem::init(const Size& size, bool isActivated) {
  if (!ui::Layout::init()) return false;
  deleteCallback = nullptr;
  activatedCallback = nullptr;
  activated = isActivated;
  setContentSize(size);
  // The heights are fractions of the row measured from its bottom: a row 100 high has its texts
  // centred at 75, 45 and 20.
  nameText = addText(kNameFont, size.height * 0.75f);
  timeText = addText(kDetailFont, size.height * 0.45f);
  ipText = addText(kDetailFont, size.height * 0.2f);
  deleteButton = ui::Button::create("Tools-delete.png");
  deleteButton->setName("delete");
  deleteButton->setAnchorPoint(Vec2(1, 0.5f));
  deleteButton->setPosition(Vec2(size.width - marginX, size.height * 0.5f));
  deleteButton->addClickEventListener([this](Ref*) {
    if (!deleteCallback) return;
    retain();  // the action may remove this row
    deleteCallback(this);
    release();
  });
  addChild(deleteButton);
  UITemplateLayout* line = UITemplateLayout::createLine(Size(size.width, 1), whiteColor3, 100, 0);
  // The line is decoration, so the row still counts as built when it cannot be created.
  if (line) addChild(line);
  return true;
}

void DeviceAuthItem::setDeviceName(const std::string& name) { nameText->setString(name.empty() ? "Unknow" : name); }

void DeviceAuthItem::setLastLoginTime(const std::string& time) {
  // An empty time is replaced by the fixed text, so the label is never left without a value.
  timeText->setString("Last Login Time : " + (time.empty() ? std::string(kNoLogin) : time));
}

void DeviceAuthItem::setLastLoginIp(const std::string& ip) {
  ipText->setString("Last Login IP : " + (ip.empty() ? std::string(kNoLogin) : ip));
}
