/*
 * Drives the program frame by frame. mainLoop() measures the time and hands it to mainLoop(dt),
 * which swaps in a waiting scene, runs the scheduler, renders and drains the autorelease pool, in
 * that order. replaceScene only notes the scene in nextScene_, so the running one is not torn down
 * in the middle of its own callback. The Renderer's revision, compared with drawnRevision_,
 * decides whether an unforced frame needs rendering, so changes to the picture have to go through
 * Renderer::invalidate.
 */
#include "base/Director.h"

#include "2d/ActionManager.h"
#include "2d/Scene.h"
#include "base/AutoreleasePool.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "base/ccTypes.h"
#include "platform/GLView.h"
#include "renderer/Renderer.h"
#include "renderer/TextureCache.h"

namespace cocos2d {

Director* Director::getInstance() {
  // Never destroyed: nodes freed during static destruction still reach it.
  static Director* instance = new Director();
  return instance;
}

Director::Director() {
  scheduler_ = new Scheduler();
  actionManager_ = new ActionManager();
  eventDispatcher_ = new EventDispatcher();
  textureCache_ = new TextureCache();
  // Actions advance as a scheduler job, so they stand still with the other jobs when mainLoop(dt)
  // skips the scheduler during a pause.
  scheduler_->schedulePerFrame([this](float dt) { actionManager_->update(dt); }, actionManager_,
                               Scheduler::PRIORITY_SYSTEM, false);
}

void Director::setOpenGLView(GLView* view) {
  if (view == view_) return;
  CC_SAFE_RETAIN(view);
  CC_SAFE_RELEASE(view_);
  view_ = view;
  Renderer::invalidate();
}

void Director::runWithScene(Scene* scene) { replaceScene(scene); }

void Director::replaceScene(Scene* scene) {
  if (!scene || scene == nextScene_) return;
  // This reference keeps the waiting scene alive and passes to runningScene_ in setNextScene; a
  // later call before then replaces the earlier scene.
  scene->retain();
  CC_SAFE_RELEASE(nextScene_);
  nextScene_ = scene;
}

void Director::setNextScene() {
  Scene* next = nextScene_;
  // Cleared before the callbacks below, so a replaceScene made inside them is kept for the
  // following frame.
  nextScene_ = nullptr;
  if (runningScene_) {
    Scene* old = runningScene_;
    runningScene_ = nullptr;
    old->onExitTransitionDidStart();
    old->onExit();
    old->cleanup();
    old->release();
  }
  runningScene_ = next;
  if (!next) return;
  next->onEnter();
  next->onEnterTransitionDidFinish();
  Renderer::invalidate();
}

Size Director::getWinSize() const { return view_ ? view_->getDesignResolutionSize() : fallbackWinSize_; }
Size Director::getWinSizeInPixels() const { return view_ ? view_->getFrameSize() : fallbackWinSize_; }
Size Director::getVisibleSize() const { return view_ ? view_->getVisibleSize() : fallbackWinSize_; }
Vec2 Director::getVisibleOrigin() const { return view_ ? view_->getVisibleOrigin() : Vec2::ZERO; }

Vec2 Director::convertToGL(const Vec2& p) const {
  if (view_) return view_->windowToDesign(p);
  // With the fallback height 640, y 100 becomes 540; convertToUI uses the same flip, which is its
  // own inverse.
  return Vec2(p.x, fallbackWinSize_.height - p.y);
}

Vec2 Director::convertToUI(const Vec2& p) const {
  if (view_) return view_->designToWindow(p);
  return Vec2(p.x, fallbackWinSize_.height - p.y);
}

void Director::onDesignSizeChanged() { Renderer::invalidate(); }

void Director::pause() {
  // A second pause would otherwise save the 0.25 as the interval to go back to.
  if (paused_) return;
  paused_ = true;
  // Background frames come four times a second.
  intervalBeforePause_ = interval_;
  interval_ = 0.25f;
}

void Director::resume() {
  if (!paused_) return;
  paused_ = false;
  interval_ = intervalBeforePause_;
  // The time spent paused is not a frame's delta.
  skipNextDelta_ = true;
}

void Director::stopAnimation() { animating_ = false; }

void Director::startAnimation() {
  animating_ = true;
  skipNextDelta_ = true;
  Renderer::invalidate();
}

void Director::setAnimationInterval(float interval) {
  if (interval > 0) interval_ = interval;
}

void Director::end() { endRequested_ = true; }

void Director::mainLoop() {
  auto now = std::chrono::steady_clock::now();
  float dt = 0;
  // On the first frame and after a resume or startAnimation, lastFrame_ is no useful starting
  // point, so the delta stays 0.
  if (!skipNextDelta_) dt = std::chrono::duration<float>(now - lastFrame_).count();
  skipNextDelta_ = false;
  lastFrame_ = now;
  mainLoop(dt < 0 ? 0 : dt);
}

void Director::mainLoop(float dt) {
  if (endRequested_) {
    endRequested_ = false;
    reset();
    if (view_) view_->end();
    return;
  }
  if (animating_) {
    deltaTime_ = dt;
    // The swap comes first, so the new scene has been entered before this frame's jobs run.
    if (nextScene_) setNextScene();
    if (!paused_) scheduler_->update(dt);
    render(false);
    ++totalFrames_;
  }
  // Runs even while animation is stopped, so pending objects do not pile up.
  AutoreleasePool::getInstance()->clear();
}

void Director::drawScene() { render(true); }

void Director::render(bool force) {
  if (!runningScene_) return;
  uint64_t rev = Renderer::revision();
  if (!force && rev == drawnRevision_) return;
  // Stored before the visit, so an invalidate during it makes the next frame render again.
  drawnRevision_ = rev;
  Renderer* renderer = view_ ? view_->getRenderer() : nullptr;
  bool draw = renderer && (force || view_->shouldRenderEveryFrame());
  runningScene_->updateDisplayed(255, Color3B::WHITE);
  if (!draw) {
    // Still lay out: sizes and positions settle as they would on screen.
    runningScene_->visit(nullptr, AffineTransform::IDENTITY, 0);
    return;
  }
  renderer->beginFrame(Color4B(0, 0, 0, 255));
  runningScene_->visit(renderer, AffineTransform::IDENTITY, 0);
  renderer->endFrame();
  ++drawnFrames_;
}

void Director::reset() {
  // The scenes go before the scheduler, actions and listeners are emptied, so their exit callbacks
  // still find those as they left them.
  if (nextScene_) {
    Scene* next = nextScene_;
    nextScene_ = nullptr;
    next->release();
  }
  if (runningScene_) {
    Scene* old = runningScene_;
    runningScene_ = nullptr;
    old->onExitTransitionDidStart();
    old->onExit();
    old->cleanup();
    old->release();
  }
  AutoreleasePool::getInstance()->clear();
  scheduler_->unscheduleAll();
  scheduler_->removeAllFunctionsToBePerformedInCocosThread();
  actionManager_->removeAllActions();
  eventDispatcher_->removeAllEventListeners();
  textureCache_->removeAllTextures();
  // unscheduleAll also dropped the job made in the constructor; without this line actions would no
  // longer advance after a reset.
  scheduler_->schedulePerFrame([this](float dt) { actionManager_->update(dt); }, actionManager_,
                               Scheduler::PRIORITY_SYSTEM, false);
  paused_ = false;
  animating_ = true;
  endRequested_ = false;
  skipNextDelta_ = true;
  interval_ = intervalBeforePause_ = 1.0f / 60;
  drawnRevision_ = 0;
  Renderer::invalidate();
}

}  // namespace cocos2d
