// Frame costs of the engine stand-in, headless: a busy screen, live video
// upload and draw, and an unchanged screen left alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cocos2d.h"

using namespace cocos2d;

namespace {

GLView* headlessView(float w, float h) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Director* d = Director::getInstance();
  d->reset();
  GLView* view = GLViewImpl::createWithRect("bench", Rect(0, 0, w, h));
  view->setDesignResolutionSize(640, 853, ResolutionPolicy::EXACT_FIT);
  view->setRenderEveryFrame(true);
  d->setOpenGLView(view);
  return view;
}

void tearDown() {
  Director* d = Director::getInstance();
  d->reset();
  d->setOpenGLView(nullptr);
  AutoreleasePool::getInstance()->clear();
}

// 500 coloured nodes and 100 text labels over a full screen.
Scene* busyScreen(Node** mover) {
  Scene* scene = Scene::create();
  for (int i = 0; i < 500; ++i) {
    auto* n = LayerColor::create(Color4B(static_cast<uint8_t>(i * 7), 80, 160, 200), 40, 30);
    n->setPosition(Vec2(static_cast<float>((i * 37) % 600), static_cast<float>((i * 53) % 820)));
    scene->addChild(n);
  }
  for (int i = 0; i < 100; ++i) {
    auto* t = ui::Text::create("Camera " + std::to_string(i), "fonts/arial.ttf", 22);
    t->setPosition(Vec2(static_cast<float>(60 + (i % 5) * 120), static_cast<float>(20 + (i / 5) * 40)));
    scene->addChild(t);
  }
  *mover = scene->getChildren().at(0);
  return scene;
}

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

// Goal: under 2 ms per frame.
static void BM_Frame500NodesAnd100Labels(benchmark::State& state) {
  headlessView(640, 853);
  Node* mover = nullptr;
  Director::getInstance()->runWithScene(busyScreen(&mover));
  Director::getInstance()->mainLoop(0);
  Director::getInstance()->mainLoop(0);  // labels rendered once
  float x = 0;
  for (auto _ : state) {
    mover->setPositionX(x += 0.5f);  // one change: the frame is drawn
    Director::getInstance()->mainLoop(1.0f / 60);
  }
  tearDown();
}
BENCHMARK(BM_Frame500NodesAnd100Labels)->Unit(benchmark::kMillisecond);

// Goal: under 4 ms per picture.
static void BM_Yuv1080pUploadAndDraw(benchmark::State& state) {
  headlessView(640, 853);
  Scene* scene = Scene::create();
  auto* tex = new Texture2D();
  tex->initForYUV(1920, 1080);
  Sprite* video = Sprite::createWithTexture(tex);
  tex->release();
  video->setPosition(Vec2(320, 426));
  video->setScale(640.0f / 1920);
  scene->addChild(video);
  Director::getInstance()->runWithScene(scene);
  Director::getInstance()->mainLoop(0);
  std::vector<uint8_t> y(1920 * 1080), u(960 * 540), v(960 * 540);
  uint8_t shade = 0;
  for (auto _ : state) {
    std::fill(y.begin(), y.begin() + 1920, ++shade);
    tex->updateYUV(y.data(), 1920, u.data(), 960, v.data(), 960);
    Director::getInstance()->mainLoop(1.0f / 60);
  }
  tearDown();
}
BENCHMARK(BM_Yuv1080pUploadAndDraw)->Unit(benchmark::kMillisecond);

// Goal: under 2% of one core. 10 s of frames at 60 per second on a screen
// where nothing changes; the frame pacing sleep costs no CPU and is left out.
static void BM_IdleScreenFor10s(benchmark::State& state) {
  headlessView(640, 853);
  Node* mover = nullptr;
  Director::getInstance()->runWithScene(busyScreen(&mover));
  Director::getInstance()->mainLoop(0);
  Director::getInstance()->mainLoop(0);
  double percent = 0;
  for (auto _ : state) {
    double start = cpuSeconds();
    for (int frame = 0; frame < 600; ++frame) Director::getInstance()->mainLoop(1.0f / 60);
    percent = (cpuSeconds() - start) / 10.0 * 100.0;
  }
  state.counters["cpu_percent_of_one_core"] = percent;
  tearDown();
}
BENCHMARK(BM_IdleScreenFor10s)->Unit(benchmark::kMillisecond)->Iterations(3);
