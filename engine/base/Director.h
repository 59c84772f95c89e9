// Runs the program's frames: the running scene and the scene due next,
// the scheduler, actions, event dispatcher, texture cache and the view.
// UI thread only.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/Ref.h"
#include "math/Size.h"
#include "math/Vec2.h"

namespace cocos2d {

class ActionManager;
class EventDispatcher;
class GLView;
class Scene;
class Scheduler;
class TextureCache;

class Director : public Ref {
 public:
  enum class Projection { _2D, _3D, CUSTOM, DEFAULT = _2D };

  static Director* getInstance();

  GLView* getOpenGLView() const { return view_; }
  void setOpenGLView(GLView* view);

  // The scene of the frame now running; a scene given to runWithScene or
  // replaceScene becomes running at the start of the next frame (the old one
  // exits, is cleaned up and released first).
  Scene* getRunningScene() const { return runningScene_; }
  void runWithScene(Scene* scene);
  void replaceScene(Scene* scene);

  Size getWinSize() const;
  Size getWinSizeInPixels() const;
  Size getVisibleSize() const;
  Vec2 getVisibleOrigin() const;
  Vec2 convertToGL(const Vec2& uiPoint) const;
  Vec2 convertToUI(const Vec2& glPoint) const;
  float getContentScaleFactor() const { return 1.0f; }
  void setContentScaleFactor(float) {}

  // No scheduled job, action or update runs while paused.
  void pause();
  void resume();
  bool isPaused() const { return paused_; }
  // Stopped: frames neither run jobs nor draw.
  void stopAnimation();
  void startAnimation();
  bool isAnimating() const { return animating_; }
  void setAnimationInterval(float interval);
  float getAnimationInterval() const { return interval_; }
  // The main loop ends after the current frame.
  void end();
  bool isEndRequested() const { return endRequested_; }

  void setDisplayStats(bool) {}
  bool isDisplayStats() const { return false; }
  void setDepthTest(bool) {}
  void setProjection(Projection) {}
  void setClearColor(const struct Color4F&) {}

  Scheduler* getScheduler() const { return scheduler_; }
  ActionManager* getActionManager() const { return actionManager_; }
  EventDispatcher* getEventDispatcher() const { return eventDispatcher_; }
  TextureCache* getTextureCache() const { return textureCache_; }

  float getDeltaTime() const { return deltaTime_; }
  unsigned int getTotalFrames() const { return totalFrames_; }

  // One frame with the time since the previous one from the wall clock.
  void mainLoop();
  // One frame of dt seconds: next scene, jobs and actions, drawing (when
  // something changed), then the autorelease pool is drained.
  void mainLoop(float dt);
  // Draws the running scene now (also when nothing changed).
  void drawScene();
  // Frames drawn so far (not counting frames skipped as unchanged).
  uint64_t getDrawnFrames() const { return drawnFrames_; }

  // Ends the running scene and drops every job, action, listener and cached
  // texture: the state of a fresh start (tests, program exit).
  void reset();
  void onDesignSizeChanged();

 private:
  Director();
  void setNextScene();
  void render(bool force);

  GLView* view_ = nullptr;
  Scene* runningScene_ = nullptr;
  Scene* nextScene_ = nullptr;
  Scheduler* scheduler_ = nullptr;
  ActionManager* actionManager_ = nullptr;
  EventDispatcher* eventDispatcher_ = nullptr;
  TextureCache* textureCache_ = nullptr;
  Size fallbackWinSize_{960, 640};

  bool paused_ = false;
  bool animating_ = true;
  bool endRequested_ = false;
  bool skipNextDelta_ = true;
  float interval_ = 1.0f / 60;
  float intervalBeforePause_ = 1.0f / 60;
  float deltaTime_ = 0;
  unsigned int totalFrames_ = 0;
  uint64_t drawnFrames_ = 0;
  uint64_t drawnRevision_ = 0;
  std::chrono::steady_clock::time_point lastFrame_;
};

}  // namespace cocos2d
