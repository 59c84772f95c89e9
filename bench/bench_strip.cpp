// The recording timeline strip's UI frame, headless: its update while a
// finger drags it over a full window of recordings (12 two-hour pages of
// 1200 clips each, every tenth with a motion), and the same when the clips
// change every frame (every cell looks its minutes up again). Drawing is
// not included. Goal: well under 1 ms per update while dragging.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "cocos2d.h"
#include "core/base/JsonText.h"
#include "player/history/RecordingScrollView.h"
#include "player/history/RecordingTimeline.h"

using namespace cocos2d;

namespace {

constexpr int64_t kNowS = 1'700'000'000;
constexpr int kClipsPerPage = 1200;

class TimelineOwner : public StripOwner {
 public:
  explicit TimelineOwner(RecordingTimeline* timeline) : timeline_(timeline) {}
  const RecordedClip* stripClipAt(int64_t t, bool* offline) const override { return timeline_->clipNear(t, offline); }
  uint64_t stripRevision() const override { return timeline_->revision() + extra; }
  // Thumbnails are not measured here: every fetch is refused.
  bool fetchStripThumbnail(const RecordedClip&, int, NetCameraFileV3::DataCallback) override { return false; }
  void playFromStrip(int64_t) override {}
  uint64_t extra = 0;

 private:
  RecordingTimeline* timeline_;
};

// A page's reply: clips of 5 s every 6 s, a motion in every tenth.
Json::Value pageReply(const RecordingPage& page) {
  Json::Value v;
  v["status"] = 1;
  v["cameraId"] = 11;
  v["tag"] = "updateRecording";
  v["start"] = Json::Int64(page.start);
  v["end"] = Json::Int64(page.end);
  v["ScanIndexForward"] = true;
  for (int i = 0; i < kClipsPerPage; ++i) {
    const int64_t start = page.start + i * 6000LL;
    Json::Value item;
    item["start_time"] = Json::Int64(start);
    item["end_time"] = Json::Int64(start + 5000);
    item["expired_time"] = Json::Int64((kNowS + 86'400) * 1000);
    if (i % 10 == 0) item["event_time"] = Json::Int64(start + 2000);
    item["camera_id"] = 11;
    item["storage_type"] = "S3";
    item["protocol"] = "https";
    item["bucket"] = "s3bkt";
    item["filename"] = "11_" + std::to_string(start) + ".fm";
    v["data"]["Items"].append(item);
  }
  return v;
}

struct Fixture {
  Fixture() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Director* d = Director::getInstance();
    d->reset();
    GLView* view = GLViewImpl::createWithRect("bench", Rect(0, 0, 640, 853));
    view->setDesignResolutionSize(640, 853, ResolutionPolicy::EXACT_FIT);
    d->setOpenGLView(view);
    RecordedClipAddress::Config config;
    config.testStore = "https://127.0.0.1:8443";
    timeline = std::make_unique<RecordingTimeline>(11, config, [] { return kNowS * 1000; });
    timeline->initPages(kNowS);
    for (const RecordingPage& page : std::vector<RecordingPage>(timeline->pages())) {
      bool covers = false;
      timeline->onRecordingList(pageReply(page), &covers, 0);
    }
    owner = std::make_unique<TimelineOwner>(timeline.get());
    strip = RecordingScrollView::create();
    strip->retain();
    strip->setClock([] { return kNowS; });
    strip->setup(Size(300, 773));
    strip->setRange(kNowS - kNowS % 600, 0, kNowS - kNowS % 600);
    strip->relayout();
    strip->setPinned(false);  // as a finger's drag does
    strip->setOwner(owner.get());
  }
  ~Fixture() {
    strip->release();
    Director::getInstance()->reset();
    Director::getInstance()->setOpenGLView(nullptr);
    AutoreleasePool::getInstance()->clear();
  }
  std::unique_ptr<RecordingTimeline> timeline;
  std::unique_ptr<TimelineOwner> owner;
  RecordingScrollView* strip = nullptr;
};

// A drag at 300 points a second (a 60 Hz frame moves 5 points), back and
// forth over the 24 hours of pages.
void drag(Fixture& f, float* step) {
  const float y = f.strip->container()->getPositionY();
  if (y > 12'000) *step = -5;
  if (y <= static_cast<float>(f.strip->lowerBound())) *step = 5;
  f.strip->setContainerY(y + *step);
}

}  // namespace

static void BM_StripUpdateWhileDragging(benchmark::State& state) {
  Fixture f;
  float step = 5;
  for (auto _ : state) {
    drag(f, &step);
    f.strip->update(1.0f / 60);
  }
  state.counters["lookups/frame"] =
      benchmark::Counter(static_cast<double>(f.strip->lookups()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StripUpdateWhileDragging)->Unit(benchmark::kMicrosecond);

static void BM_StripUpdateWhileClipsChangeEveryFrame(benchmark::State& state) {
  Fixture f;
  float step = 5;
  for (auto _ : state) {
    ++f.owner->extra;
    drag(f, &step);
    f.strip->update(1.0f / 60);
  }
  state.counters["lookups/frame"] =
      benchmark::Counter(static_cast<double>(f.strip->lookups()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StripUpdateWhileClipsChangeEveryFrame)->Unit(benchmark::kMicrosecond);
