// One panel of the viewer container, named by the view and module it shows.
// UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class PartFunc : public cocos2d::ui::Layout {
 public:
  static PartFunc* create();
  bool init() override { return cocos2d::ui::Layout::init(); }

  virtual std::string getViewName() const { return viewName; }
  virtual void setViewName(const std::string& name) { viewName = name; }
  virtual std::string getModuleName() const { return moduleName; }
  virtual void setModuleName(const std::string& name) { moduleName = name; }

 private:
  std::string viewName;
  std::string moduleName;
};
