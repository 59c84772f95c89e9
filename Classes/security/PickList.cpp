/*
 * Puts a list dialog on the running scene and turns its closing into one call with the picked
 * row's name and tag. The node name is the handle by which close finds the dialog again.
 */
#include "security/PickList.h"

#include "cocos2d.h"
#include "ui/dialogs/PopListItem.h"
#include "ui/dialogs/PopListView.h"

namespace {

constexpr int kZOrder = 10;

}  // namespace

bool PickList::show(const std::vector<Item>& items, const std::string& nodeName, OnPick onPick) {
  cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
  if (!scene) return false;
  PopListView* dialog = PopListView::create();
  if (!dialog) return false;
  for (const Item& item : items) {
    PopListItem* row = PopListItem::create(item.text);
    if (!row) continue;
    row->setName(item.name);
    row->setTag(item.tag);
    dialog->addCustomItem(row);
  }
  // Closing without a selected row calls nothing, so onPick can rely on a real choice.
  dialog->setCloseCallback([onPick = std::move(onPick)](cocos2d::Ref* closing) {
    auto* list = dynamic_cast<PopListView*>(closing);
    cocos2d::ui::Widget* picked = list ? list->getSelectedItem() : nullptr;
    if (picked && onPick) onPick(picked->getName(), picked->getTag());
  });
  dialog->updateLayout();
  // An open list of the same name is taken away first, so that close later finds the new one.
  scene->removeChildByName(nodeName);
  scene->addChild(dialog, kZOrder, nodeName);
  return true;
}

void PickList::close(const std::string& nodeName) {
  cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
  if (scene) scene->removeChildByName(nodeName);
}
