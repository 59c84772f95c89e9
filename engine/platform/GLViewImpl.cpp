/*
 * Creates the desktop view: the create calls all end in createWithRect, which returns an
 * autoreleased view, or null when the window cannot be set up.
 */
#include "platform/GLViewImpl.h"

#include <new>

namespace cocos2d {

GLViewImpl* GLViewImpl::create(const std::string& viewName) { return create(viewName, false); }

GLViewImpl* GLViewImpl::create(const std::string& viewName, bool resizable) {
  return createWithRect(viewName, Rect(0, 0, 960, 640), 1.0f, resizable);
}

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor,
                                       bool resizable) {
  auto* v = new (std::nothrow) GLViewImpl();
  if (v && v->initWindow(viewName, rect, resizable)) {
    v->autorelease();
    return v;
  }
  // Deleting null is harmless, so a failed allocation shares this exit.
  delete v;
  return nullptr;
}

GLViewImpl* GLViewImpl::createWithFullScreen(const std::string& viewName) { return create(viewName, true); }

}  // namespace cocos2d
