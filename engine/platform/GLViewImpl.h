// The desktop window, as the program creates it. UI thread.
#pragma once

#include <string>

#include "platform/GLView.h"

namespace cocos2d {

class GLViewImpl : public GLView {
 public:
  static GLViewImpl* create(const std::string& viewName);
  static GLViewImpl* create(const std::string& viewName, bool resizable);
  static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f,
                                    bool resizable = false);
  static GLViewImpl* createWithFullScreen(const std::string& viewName);

 protected:
  GLViewImpl() = default;
};

using GLViewImplDesktop = GLViewImpl;

}  // namespace cocos2d
