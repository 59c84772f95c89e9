// How a widget asks its layout to place it: margins plus, for linear
// layouts, a gravity and, for relative layouts, an alignment and names.
// UI thread.
#pragma once

#include <string>

#include "base/Ref.h"

namespace cocos2d {
namespace ui {

class Margin {
 public:
  float left = 0, top = 0, right = 0, bottom = 0;
  Margin() = default;
  Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  void setMargin(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }
  bool equals(const Margin& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
  static const Margin ZERO;
};

class LayoutParameter : public Ref {
 public:
  enum class Type { NONE = 0, LINEAR, RELATIVE };

  static LayoutParameter* create();
  void setMargin(const Margin& margin) { margin_ = margin; }
  const Margin& getMargin() const { return margin_; }
  Type getLayoutType() const { return type_; }
  virtual LayoutParameter* clone();

 protected:
  LayoutParameter() = default;
  Margin margin_;
  Type type_ = Type::NONE;
};

class LayoutParameterProtocol {
 public:
  virtual ~LayoutParameterProtocol() = default;
  virtual LayoutParameter* getLayoutParameter() const = 0;
};

}  // namespace ui
}  // namespace cocos2d
