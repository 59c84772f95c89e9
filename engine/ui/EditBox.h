// A single text field drawn over its background image: takes the keyboard
// focus when tapped (desktop text input, with input-method composition for
// Japanese and Chinese), masks passwords, limits length, filters by input
// mode and reports to its delegate. UI thread.
#pragma once

#include <string>

#include "base/IMEDispatcher.h"
#include "ui/EditBoxDelegate.h"
#include "ui/Widget.h"

namespace cocos2d {

class EventListenerTouchOneByOne;
class Label;
class Texture2D;

namespace ui {

class EditBox : public Widget, public IMEDelegate {
 public:
  enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO, NEXT };
  enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
  enum class InputFlag {
    PASSWORD,
    SENSITIVE,
    INITIAL_CAPS_WORD,
    INITIAL_CAPS_SENTENCE,
    INITIAL_CAPS_ALL_CHARACTERS,
    LOWERCASE_ALL_CHARACTERS
  };

  static EditBox* create(const Size& size, const std::string& normalImage,
                         TextureResType texType = TextureResType::LOCAL);
  static EditBox* create(const Size& size, const std::string& normalImage, const std::string& pressedImage,
                         const std::string& disabledImage = "", TextureResType texType = TextureResType::LOCAL);
  bool initWithSizeAndBackgroundSprite(const Size& size, const std::string& normalImage,
                                       TextureResType texType = TextureResType::LOCAL);
  ~EditBox() override;

  void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
  EditBoxDelegate* getDelegate() const { return delegate_; }

  void setText(const char* text);
  const char* getText() const { return text_.c_str(); }
  void setFont(const char* fontName, int fontSize);
  void setFontName(const char* fontName);
  void setFontSize(int fontSize);
  void setFontColor(const Color3B& color) { setFontColor(Color4B(color, 255)); }
  void setFontColor(const Color4B& color);
  void setPlaceholderFont(const char* fontName, int fontSize);
  void setPlaceholderFontName(const char* fontName);
  void setPlaceholderFontSize(int fontSize);
  void setPlaceholderFontColor(const Color3B& color) { setPlaceholderFontColor(Color4B(color, 255)); }
  void setPlaceholderFontColor(const Color4B& color);
  void setPlaceHolder(const char* text);
  const char* getPlaceHolder() const { return placeholder_.c_str(); }
  void setInputMode(InputMode mode) { inputMode_ = mode; }
  InputMode getInputMode() const { return inputMode_; }
  void setInputFlag(InputFlag flag);
  InputFlag getInputFlag() const { return inputFlag_; }
  void setReturnType(KeyboardReturnType type) { returnType_ = type; }
  // Characters (not bytes); 0 or less: no limit.
  void setMaxLength(int maxLength) { maxLength_ = maxLength; }
  int getMaxLength() const { return maxLength_; }
  void setTextHorizontalAlignment(TextHAlignment alignment);
  void setEnabled(bool enabled) override;

  // A touch ending on the box opens the keyboard (takes the focus).
  void touchDownAction(Ref* sender, TouchEventType controlEvent);
  void openKeyboard();
  void closeKeyboard();
  bool isEditing() const { return isAttachedWithIME(); }
  // Text being composed by the input method, shown after the text.
  const std::string& getCompositionText() const { return composition_; }

  // IMEDelegate
  void insertText(const char* text, size_t len) override;
  void deleteBackward() override;
  void setCompositionText(const std::string& text) override;

  void setContentSize(const Size& size) override;
  void onExit() override;
  void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;
  std::string getDescription() const override;

 protected:
  EditBox();
  bool canAttachWithIME() override;
  void didAttachWithIME() override;
  void didDetachWithIME() override;
  bool accepts(uint32_t codepoint) const;
  void refreshLabels();
  void textChanged();

  EditBoxDelegate* delegate_ = nullptr;  // not owned
  std::string text_;
  std::string placeholder_;
  std::string composition_;
  Label* textLabel_ = nullptr;         // one reference each; drawn by the box
  Label* placeholderLabel_ = nullptr;
  Texture2D* background_ = nullptr;
  Color4B fontColor_ = Color4B::WHITE;
  Color4B placeholderColor_ = Color4B::GRAY;
  InputMode inputMode_ = InputMode::SINGLE_LINE;
  InputFlag inputFlag_ = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
  KeyboardReturnType returnType_ = KeyboardReturnType::DEFAULT;
  int maxLength_ = -1;
  // While editing: ends editing when a touch begins outside the box.
  EventListenerTouchOneByOne* outsideListener_ = nullptr;
};

}  // namespace ui
}  // namespace cocos2d
