// A form row around one edit box: field only, title and field, or icon and
// field. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

// Declares a form row that is both a layout and the delegate of its own kind of edit box, so that
// the box's events can arrive at the row itself. The three public creators differ in what they put
// beside the field, while the private helpers take just sizes, images and texts and know nothing
// of titles or icons. Text changes and the return key have handlers defined outside the class
// body, and screens hear of return through a callback member.
class UIEditInfoCellLayout : public cocos2d::ui::Layout, public cocos2d::ui::EditBoxDelegate {
 public:
  static UIEditInfoCellLayout* createField(const cocos2d::Size& size, const std::string& placeholder,
                                           const std::string& text, const std::string& backgroundImage);
  static UIEditInfoCellLayout* createTitledField(const cocos2d::Size& size, const std::string& placeholder,
                                                 const std::string& title, const std::string& text,
                                                 const std::string& backgroundImage);
  static UIEditInfoCellLayout* createIconField(const cocos2d::Size& size, const std::string& iconImage,
                                               const std::string& placeholder, const std::string& text,
                                               bool required);
  bool init() override;

  std::string getText() const;
  void setText(const std::string& text);
  // 0 makes it a password field.
  void setInputFlag(int flag);
  void setEditable(bool editable);

  // Editing may begin and end without any effect on the row; both bodies are empty.
  void editBoxEditingDidBegin(cocos2d::ui::EditBox* box) override {}
  void editBoxEditingDidEnd(cocos2d::ui::EditBox* box) override {}
  void editBoxTextChanged(cocos2d::ui::EditBox* box, const std::string& text) override;
  void editBoxReturn(cocos2d::ui::EditBox* box) override;

  // The view pointers start as null, so test one before use unless the creator is known to set it.
  cocos2d::ui::Text* titleText = nullptr;
  cocos2d::ui::EditBox* editBox = nullptr;
  cocos2d::ui::Widget* hintView = nullptr;
  // Empty until a screen assigns it; calling an empty std::function is an error, so test it first.
  std::function<void(cocos2d::Ref*)> returnCallback;

 private:
  static UIEditInfoCellLayout* createCell(const cocos2d::Size& size);
  void addEditBox(const cocos2d::Size& boxSize, const std::string& image, const cocos2d::Vec2& anchor,
                  const cocos2d::Vec2& position, const std::string& placeholder, const std::string& text);
};
