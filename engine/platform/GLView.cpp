/*
 * Opens an SDL window, or an in-memory surface when no display is usable, and connects it to the
 * engine. initWindow builds the render target and hands it to the Renderer; updateViewport then
 * derives scale and viewport from frame size, design size and policy, and both point conversions
 * read that result. pollEvents drains SDL's queue: the left mouse button becomes touch 0 in design
 * coordinates, mapped keys pass through dispatchKey, and text goes to the IMEDispatcher. A change
 * of frame or design size has to end in updateViewport, or drawing and touch mapping drift apart.
 */
#include "platform/GLView.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventKeyboard.h"
#include "base/IMEDispatcher.h"
#include "base/Log.h"
#include "base/Touch.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "renderer/Renderer.h"
#include "renderer/internal/SdlRenderer.h"

#include "platform/LeakCheckPause.h"

namespace cocos2d {

// When the view draws off-screen both members stay unset, and the destructor has nothing to undo.
struct GLView::Impl {
  SDL_Window* window = nullptr;
  bool videoStarted = false;  // balanced by a quit: SDL counts them
  ~Impl() {
    if (window) SDL_DestroyWindow(window);
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

namespace {

// With SDL_VIDEODRIVER=dummy (or no display) the view draws into memory.
bool wantsHeadless() {
  const char* drv = std::getenv("SDL_VIDEODRIVER");
  // These two driver names win over the display variables. Another name falls through, so
  // SDL_VIDEODRIVER=x11 with neither display variable set still counts as headless.
  if (drv && (std::strcmp(drv, "dummy") == 0 || std::strcmp(drv, "offscreen") == 0)) return true;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable set to an empty string counts as unset.
  return !(x && *x) && !(w && *w);
}

// KEY_NONE marks a key with no mapping here; pollEvents drops it before dispatch. Letters and
// digits are among these, since text arrives through SDL_TEXTINPUT instead.
EventKeyboard::KeyCode keyCodeOf(SDL_Keycode k) {
  using K = EventKeyboard::KeyCode;
  switch (k) {
    case SDLK_ESCAPE: case SDLK_AC_BACK: return K::KEY_ESCAPE;
    case SDLK_BACKSPACE: return K::KEY_BACKSPACE;
    case SDLK_TAB: return K::KEY_TAB;
    case SDLK_RETURN: return K::KEY_RETURN;
    case SDLK_KP_ENTER: return K::KEY_KP_ENTER;
    case SDLK_MENU: case SDLK_APPLICATION: return K::KEY_MENU;
    case SDLK_DELETE: return K::KEY_DELETE;
    case SDLK_HOME: return K::KEY_HOME;
    case SDLK_END: return K::KEY_END;
    case SDLK_LEFT: return K::KEY_LEFT_ARROW;
    case SDLK_RIGHT: return K::KEY_RIGHT_ARROW;
    case SDLK_UP: return K::KEY_UP_ARROW;
    case SDLK_DOWN: return K::KEY_DOWN_ARROW;
    default: return K::KEY_NONE;
  }
}

// Starts SDL's video on the display the environment names. Left to itself,
// SDL falls through to its off-screen driver when that display does not
// answer at the moment (an X server busy or still starting): the program
// would then run with a window nobody sees and never say so. So only the
// desktop's own drivers are allowed (unless the user chose one), and a
// display that does not answer is asked a few more times, with the reason
// logged, before the caller falls back to drawing off-screen.
bool startDisplayVideo() {
  if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  const char* display = std::getenv("DISPLAY");
  // The name is only for the log line; SDL reads the environment itself.
  if (!display || !*display) display = std::getenv("WAYLAND_DISPLAY");
  constexpr int kTries = 5;
  // The wait doubles after each failure: 250, 500, 1000 and 2000 ms, 3.75 s in all. The fifth
  // failure returns at once, without another wait.
  Uint32 waitMs = 250;
  for (int attempt = 1;; ++attempt) {
    int rc;
    {
      // The desktop bus connection SDL opens for input methods lives as
      // long as the process; the leak checker is told to look away from it.
      LeakCheckPause pause;
      rc = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (rc == 0) return true;
    log("GLView: display %s did not answer (%s), try %d of %d", display ? display : "(none)", SDL_GetError(), attempt,
        kTries);
    if (attempt == kTries) return false;
    SDL_Delay(waitMs);
    waitMs *= 2;
  }
}

// A window that turns keeps its centre where the user had it, and stays on
// its display.
void resizeWindowAroundCentre(SDL_Window* window, int w, int h) {
  int x = 0, y = 0, oldW = 0, oldH = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &oldW, &oldH);
  // Half the old size finds the centre, half the new size steps back from it. A window 800 wide at
  // x = 100 has its centre at 500; at 600 wide its left edge moves to 100 + 400 - 300 = 200.
  int newX = x + oldW / 2 - w / 2, newY = y + oldH / 2 - h / 2;
  SDL_Rect display;
  // The display index is negative on failure, so display 0 stands in. If the bounds cannot be
  // read, the unclamped position is used.
  if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) == 0) {
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp does
    // not allow. A window larger than the display is therefore pinned to its left or top edge.
    newX = std::clamp(newX, display.x, std::max(display.x, display.x + display.w - w));
    newY = std::clamp(newY, display.y, std::max(display.y, display.y + display.h - h));
  }
  SDL_SetWindowSize(window, w, h);
  SDL_SetWindowPosition(window, newX, newY);
}

}  // namespace

GLView::GLView() : impl_(std::make_unique<Impl>()) {}

GLView::~GLView() {
  // Gives back the map's reference on each touch still down. Listeners get no end or cancel event
  // for them from here.
  for (auto& [id, touch] : touches_) touch->release();
  // The renderer goes before its window, the window before the video system.
  renderer_.reset();
  impl_.reset();
}

// Returns false before renderer_ is set when no surface, window or renderer can be made; what
// impl_ holds by then is released with the view. Frame and design size start equal, so the scale
// is 1 until setDesignResolutionSize changes it.
bool GLView::initWindow(const std::string& name, const Rect& rect, bool resizable) {
  viewName_ = name;
  // Sizes are rounded and held at 1 or more, because updateViewport divides by the design size
  // copied from them.
  int w = std::max(1, static_cast<int>(std::lround(rect.size.width)));
  int h = std::max(1, static_cast<int>(std::lround(rect.size.height)));
  frameSize_ = Size(static_cast<float>(w), static_cast<float>(h));
  designSize_ = frameSize_;
  policy_ = ResolutionPolicy::EXACT_FIT;
  auto r = std::make_unique<Renderer::Impl>();
  headless_ = wantsHeadless();
  if (!headless_) {
    if (!startDisplayVideo()) {
      log("GLView: no display; drawing off-screen");
      headless_ = true;
    } else {
      impl_->videoStarted = true;
    }
  }
  if (headless_) {
    // Events are started without video, so pollEvents still has a queue to drain.
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    r->surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!r->surface) {
      log("GLView: cannot make a %dx%d surface: %s", w, h, SDL_GetError());
      return false;
    }
    // The software renderer draws straight into this surface, so the surface must live as long as
    // the renderer does; r carries both.
    r->renderer = SDL_CreateSoftwareRenderer(r->surface);
  } else {
    Uint32 flags = SDL_WINDOW_SHOWN | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    // Likewise the graphics driver's per-process state.
    {
      LeakCheckPause pause;
      impl_->window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
      if (impl_->window) {
        r->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_ACCELERATED);
        // Software drawing takes over when no accelerated renderer can be made. Only when both
        // fail does the check further down give up.
        if (!r->renderer) r->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
        // SDL turns text input on by itself on desktops. It stays off until
        // setIMEKeyboardState(true) asks for it.
        SDL_StopTextInput();
      }
    }
    if (!impl_->window) {
      log("GLView: cannot open a window: %s", SDL_GetError());
      return false;
    }
  }
  if (!r->renderer) {
    log("GLView: no renderer: %s", SDL_GetError());
    return false;
  }
  r->width = w;
  r->height = h;
  renderer_ = std::make_unique<Renderer>(std::move(r));
  // Has to come after renderer_ is set: updateViewport passes the scale on only when there is a
  // renderer.
  updateViewport();
  return true;
}

// Only raises a flag that the main loop reads through windowShouldClose; the window itself stays
// open until the view is destroyed.
void GLView::end() { shouldClose_ = true; }

void GLView::setViewName(const std::string& name) {
  viewName_ = name;
  if (impl_->window) SDL_SetWindowTitle(impl_->window, name.c_str());
}

// The window and what it draws into change together: the viewport, the
// touch mapping and the pixels read back all follow the new size.
void GLView::setFrameSize(float width, float height) {
  const int w = std::max(1, static_cast<int>(std::lround(width)));
  const int h = std::max(1, static_cast<int>(std::lround(height)));
  // The render target goes first because it can refuse. On refusal the window, frame size and
  // viewport all keep their old values and still agree.
  if (renderer_ && !renderer_->resizeTarget(w, h)) return;
  frameSize_ = Size(static_cast<float>(w), static_cast<float>(h));
  if (impl_->window) resizeWindowAroundCentre(impl_->window, w, h);
  updateViewport();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
  // A size of zero or less is ignored, as the scale is a division by it.
  if (width <= 0 || height <= 0) return;
  designSize_ = Size(width, height);
  policy_ = policy;
  updateViewport();
  // The director is told last, when scale and viewport already match the new design size.
  Director::getInstance()->onDesignSizeChanged();
}

void GLView::updateViewport() {
  if (designSize_.width <= 0 || designSize_.height <= 0) return;
  scaleX_ = frameSize_.width / designSize_.width;
  scaleY_ = frameSize_.height / designSize_.height;
  // The numbers below use a 1280x720 frame and a 960x640 design, which give scaleX_ = 1.333 and
  // scaleY_ = 1.125 at this point.
  switch (policy_) {
    // The smaller factor fits everything in: 1.125 gives a 1080x720 viewport at x = 100, with a
    // bar 100 pixels wide on each side.
    case ResolutionPolicy::SHOW_ALL: scaleX_ = scaleY_ = std::min(scaleX_, scaleY_); break;
    // The larger factor fills the frame: 1.333 gives a viewport 853 high, so its origin is
    // negative, about -67, and the top and bottom are cut off equally.
    case ResolutionPolicy::NO_BORDER: scaleX_ = scaleY_ = std::max(scaleX_, scaleY_); break;
    // The design width is replaced: 1280 / 1.125 = 1137.8, rounded up to 1138 so that no gap is
    // left at the side. getDesignResolutionSize then returns this width. Later calls derive it
    // afresh from the frame, so the value overwritten here does not matter to them.
    case ResolutionPolicy::FIXED_HEIGHT:
      scaleX_ = scaleY_;
      designSize_.width = std::ceil(frameSize_.width / scaleX_);
      break;
    case ResolutionPolicy::FIXED_WIDTH:
      scaleY_ = scaleX_;
      designSize_.height = std::ceil(frameSize_.height / scaleY_);
      break;
    // The remaining policies keep the two factors apart, which stretches the picture to the frame.
    default: break;
  }
  float vw = designSize_.width * scaleX_, vh = designSize_.height * scaleY_;
  viewport_ = Rect((frameSize_.width - vw) / 2, (frameSize_.height - vh) / 2, vw, vh);
  if (renderer_) renderer_->setViewport(scaleX_, scaleY_, viewport_.origin.x, viewport_.origin.y);
  Renderer::invalidate();
}

// Under NO_BORDER only the part of the design area inside the frame counts. A 1280x720 frame with
// a 960x640 design shows 960x540 of it, starting at (0, 50). The other policies report the whole
// design area.
Size GLView::getVisibleSize() const {
  if (policy_ == ResolutionPolicy::NO_BORDER) {
    return Size(frameSize_.width / scaleX_, frameSize_.height / scaleY_);
  }
  return designSize_;
}

Vec2 GLView::getVisibleOrigin() const {
  if (policy_ == ResolutionPolicy::NO_BORDER) {
    return Vec2((designSize_.width - frameSize_.width / scaleX_) / 2,
                (designSize_.height - frameSize_.height / scaleY_) / 2);
  }
  return Vec2::ZERO;
}

// Takes off the viewport origin, then divides by the scale, flipping y on the way. With SHOW_ALL,
// a 1280x720 frame and a 960x640 design, pixel (640, 180) becomes ((640 - 100) / 1.125, (720 -
// 180) / 1.125) = (480, 480). Points in the bars are not clamped and land outside the design area.
Vec2 GLView::windowToDesign(const Vec2& p) const {
  return Vec2((p.x - viewport_.origin.x) / scaleX_, (frameSize_.height - p.y - viewport_.origin.y) / scaleY_);
}

Vec2 GLView::designToWindow(const Vec2& d) const {
  return Vec2(viewport_.origin.x + d.x * scaleX_, frameSize_.height - (viewport_.origin.y + d.y * scaleY_));
}

void GLView::setIMEKeyboardState(bool open) {
  // Off-screen drawing runs without SDL's video system, so there is no text input to switch.
  if (headless_) return;
  LeakCheckPause pause;  // the input method is reached over the desktop bus
  if (open) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

// Keeps one Touch per id from BEGAN until ENDED or CANCELLED, so listeners see the same object
// through the whole gesture. A repeated BEGAN, or any other code for an unknown id, is dropped
// without an event.
void GLView::dispatchTouch(EventTouch::EventCode code, int id, const Vec2& designPoint) {
  Touch* touch = nullptr;
  auto it = touches_.find(id);
  if (code == EventTouch::EventCode::BEGAN) {
    if (it != touches_.end()) return;  // already down
    touch = new Touch();
    // The map takes over the reference that new created.
    touches_[id] = touch;
  } else {
    if (it == touches_.end()) return;  // never began
    touch = it->second;
  }
  touch->setTouchInfoInDesign(id, designPoint);
  // A second reference for the length of this call. A listener may cause the same touch to end in
  // a nested call, which releases the map's reference while this one still uses the object.
  touch->retain();
  EventTouch event;
  event.setEventCode(code);
  event.setTouches({touch});
  // A stack event: keep it from being freed by a stray release.
  event.retain();
  Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
  if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
    // Looked up again because listeners may have changed touches_, which can invalidate the
    // earlier iterator. Comparing the pointer spares a new touch that began under the same id
    // meanwhile.
    auto again = touches_.find(id);
    if (again != touches_.end() && again->second == touch) {
      touches_.erase(again);
      touch->release();
    }
  }
  touch->release();
}

void GLView::dispatchTouchInDesign(EventTouch::EventCode code, int id, const Vec2& point) {
  dispatchTouch(code, id, point);
}

// The three arrays must hold num entries each. Every point is converted and sent in an event of
// its own, and ids are narrowed to int. The move, end and cancel variants work the same way.
void GLView::handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]) {
  for (int i = 0; i < num; ++i) {
    dispatchTouch(EventTouch::EventCode::BEGAN, static_cast<int>(ids[i]), windowToDesign(Vec2(xs[i], ys[i])));
  }
}

void GLView::handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]) {
  for (int i = 0; i < num; ++i) {
    dispatchTouch(EventTouch::EventCode::MOVED, static_cast<int>(ids[i]), windowToDesign(Vec2(xs[i], ys[i])));
  }
}

void GLView::handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]) {
  for (int i = 0; i < num; ++i) {
    dispatchTouch(EventTouch::EventCode::ENDED, static_cast<int>(ids[i]), windowToDesign(Vec2(xs[i], ys[i])));
  }
}

void GLView::handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]) {
  for (int i = 0; i < num; ++i) {
    dispatchTouch(EventTouch::EventCode::CANCELLED, static_cast<int>(ids[i]),
                  windowToDesign(Vec2(xs[i], ys[i])));
  }
}

void GLView::handleWindowFocus(bool focused) {
  if (focusCallback_) focusCallback_(focused);
}

void GLView::dispatchKey(EventKeyboard::KeyCode code, bool pressed) {
  // With a text field focused, editing keys belong to the field.
  IMEDispatcher* ime = IMEDispatcher::sharedDispatcher();
  // Only presses are diverted to the text field. The release of the same key still goes to the
  // listeners.
  if (pressed && ime->isAnyDelegateAttachedWithIME()) {
    if (code == EventKeyboard::KeyCode::KEY_BACKSPACE) {
      ime->dispatchDeleteBackward();
      return;
    }
    if (code == EventKeyboard::KeyCode::KEY_RETURN || code == EventKeyboard::KeyCode::KEY_KP_ENTER) {
      ime->dispatchInsertText("\n", 1);
      return;
    }
  }
  EventKeyboard event(code, pressed);
  event.retain();
  Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

// Empties the whole queue in one call. The result is true even when the events that arrived were
// ones ignored here.
bool GLView::pollEvents() {
  SDL_Event e;
  bool any = false;
  while (SDL_PollEvent(&e)) {
    any = true;
    switch (e.type) {
      case SDL_QUIT: end(); break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          if (Application* app = Application::getInstance()) app->applicationDidEnterBackground();
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
          if (Application* app = Application::getInstance()) app->applicationWillEnterForeground();
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          handleWindowFocus(true);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          handleWindowFocus(false);
        }
        // Runs for every window event, not only those handled above: a window that was uncovered
        // or resized needs a fresh frame too.
        Renderer::invalidate();
        break;
      case SDL_MOUSEBUTTONDOWN:
        // SDL marks the mouse events it makes up from touches with SDL_TOUCH_MOUSEID; those are
        // skipped, as are the other buttons.
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
        mouseDown_ = true;
        dispatchTouch(EventTouch::EventCode::BEGAN, 0, windowToDesign(Vec2(e.button.x, e.button.y)));
        break;
      case SDL_MOUSEMOTION:
        // Without a button held there is no touch 0 to move.
        if (!mouseDown_ || e.motion.which == SDL_TOUCH_MOUSEID) break;
        dispatchTouch(EventTouch::EventCode::MOVED, 0, windowToDesign(Vec2(e.motion.x, e.motion.y)));
        break;
      case SDL_MOUSEBUTTONUP:
        // A release counts only after an accepted press, so a button pressed elsewhere and let go
        // over the window sends nothing.
        if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        dispatchTouch(EventTouch::EventCode::ENDED, 0, windowToDesign(Vec2(e.button.x, e.button.y)));
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        EventKeyboard::KeyCode code = keyCodeOf(e.key.keysym.sym);
        if (code != EventKeyboard::KeyCode::KEY_NONE) dispatchKey(code, e.type == SDL_KEYDOWN);
        break;
      }
      case SDL_TEXTINPUT:
        // SDL delivers typed text as UTF-8, apart from the key events.
        IMEDispatcher::sharedDispatcher()->dispatchInsertText(e.text.text, std::strlen(e.text.text));
        break;
      case SDL_TEXTEDITING:
        IMEDispatcher::sharedDispatcher()->dispatchComposition(e.edit.text);
        break;
      default: break;
    }
  }
  return any;
}

bool GLView::readPixels(Image* out) { return renderer_ && renderer_->readPixels(out); }

}  // namespace cocos2d
