// Settings row choosing one text from a list: title, shown option, arrow,
// and the pick list it opens. Owns its options and callback; UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"

class PopListView;

class ItemSelectListStd : public cocos2d::ui::Layout {
 public:
  using Callback = std::function<void(cocos2d::Ref*)>;

  static ItemSelectListStd* create();
  static ItemSelectListStd* createWithOptions(const std::string& title, const Callback& changedCallback,
                                              const std::vector<std::string>& options, int selectedIndex,
                                              bool bottomLine);
  bool init() override;
  ~ItemSelectListStd() override;

  void setup(const std::string& title, const Callback& changedCallback, const std::vector<std::string>& options,
             int selectedIndex);
  void setSelectedIndex(int index);
  int getSelectedIndex() const { return selectedIndex; }
  const std::vector<std::string>& getOptions() const { return options; }

  void showList(cocos2d::Ref* sender);
  void onListClosed(cocos2d::Ref* dialog);
  void onExit() override;

  cocos2d::ui::Button* arrowButton = nullptr;
  cocos2d::ui::Text* valueText = nullptr;

  static constexpr float kRowHeight = 100;

 private:
  int clamp(int index) const;

  int selectedIndex = -1;
  std::vector<std::string> options;
  Callback changedCallback;
  // Retained while open; removed when this row leaves the scene.
  PopListView* openDialog = nullptr;
};
