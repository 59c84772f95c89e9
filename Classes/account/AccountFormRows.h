// The pieces the account forms share: title bar with back and "Done", the
// row list, icon fields, separators, the grey band, tappable rows and the
// security-code dialog. Stateless builders; UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class BaseLayout;
class UIEditCellButton;
class UIEditInfoCellLayout;

class AccountFormRows {
 public:
  using Action = std::function<void()>;
  static constexpr float kRowHeight = 100;
  static constexpr float kBandHeight = 80;

  // Title bar at the top of the screen (kept in screen->topBar) with the
  // back button; with a done action also a "Done" text button at the right.
  static void addTopBar(BaseLayout* screen, int titleText, const Action& back, const Action& done);
  // The vertical row list filling the screen below the title bar.
  static cocos2d::ui::ListView* addRowList(BaseLayout* screen, const cocos2d::Size& size);

  static UIEditInfoCellLayout* addField(cocos2d::ui::ListView* list, int hintText, const char* icon, bool required);
  static void addLine(cocos2d::ui::ListView* list);
  static void addBand(cocos2d::ui::ListView* list, float width);
  static UIEditCellButton* addButtonRow(cocos2d::ui::ListView* list, int titleText, const char* icon,
                                        const Action& tap);
  static void addSpacer(cocos2d::ui::ListView* list, float height);

  // The code dialog over the screen: "<label>:<value>", "Reset" running the
  // action and "OK"; either closes it.
  static void showCodeDialog(cocos2d::Node* parent, int labelText, const std::string& value, const Action& reset);
};
