// A scroll view whose children are items stacked from the top (vertical)
// or the left (horizontal), with a margin between them; reports the item a
// touch began and ended on, also when a button inside it took the touch.
// UI thread.
#pragma once

#include <functional>

#include "ui/ScrollView.h"

namespace cocos2d {
namespace ui {

class ListView : public ScrollView {
 public:
  enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL, TOP, BOTTOM, CENTER_VERTICAL };
  enum class EventType { ON_SELECTED_ITEM_START, ON_SELECTED_ITEM_END };
  using ccListViewCallback = std::function<void(Ref*, EventType)>;

  static ListView* create();
  bool init() override;
  ~ListView() override;

  void setItemModel(Widget* model);
  void pushBackDefaultItem();
  void insertDefaultItem(ssize_t index);
  void pushBackCustomItem(Widget* item);
  void insertCustomItem(Widget* item, ssize_t index);
  void removeLastItem();
  void removeItem(ssize_t index);
  void removeAllItems();
  Widget* getItem(ssize_t index) const;
  Vector<Widget*>& getItems() { return items_; }
  ssize_t getIndex(Widget* item) const;

  void setGravity(Gravity gravity);
  void setItemsMargin(float margin);
  float getItemsMargin() const { return margin_; }
  // Lays the items out now.
  void refreshView();
  void requestRefreshView() { requestDoLayout(); }
  ssize_t getCurSelectedIndex() const { return curSelectedIndex_; }

  void addEventListener(const ccListViewCallback& callback) { listCallback_ = callback; }
  using ScrollView::addEventListener;

  void setDirection(Direction direction) override;
  void addChild(Node* child) override;
  void addChild(Node* child, int localZOrder) override;
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
  void doLayout() override;
  std::string getDescription() const override;

 protected:
  ListView();
  void selectedItemEvent(TouchEventType event);

  Vector<Widget*> items_;
  Widget* model_ = nullptr;  // one reference
  Gravity gravity_ = Gravity::CENTER_VERTICAL;
  float margin_ = 0;
  ssize_t curSelectedIndex_ = -1;
  ccListViewCallback listCallback_;
};

}  // namespace ui
}  // namespace cocos2d
