// What an edit box tells its owner: editing began or ended, the text
// changed, the return key was pressed. UI thread.
#pragma once

#include <string>

namespace cocos2d {
namespace ui {

class EditBox;

class EditBoxDelegate {
 public:
  enum class EditBoxEndAction { UNKNOWN, TAB_TO_NEXT, TAB_TO_PREVIOUS, RETURN };

  virtual ~EditBoxDelegate() = default;
  virtual void editBoxEditingDidBegin(EditBox* editBox) {}
  virtual void editBoxEditingDidEnd(EditBox* editBox) {}
  virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) {}
  virtual void editBoxReturn(EditBox* editBox) = 0;
  virtual void editBoxEditingDidEndWithAction(EditBox* editBox, EditBoxEndAction action) {}
};

}  // namespace ui
}  // namespace cocos2d
