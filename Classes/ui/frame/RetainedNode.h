// A screen's hold on the node it goes back to: the node stays alive while
// held, although it is off every scene, and is let go when another takes
// its place or the holder goes.
#pragma once

#include "cocos2d.h"

template <class T>
class RetainedNode {
 public:
  RetainedNode() = default;
  RetainedNode(const RetainedNode&) = delete;
  RetainedNode& operator=(const RetainedNode&) = delete;
  ~RetainedNode() {
    if (node_) node_->release();
  }

  // Holds node in place of the one before; null leaves the hold as it is.
  void hold(T* node) {
    if (!node) return;
    node->retain();
    if (node_) node_->release();
    node_ = node;
  }
  T* get() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }

 private:
  T* node_ = nullptr;
};
