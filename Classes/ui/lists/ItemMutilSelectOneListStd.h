// Settings row for a several-of-many choice with exclusions: title, the
// fixed text "Advanced", an arrow, and the selection list box it opens.
// Owns the options, their values, exclusions and selection; UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "ui/dialogs/PopupHold.h"

class ItemMutilSelectOneListStd : public cocos2d::ui::Layout {
 public:
  using Callback = std::function<void(cocos2d::Ref*)>;

  static ItemMutilSelectOneListStd* create();
  static ItemMutilSelectOneListStd* createWithOptions(const std::string& title, const Callback& changedCallback,
                                                      const std::vector<std::string>& options,
                                                      const std::vector<std::vector<int>>& exclusions,
                                                      const std::vector<int>& values,
                                                      const std::vector<int>& selected);
  bool init() override;

  const std::vector<int>& getSelectedIndices() const { return selectedIndices; }
  void showList(cocos2d::Ref* sender);
  void onResult(const std::vector<int>& result);
  void onExit() override;

  cocos2d::ui::Text* valueText = nullptr;

 private:
  std::vector<int> selectedIndices;
  std::vector<std::string> options;
  std::vector<std::vector<int>> exclusions;
  std::vector<int> values;
  Callback changedCallback;
  // The list box calls back into this row: it closes when the row leaves.
  PopupHold openBox;
};
