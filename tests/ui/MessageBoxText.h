// What a message box says, read as the user reads it: the panel's text first
// (it sits on top), then the text of each row. Button captions are left out.
#pragma once

#include <string>
#include <vector>

#include "cocos2d.h"
#include "ui/dialogs/PopListView.h"

namespace uitest {

inline void collectTexts(cocos2d::Node* node, std::vector<std::string>& out) {
  if (auto* text = dynamic_cast<cocos2d::ui::Text*>(node)) {
    if (!text->getString().empty()) out.push_back(text->getString());
  }
  for (cocos2d::Node* child : node->getChildren()) collectTexts(child, out);
}

// Every line the box shows, top to bottom; empty for no box.
inline std::vector<std::string> messageBoxLines(PopListView* box) {
  std::vector<std::string> lines;
  if (!box) return lines;
  if (box->textPanel && box->messageText && !box->messageText->getString().empty()) {
    lines.push_back(box->messageText->getString());
  }
  for (cocos2d::ui::Widget* item : box->getItems()) collectTexts(item, lines);
  return lines;
}

// The message of the box: the first line it shows ("" for no box). A plain
// message is the box's only line; a titled one has its title below.
inline std::string messageBoxText(PopListView* box) {
  std::vector<std::string> lines = messageBoxLines(box);
  return lines.empty() ? "" : lines.front();
}

}  // namespace uitest
