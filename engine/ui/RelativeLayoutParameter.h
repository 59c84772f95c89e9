// Placement of a widget inside a relative layout: aligned to the parent or
// beside a sibling found by its relative name. UI thread.
#pragma once

#include <string>

#include "ui/LayoutParameter.h"

namespace cocos2d {
namespace ui {

class RelativeLayoutParameter : public LayoutParameter {
 public:
  enum class RelativeAlign {
    NONE = 0,
    PARENT_TOP_LEFT,
    PARENT_TOP_CENTER_HORIZONTAL,  // 2
    PARENT_TOP_RIGHT,
    PARENT_LEFT_CENTER_VERTICAL,
    CENTER_IN_PARENT,  // 5
    PARENT_RIGHT_CENTER_VERTICAL,
    PARENT_LEFT_BOTTOM,
    PARENT_BOTTOM_CENTER_HORIZONTAL,
    PARENT_RIGHT_BOTTOM,  // 9
    LOCATION_ABOVE_LEFTALIGN,
    LOCATION_ABOVE_CENTER,
    LOCATION_ABOVE_RIGHTALIGN,
    LOCATION_LEFT_OF_TOPALIGN,
    LOCATION_LEFT_OF_CENTER,
    LOCATION_LEFT_OF_BOTTOMALIGN,
    LOCATION_RIGHT_OF_TOPALIGN,
    LOCATION_RIGHT_OF_CENTER,
    LOCATION_RIGHT_OF_BOTTOMALIGN,
    LOCATION_BELOW_LEFTALIGN,
    LOCATION_BELOW_CENTER,
    LOCATION_BELOW_RIGHTALIGN  // 21
  };

  static RelativeLayoutParameter* create();
  void setAlign(RelativeAlign align) { align_ = align; }
  RelativeAlign getAlign() const { return align_; }
  // The sibling this widget is placed beside (by that sibling's relative name).
  void setRelativeToWidgetName(const std::string& name) { relativeTo_ = name; }
  const std::string& getRelativeToWidgetName() const { return relativeTo_; }
  // This widget's own name for siblings to refer to.
  void setRelativeName(const std::string& name) { relativeName_ = name; }
  const std::string& getRelativeName() const { return relativeName_; }
  LayoutParameter* clone() override;

 protected:
  RelativeLayoutParameter() { type_ = Type::RELATIVE; }
  RelativeAlign align_ = RelativeAlign::NONE;
  std::string relativeTo_;
  std::string relativeName_;
};

}  // namespace ui
}  // namespace cocos2d
