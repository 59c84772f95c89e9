// Start-up time of the program, headless: from the application object's
// construction (window, settings, services, key pair, first screen) to the
// first frame drawn. Counter ms per start; the goal is under 200 ms.
// "LaterStart" has a stored key pair; "FirstStart" generates one.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "app/AppDelegate.h"
#include "cocos2d.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/texts/LanguageManager.h"

namespace {

std::string makeHome() {
  char pattern[] = "/tmp/orvendale-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

// Back to a process that has not started yet (the settings file stays).
void forgetStart() {
  cocos2d::Director* director = cocos2d::Director::getInstance();
  director->reset();
  director->setOpenGLView(nullptr);
  cocos2d::AutoreleasePool::getInstance()->clear();
  AppDelegate::shutdown();
  SessionState::getInstance()->reset();
  AccountData::resetInstanceForTest();
  ServerChangeMgr::resetInstanceForTest();
  LanguageManager::destroyInstance();
  cocos2d::UserDefault::destroyInstance();
}

double startOnce() {
  auto begin = std::chrono::steady_clock::now();
  {
    AppDelegate app;
    app.initGLContextAttrs();
    if (!app.applicationDidFinishLaunching()) return -1;
    cocos2d::Director::getInstance()->mainLoop(0);
    cocos2d::Director::getInstance()->drawScene();
  }
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - begin).count();
}

void run(benchmark::State& state, bool firstStart) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Nothing listens there: the link only tries.
  setenv("ORVENDALE_GATEWAY_HOST", "127.0.0.1", 1);
  setenv("ORVENDALE_GATEWAY_PORT", "9", 1);
  std::string home = makeHome();
  setenv("ORVENDALE_HOME", home.c_str(), 1);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    forgetStart();
    if (firstStart) unlink((home + "/UserDefault.xml").c_str());
    state.ResumeTiming();
    double ms = startOnce();
    if (ms < 0) {
      state.SkipWithError("start-up failed");
      break;
    }
    total += ms;
  }
  forgetStart();
  double mean = state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
  state.counters["ms"] = mean;
  printf("%s start-up to first drawn frame: %.1f ms\n", firstStart ? "first" : "later", mean);
}

void BM_LaterStart(benchmark::State& state) { run(state, false); }
void BM_FirstStart(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_LaterStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
