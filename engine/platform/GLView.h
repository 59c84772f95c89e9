// The program's window (or, headless, an off-screen surface of the same
// size): design resolution, input turned into touches, keys and text, and
// the renderer that draws into it. UI thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/Ref.h"
#include "base/EventKeyboard.h"
#include "base/EventTouch.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "math/Vec2.h"

namespace cocos2d {

class Image;
class Renderer;
class Touch;

enum class ResolutionPolicy { EXACT_FIT, NO_BORDER, SHOW_ALL, FIXED_HEIGHT, FIXED_WIDTH, UNKNOWN };

struct GLContextAttrs {
  int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
  int multisamplingCount = 0;
};

class GLView : public Ref {
 public:
  struct Impl;

  static void setGLContextAttrs(GLContextAttrs& attrs) { contextAttrs_ = attrs; }
  static GLContextAttrs getGLContextAttrs() { return contextAttrs_; }

  ~GLView() override;

  // The window closes: the main loop ends after this frame.
  virtual void end();
  bool windowShouldClose() const { return shouldClose_; }
  bool isOpenGLReady() const { return renderer_ != nullptr; }
  void swapBuffers() {}
  // Turns pending window input into engine events; true when any arrived.
  bool pollEvents();

  const Size& getFrameSize() const { return frameSize_; }
  virtual void setFrameSize(float width, float height);
  void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
  const Size& getDesignResolutionSize() const { return designSize_; }
  ResolutionPolicy getResolutionPolicy() const { return policy_; }
  Size getVisibleSize() const;
  Vec2 getVisibleOrigin() const;
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  const Rect& getViewPortRect() const { return viewport_; }
  void setViewName(const std::string& name);
  const std::string& getViewName() const { return viewName_; }
  void setFrameZoomFactor(float) {}
  float getFrameZoomFactor() const { return 1.0f; }
  void setIMEKeyboardState(bool open);
  void setCursorVisible(bool) {}

  // Window pixels (y down) <-> design coordinates (y up).
  Vec2 windowToDesign(const Vec2& pixel) const;
  Vec2 designToWindow(const Vec2& design) const;

  // Input in window pixels, as the engine receives it.
  void handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]);
  void handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]);
  void handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]);
  void handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]);
  // The same in design coordinates (tests drive the program this way).
  void dispatchTouchInDesign(EventTouch::EventCode code, int id, const Vec2& point);
  void dispatchKey(EventKeyboard::KeyCode code, bool pressed);
  // The window gained or lost the input focus. A desktop window that hands
  // the user to another program (the browser) is never minimised, so focus
  // is the only sign that the user came back.
  void handleWindowFocus(bool focused);
  void setWindowFocusCallback(std::function<void(bool focused)> callback) {
    focusCallback_ = std::move(callback);
  }

  // Engine side.
  Renderer* getRenderer() const { return renderer_.get(); }
  bool isHeadless() const { return headless_; }
  // Headless views draw only when asked (screenshots) unless this is set.
  void setRenderEveryFrame(bool on) { renderEveryFrame_ = on; }
  bool shouldRenderEveryFrame() const { return !headless_ || renderEveryFrame_; }
  // The last frame's pixels (RGBA, window size).
  bool readPixels(Image* out);

 protected:
  GLView();
  bool initWindow(const std::string& name, const Rect& rect, bool resizable);
  void updateViewport();
  void dispatchTouch(EventTouch::EventCode code, int id, const Vec2& designPoint);

  static inline GLContextAttrs contextAttrs_{};
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<Renderer> renderer_;
  std::map<int, Touch*> touches_;  // one reference each
  std::string viewName_;
  Size frameSize_;
  Size designSize_;
  ResolutionPolicy policy_ = ResolutionPolicy::UNKNOWN;
  float scaleX_ = 1, scaleY_ = 1;
  Rect viewport_;
  bool headless_ = false;
  bool renderEveryFrame_ = false;
  bool shouldClose_ = false;
  bool mouseDown_ = false;
  std::function<void(bool)> focusCallback_;
};

}  // namespace cocos2d
