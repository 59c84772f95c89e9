// Placement of a widget inside a vertical or horizontal layout. UI thread.
#pragma once

#include "ui/LayoutParameter.h"

namespace cocos2d {
namespace ui {

class LinearLayoutParameter : public LayoutParameter {
 public:
  enum class LinearGravity { NONE, LEFT, TOP, RIGHT, BOTTOM, CENTER_VERTICAL, CENTER_HORIZONTAL };

  static LinearLayoutParameter* create();
  void setGravity(LinearGravity gravity) { gravity_ = gravity; }
  LinearGravity getGravity() const { return gravity_; }
  LayoutParameter* clone() override;

 protected:
  LinearLayoutParameter() { type_ = Type::LINEAR; }
  LinearGravity gravity_ = LinearGravity::NONE;
};

}  // namespace ui
}  // namespace cocos2d
