// Full-screen overlay for ticking several options with exclusions and
// confirming with "Done". Owns the rows' state (SelectListModel) and the
// result callback; the node tree owns the widgets. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "ui/lists/SelectListModel.h"

class ItemForSelectList;

class ListViewForSelectList : public cocos2d::ui::Layout {
 public:
  using ResultCallback = std::function<void(std::vector<int>)>;

  static ListViewForSelectList* show(cocos2d::Node* parent, const std::vector<std::string>& options,
                                     const std::vector<std::vector<int>>& exclusions, const std::vector<int>& values,
                                     const std::vector<int>& selected, const ResultCallback& resultCallback);
  static ListViewForSelectList* create();
  bool init() override;
  void onEnter() override;
  void onExit() override;

  void setup(const std::vector<std::string>& options, const std::vector<std::vector<int>>& exclusions,
             const std::vector<int>& values, const std::vector<int>& selected, const ResultCallback& resultCallback,
             bool singleSelection);
  void onItemClicked(ItemForSelectList* row);
  void onDone(cocos2d::Ref* sender);

  std::vector<int> getSelected() const { return model ? model->selected() : std::vector<int>(); }
  const std::vector<ItemForSelectList*>& getItems() const { return items; }
  // The list height for n rows on a screen of usable height h: whole rows.
  static float listHeightFor(int n, float usableHeight);

  cocos2d::ui::ListView* listView = nullptr;
  cocos2d::ui::Button* doneButton = nullptr;

 private:
  void refreshRows();

  bool singleSelection = true;
  std::vector<std::string> options;
  std::unique_ptr<SelectListModel> model;
  std::vector<ItemForSelectList*> items;
  ResultCallback resultCallback;
};
