/*
 * Keeps at most one delegate focused and passes typed text, deletions and compositions to it; with
 * none focused they are dropped. Attaching and detaching ask the delegate's can hooks before
 * changing anything and call its did hooks once focused_ is updated.
 */
#include "base/IMEDispatcher.h"

#include "base/Director.h"
#include "platform/GLView.h"

namespace cocos2d {

IMEDelegate::~IMEDelegate() { IMEDispatcher::sharedDispatcher()->forget(this); }
bool IMEDelegate::attachWithIME() { return IMEDispatcher::sharedDispatcher()->attach(this); }
bool IMEDelegate::detachWithIME() { return IMEDispatcher::sharedDispatcher()->detach(this); }
bool IMEDelegate::isAttachedWithIME() const { return IMEDispatcher::sharedDispatcher()->focused_ == this; }

IMEDispatcher* IMEDispatcher::sharedDispatcher() {
  static IMEDispatcher dispatcher;
  return &dispatcher;
}

bool IMEDispatcher::attach(IMEDelegate* d) {
  if (!d) return false;
  if (focused_ == d) return true;
  if (!d->canAttachWithIME()) return false;
  // On a handover the old delegate may refuse, and then it keeps the focus. Otherwise it is told
  // after focused_ is cleared, so it already sees itself as detached.
  if (focused_) {
    IMEDelegate* old = focused_;
    if (!old->canDetachWithIME()) return false;
    focused_ = nullptr;
    old->didDetachWithIME();
  }
  focused_ = d;
  if (GLView* view = Director::getInstance()->getOpenGLView()) view->setIMEKeyboardState(true);
  d->didAttachWithIME();
  return true;
}

bool IMEDispatcher::detach(IMEDelegate* d) {
  if (!d || focused_ != d) return false;
  if (!d->canDetachWithIME()) return false;
  focused_ = nullptr;
  if (GLView* view = Director::getInstance()->getOpenGLView()) view->setIMEKeyboardState(false);
  d->didDetachWithIME();
  return true;
}

// Called from the delegate's destructor, when its derived part is already gone, so no hook is
// called; only the pointer is dropped.
void IMEDispatcher::forget(IMEDelegate* d) {
  if (focused_ == d) focused_ = nullptr;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t len) {
  if (focused_ && text && len) focused_->insertText(text, len);
}

void IMEDispatcher::dispatchDeleteBackward() {
  if (focused_) focused_->deleteBackward();
}

void IMEDispatcher::dispatchComposition(const std::string& text) {
  if (focused_) focused_->setCompositionText(text);
}

}  // namespace cocos2d
