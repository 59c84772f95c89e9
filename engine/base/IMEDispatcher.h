// Routes typed text to the one text field that has the keyboard focus
// (attached delegate). UI thread.
#pragma once

#include <cstddef>
#include <string>

namespace cocos2d {

class IMEDelegate {
 public:
  virtual ~IMEDelegate();
  // Takes the keyboard focus (starts text input); false when refused.
  virtual bool attachWithIME();
  virtual bool detachWithIME();
  bool isAttachedWithIME() const;

  // Committed text (UTF-8); "\n" is the return key.
  virtual void insertText(const char* text, size_t len) {}
  virtual void deleteBackward() {}
  // Text being composed by an input method (not yet committed).
  virtual void setCompositionText(const std::string& text) {}

 protected:
  virtual bool canAttachWithIME() { return true; }
  virtual void didAttachWithIME() {}
  virtual bool canDetachWithIME() { return true; }
  virtual void didDetachWithIME() {}
  friend class IMEDispatcher;
};

class IMEDispatcher {
 public:
  static IMEDispatcher* sharedDispatcher();

  void dispatchInsertText(const char* text, size_t len);
  void dispatchDeleteBackward();
  void dispatchComposition(const std::string& text);
  bool isAnyDelegateAttachedWithIME() const { return focused_ != nullptr; }
  IMEDelegate* focusedDelegate() const { return focused_; }

 private:
  friend class IMEDelegate;
  IMEDispatcher() = default;
  bool attach(IMEDelegate* d);
  bool detach(IMEDelegate* d);
  void forget(IMEDelegate* d);
  IMEDelegate* focused_ = nullptr;
};

}  // namespace cocos2d
