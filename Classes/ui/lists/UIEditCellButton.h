// A configurable settings row in one of six styles: title, value text and
// icons, and the pick list of its options. Owns its options, chosen option
// and callbacks; the widgets belong to the node tree. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cocos2d.h"
#include "ui/lists/EditCellOption.h"

class PopListView;

// A row is made through one of the createStyle factories, which differ in their widgets and in
// which callback they store. A row with a click callback passes taps to its owner; one without
// opens its options as a list and reports through the changed callback. Styles leave out some of
// the text widgets, so code using the public pointers must check them.
class UIEditCellButton : public cocos2d::ui::Layout {
 public:
  using Callback = std::function<void(cocos2d::Ref*)>;

  static UIEditCellButton* createStyle1(const cocos2d::Size& size, const std::string& title, const std::string& value,
                                        const Callback& changedCallback, bool showArrow);
  // Here the value follows directly after the title instead of being aligned to the right.
  static UIEditCellButton* createStyle2(const cocos2d::Size& size, const std::string& iconFile,
                                        const std::string& title, const std::string& value,
                                        const Callback& changedCallback);
  // Style 1 with a line along the bottom edge.
  static UIEditCellButton* createStyle3(const cocos2d::Size& size, const std::string& title, const std::string& value,
                                        const Callback& changedCallback, bool showArrow);
  static UIEditCellButton* createStyle4(const cocos2d::Size& size, const std::string& iconFile,
                                        const std::string& title, const std::string& value,
                                        const Callback& clickCallback, bool showAsterisk);
  static UIEditCellButton* createStyle5(const cocos2d::Size& size, const std::string& iconFile,
                                        const std::string& title, const std::string& value,
                                        const Callback& changedCallback);
  // Like style 3, but the arrow stays hidden until setEditable(true).
  static UIEditCellButton* createStyle6(const cocos2d::Size& size, const std::string& title, const std::string& value,
                                        const Callback& changedCallback);
  bool init() override;
  ~UIEditCellButton() override;

  // Replaces the options only: the chosen option, the displayed text and rows already added to an
  // open list stay as they were.
  void setOptions(const std::vector<EditCellOption>& list) { options = list; }
  const std::vector<EditCellOption>& getOptions() const { return options; }
  void setOption(const EditCellOption& option);
  void selectOptionByKey(const std::string& key);
  // Returns a copy of the whole option, key and text. The key is "-1" until something is chosen or
  // set.
  EditCellOption getValueKey() const { return chosen; }
  std::string getValueText() const;
  void setValueText(const std::string& text);
  void setValueTextColor(const cocos2d::Color4B& colour);
  void setValueOpacity(int opacity);
  void setValueFontSize(int size);
  void setTitleFontSize(int size);
  void setEditable(bool flag);
  bool isEditable() const { return editable; }
  // A non-empty callback takes precedence over the options in any style; setting an empty one
  // brings the pick list back.
  void setClickCallback(const Callback& callback) { clickCallback = callback; }

  void showCallback(cocos2d::Ref* sender);
  void onOptionChosen(cocos2d::Ref* dialog);

  void onExit() override;

  // Null in styles 2 and 5, which draw a title without keeping a pointer to it.
  cocos2d::ui::Text* titleText = nullptr;
  // Null in styles 4 and 5, where getValueText returns an empty string.
  cocos2d::ui::Text* valueText = nullptr;
  cocos2d::ui::Button* rowButton = nullptr;

  static constexpr const char* kListName = "UIEditCellButton::showCallback";
  static constexpr int kListZOrder = 10;
  static constexpr size_t kAllAtOnce = 50;  // longer lists fill over frames
  // Used both for the first fill and for each later pass: 51 options arrive as 20, 20 and 11.
  static constexpr size_t kBatch = 20;

 private:
  void initStyle1(const cocos2d::Size& size, const std::string& title, const std::string& value, bool showArrow);
  void initStyle2(const cocos2d::Size& size, const std::string& iconFile, const std::string& title,
                  const std::string& value);
  void initStyle3(const cocos2d::Size& size, const std::string& title, const std::string& value, bool showArrow);
  void initStyle4(const cocos2d::Size& size, const std::string& iconFile, const std::string& title,
                  bool showAsterisk);
  void initStyle5(const cocos2d::Size& size, const std::string& iconFile, const std::string& title);
  void initStyle6(const cocos2d::Size& size, const std::string& title, const std::string& value);
  void buildFrame(const cocos2d::Size& size);
  cocos2d::ui::Text* addText(const std::string& text, int fontSize, float anchorX, float x);
  void addBottomLine();
  void appendOptions(PopListView* dialog, size_t from, size_t to);
  void loadMoreOptions(float dt);
  PopListView* openList() const;
  static UIEditCellButton* allocate();

  // Only records what setEditable was last given; taps are blocked by the disabled button, not by
  // this flag.
  bool editable = false;
  Callback changedCallback;
  Callback clickCallback;
  std::vector<EditCellOption> options;
  EditCellOption chosen{"-1", ""};
  // Index of the next option to append to a long list. It has a meaning only while the loader is
  // scheduled.
  size_t listedCount = 0;
  // The open pick list, retained while it is open so that closing it after
  // this row's screen went away finds neither side freed.
  PopListView* openDialog = nullptr;
};
