/*
 * Keeps one pop-up retained, so the pointer stays valid even after the scene has dropped it, until
 * close or the next hold.
 */
#include "ui/dialogs/PopupHold.h"

PopupHold::~PopupHold() {
  if (popup_) popup_->release();
}

void PopupHold::hold(cocos2d::Node* popup) {
  // Retained before close lets go of the old one, so holding the same pop-up again can't free it.
  if (popup) popup->retain();
  close();
  popup_ = popup;
}

cocos2d::Node* PopupHold::shown() const { return popup_ && popup_->getParent() ? popup_ : nullptr; }

void PopupHold::close() {
  cocos2d::Node* popup = popup_;
  popup_ = nullptr;
  if (!popup) return;
  if (popup->getParent()) popup->removeFromParentAndCleanup(true);
  popup->release();
}
