/*
 * Wraps the engine's shared Director for a test. Frames that move the clock pass through step(),
 * which adds dt to clock_, while look-ups start from the Director's running scene on each call, so
 * no node pointer is kept between them. Touches and keys go to view_, typed text goes to the IME
 * dispatcher, and both do nothing when their target is absent. The raw touch and key calls run no
 * frame, whereas tap(), drag() and run() step by themselves.
 */
#include "support/SceneHarness.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace testsupport {

using namespace cocos2d;

SceneHarness::SceneHarness() : SceneHarness(Options()) {}

SceneHarness::SceneHarness(const Options& options) {
  Director* d = Director::getInstance();
  // The Director is one shared object, so what ran before is cleared before this harness attaches
  // its own view.
  d->reset();
  view_ = GLViewImpl::createWithRect(options.title,
                                     Rect(0, 0, options.frame.width, options.frame.height));
  if (view_) {
    // The harness holds its own reference, because step() drains the autorelease pool; the
    // destructor gives it back.
    view_->retain();
    view_->setDesignResolutionSize(options.design.width, options.design.height, options.policy);
    d->setOpenGLView(view_);
  }
}

SceneHarness::~SceneHarness() {
  Director* d = Director::getInstance();
  d->reset();
  d->setOpenGLView(nullptr);
  if (view_) view_->release();
  // Frees what was autoreleased since the last frame, as no further frame will drain the pool.
  AutoreleasePool::getInstance()->clear();
}

Scene* SceneHarness::run(Scene* scene) {
  director()->replaceScene(scene);
  step();
  return director()->getRunningScene();
}

Scene* SceneHarness::runNode(Node* node) {
  Scene* s = Scene::create();
  s->addChild(node);
  return run(s);
}

Scene* SceneHarness::scene() const { return director()->getRunningScene(); }

void SceneHarness::step(float dt) {
  // Taken before the frame runs, so the time the frame itself costs counts towards the next
  // stepToNow().
  lastFrame_ = std::chrono::steady_clock::now();
  director()->mainLoop(dt);
  clock_ += dt;
}

void SceneHarness::stepToNow() {
  const float elapsed = std::chrono::duration<float>(std::chrono::steady_clock::now() - lastFrame_).count();
  // A wait of 0.02 s gives a frame of 0.02 s; one of 3 s gives kMaxWallFrame, 0.1 s.
  step(std::clamp(elapsed, 0.0f, kMaxWallFrame));
}

void SceneHarness::steps(int frames, float dt) {
  for (int i = 0; i < frames; ++i) step(dt);
}

void SceneHarness::advance(float seconds, float dt) {
  // The slack absorbs float rounding: ten frames of 0.7f sum to just under 7, and without it an
  // eleventh would run. dt must be above zero, as only the moving clock ends the loop.
  double end = clock_ + seconds - 1e-6;
  while (clock_ < end) step(dt);
}

Node* SceneHarness::find(const std::string& path) const {
  Node* node = scene();
  std::stringstream parts(path);
  std::string part;
  while (node && std::getline(parts, part, '/')) {
    // Empty parts are skipped, so "/a//b" finds what "a/b" does and an empty path gives the scene
    // itself.
    if (part.empty()) continue;
    Node* next = nullptr;
    for (Node* child : node->getChildren()) {
      bool match = part == "*" || (part[0] == '#' ? std::to_string(child->getTag()) == part.substr(1)
                                                   : child->getName() == part);
      if (match) {
        next = child;
        break;
      }
    }
    node = next;
  }
  return node;
}

Node* SceneHarness::findAnywhere(const std::string& name) const {
  std::vector<Node*> all = findAll(name);
  return all.empty() ? nullptr : all.front();
}

std::vector<Node*> SceneHarness::findAll(const std::string& name) const {
  std::vector<Node*> out;
  std::function<void(Node*)> walk = [&](Node* n) {
    for (Node* child : n->getChildren()) {
      if (child->getName() == name) out.push_back(child);
      walk(child);
    }
  };
  // The walk tests children only, so the scene's own name is never matched.
  if (scene()) walk(scene());
  return out;
}

Node* SceneHarness::findBelow(Node* node, const std::string& name) {
  if (!node) return nullptr;
  for (Node* child : node->getChildren()) {
    if (child->getName() == name) return child;
    if (Node* found = findBelow(child, name)) return found;
  }
  return nullptr;
}

std::vector<std::string> SceneHarness::visibleTexts() const {
  std::vector<std::string> out;
  std::function<void(Node*)> walk = [&](Node* n) {
    // A hidden node hides its whole subtree, so the walk stops here whatever the children's own
    // flags say.
    if (!n->isVisible()) return;
    if (auto* t = dynamic_cast<ui::Text*>(n)) out.push_back(t->getString());
    if (auto* b = dynamic_cast<ui::Button*>(n); b && !b->getTitleText().empty()) out.push_back(b->getTitleText());
    for (Node* child : n->getChildren()) walk(child);
  };
  if (scene()) walk(scene());
  return out;
}

Vec2 SceneHarness::centreOf(const Node* node) {
  Size s = node->getContentSize();
  return node->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
}

void SceneHarness::touchDown(const Vec2& p, int id) {
  if (view_) view_->dispatchTouchInDesign(EventTouch::EventCode::BEGAN, id, p);
}
void SceneHarness::touchMove(const Vec2& p, int id) {
  if (view_) view_->dispatchTouchInDesign(EventTouch::EventCode::MOVED, id, p);
}
void SceneHarness::touchUp(const Vec2& p, int id) {
  if (view_) view_->dispatchTouchInDesign(EventTouch::EventCode::ENDED, id, p);
}
void SceneHarness::touchCancel(const Vec2& p, int id) {
  if (view_) view_->dispatchTouchInDesign(EventTouch::EventCode::CANCELLED, id, p);
}

void SceneHarness::tap(const Vec2& point) {
  touchDown(point);
  touchUp(point);
  step();
}

bool SceneHarness::tap(const Node* node) {
  if (!node || !node->isRunning()) return false;
  // isVisible() is the node's own flag, so each ancestor is asked too. True means that the touch
  // was sent, not that the node took it: another node may lie on top.
  for (const Node* n = node; n; n = n->getParent()) {
    if (!n->isVisible()) return false;
  }
  tap(centreOf(node));
  return true;
}

bool SceneHarness::tap(const std::string& path) { return tap(find(path)); }

void SceneHarness::drag(const Vec2& from, const Vec2& to, int moves) {
  touchDown(from);
  step();
  for (int i = 1; i <= moves; ++i) {
    // With 8 moves the second lands a quarter of the way and the last exactly on the end point.
    // With 0 moves the loop, and so the division, is skipped.
    float k = static_cast<float>(i) / static_cast<float>(moves);
    touchMove(from + (to - from) * k);
    step();
  }
  touchUp(to);
  step();
}

bool SceneHarness::typeText(const std::string& utf8) {
  IMEDispatcher* ime = IMEDispatcher::sharedDispatcher();
  // Without this check, text sent with no field attached would be reported as typed.
  if (!ime->isAnyDelegateAttachedWithIME()) return false;
  ime->dispatchInsertText(utf8.data(), utf8.size());
  return true;
}

bool SceneHarness::pressBackspace() {
  IMEDispatcher* ime = IMEDispatcher::sharedDispatcher();
  if (!ime->isAnyDelegateAttachedWithIME()) return false;
  ime->dispatchDeleteBackward();
  return true;
}

bool SceneHarness::pressReturn() { return typeText("\n"); }

void SceneHarness::pressBack() { pressKey(EventKeyboard::KeyCode::KEY_BACK); }

void SceneHarness::pressKey(EventKeyboard::KeyCode code) {
  if (!view_) return;
  view_->dispatchKey(code, true);
  view_->dispatchKey(code, false);
}

bool SceneHarness::screenshot(Image* out) {
  if (!view_ || !scene()) return false;
  // Draws outside step(), so clock_ does not move and the pixels show the scene as it stands.
  director()->drawScene();
  return view_->readPixels(out);
}

bool SceneHarness::saveScreenshot(const std::string& path) {
  Image image;
  return screenshot(&image) && image.saveToFile(path, false);
}

}  // namespace testsupport
