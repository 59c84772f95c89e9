// The recording timeline strip over a scripted owner: its cells and range,
// recycling within its limits, the ticks and motion icons of each minute,
// look-ups only when something changed, taps and drags, and the thumbnail
// requests, answers and late pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "EncodedClip.h"
#include "cocos2d.h"
#include "core/media/MediaPacketHeader.h"
#include "player/history/RecordingScrollView.h"
#include "support/Eventually.h"
#include "support/SceneHarness.h"
#include "ui/texts/LanguageManager.h"

using cocos2d::Vec2;
using testsupport::SceneHarness;

namespace {

constexpr int64_t kBase = 1'699'999'800;  // a multiple of 600
constexpr int64_t kNow = kBase + 200;
constexpr float kStripX = 340;
constexpr float kStripHeight = 700;

class FakeOwner : public StripOwner {
 public:
  const RecordedClip* stripClipAt(int64_t t, bool* offline) const override {
    *offline = false;
    for (const RecordedClip& c : clips)
      if (c.start_time / 1000 <= t && t <= c.end_time / 1000) return &c;
    for (const auto& [from, to] : offlineRanges)
      if (from <= t && t <= to) *offline = true;
    return nullptr;
  }
  uint64_t stripRevision() const override { return revision; }
  bool fetchStripThumbnail(const RecordedClip& clip, int index, NetCameraFileV3::DataCallback callback) override {
    asks.push_back({clip.path, index});
    if (!accept) return false;
    answers.push_back(std::move(callback));
    return true;
  }
  void playFromStrip(int64_t t) override { plays.push_back(t); }

  void setClips(std::vector<RecordedClip> c) {
    clips = std::move(c);
    ++revision;
  }

  std::vector<RecordedClip> clips;
  std::vector<std::pair<int64_t, int64_t>> offlineRanges;
  uint64_t revision = 1;
  bool accept = true;
  std::vector<std::pair<std::string, int>> asks;
  std::vector<NetCameraFileV3::DataCallback> answers;
  std::vector<int64_t> plays;
};

// A clip from..to (epoch s) with a motion event at `event` (0: none).
RecordedClip clip(int64_t from, int64_t to, int64_t event = 0, const std::string& path = "/c.fm") {
  RecordedClip c;
  c.start_time = from * 1000;
  c.end_time = to * 1000;
  c.event_time = event * 1000;
  c.host = "https://store.test";
  c.path = path;
  return c;
}

// The start time of the cell at position i when laid out from kBase.
int64_t cellTime(int i) { return kBase - RecordingScrollView::kCellSeconds * i; }
// The time a minute (0..9) of a cell stands for.
int64_t minuteTime(int64_t cell, int minute) { return cell + 300 - 60 * minute; }

std::string keyFrameRecord() {
  EncodedClip encoded = encodeClip(64, 48, 1, 1);
  if (encoded.packets.empty()) return "";
  const AVPacket* p = encoded.packets[0].get();
  MediaPacketHeader h;
  h.type = MediaPacketHeader::kKeyFrame;
  h.time = 0;
  h.size = static_cast<uint32_t>(p->size);
  std::string r(MediaPacketHeader::kSize, '\0');
  h.writeWire(reinterpret_cast<uint8_t*>(r.data()));
  return r + std::string(reinterpret_cast<const char*>(p->data), p->size);
}

class RecordingScrollViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LanguageManager::destroyInstance();
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    root_ = cocos2d::ui::Layout::create();
    root_->setContentSize(cocos2d::Size(640, 853));
    strip_ = makeStrip(kStripHeight);
    strip_->setOwner(&owner_);
    strip_->setDragBeganCallback([this](RecordingScrollView*) { ++began_; });
    strip_->setDragEndedCallback([this](RecordingScrollView*) { ++ended_; });
    strip_->setPosition(Vec2(kStripX, 0));
    root_->addChild(strip_);
    harness_.runNode(root_);
  }
  void TearDown() override {
    harness_.run(cocos2d::Scene::create());
    LanguageManager::destroyInstance();
  }
  RecordingScrollView* makeStrip(float height) {
    RecordingScrollView* strip = RecordingScrollView::create();
    strip->setClock([this] { return now_; });
    strip->setup(cocos2d::Size(300, height));
    strip->setRange(kBase, 0, kBase);
    strip->relayout();
    return strip;
  }
  ScrollCell* cellAt(int64_t time) const {
    for (ScrollCell* c : strip_->cells())
      if (c->time() == time) return c;
    return nullptr;
  }
  std::set<int> cellsShowingIcons() const {
    std::set<int> shown;
    for (ScrollCell* c : strip_->cells())
      if (c->iconShown()) shown.insert(static_cast<int>((kBase - c->time()) / RecordingScrollView::kCellSeconds));
    return shown;
  }
  Vec2 iconPoint(ScrollCell* cell) const {
    return cell->convertToWorldSpace(cell->icon()->getPosition());
  }
  // The first cell's icon with a motion clip gets its thumbnail fetch.
  ScrollCell* motionCellAsked() {
    owner_.setClips({clip(minuteTime(cellTime(2), 4) - 5, minuteTime(cellTime(2), 4) + 5,
                          minuteTime(cellTime(2), 4), "/m.fm")});
    harness_.step();
    return cellAt(cellTime(2));
  }

  SceneHarness harness_;
  FakeOwner owner_;
  int64_t now_ = kNow;
  cocos2d::ui::Layout* root_ = nullptr;
  RecordingScrollView* strip_ = nullptr;
  int began_ = 0;
  int ended_ = 0;
};

}  // namespace

TEST_F(RecordingScrollViewTest, TheStripHasEnoughCellsToRecycleOutOfSight) {
  struct Case {
    float height;
    size_t cells;
  } cases[] = {{700, 12}, {610, 12}, {720, 14}, {90, 6}};
  for (const Case& c : cases) {
    RecordingScrollView* strip = makeStrip(c.height);
    EXPECT_EQ(strip->cells().size(), c.cells) << c.height;
    EXPECT_EQ(strip->cells().front()->time(), kBase) << c.height;
    EXPECT_EQ(strip->cells().back()->time(), cellTime(static_cast<int>(c.cells) - 1)) << c.height;
  }
}

// Created, the top line shows the present; a drag towards the future stops
// there, a drag back shows the past under the line.
TEST_F(RecordingScrollViewTest, TheTopLineShowsThePresentAndDragsStopAtIt) {
  EXPECT_TRUE(strip_->isPinned());
  EXPECT_GE(strip_->referenceTime(), kNow);
  EXPECT_LE(strip_->referenceTime(), kNow + 1);
  harness_.drag(Vec2(kStripX + 150, 400), Vec2(kStripX + 150, 100));
  EXPECT_EQ(began_, 1);
  EXPECT_EQ(ended_, 1);
  EXPECT_TRUE(strip_->isPinned());
  EXPECT_FLOAT_EQ(strip_->container()->getPositionY(), static_cast<float>(strip_->lowerBound()));
  EXPECT_LE(strip_->referenceTime(), kNow + 1);
  // 150 points up: 1000 s back.
  harness_.drag(Vec2(kStripX + 150, 100), Vec2(kStripX + 150, 250));
  EXPECT_EQ(ended_, 2);
  EXPECT_FALSE(strip_->isPinned());
  EXPECT_NEAR(static_cast<double>(strip_->referenceTime()), static_cast<double>(kNow - 1000), 2);
  // Outside the strip nothing is claimed.
  harness_.drag(Vec2(100, 100), Vec2(100, 300));
  EXPECT_EQ(began_, 2);
}

TEST_F(RecordingScrollViewTest, TheStripSpansAnHourAtLeast) {
  strip_->setEarliest(kBase - 1800);
  EXPECT_EQ(strip_->earliestTime(), kBase - 3600);
  EXPECT_DOUBLE_EQ(strip_->upperBound(), 3601 * RecordingScrollView::kPixelsPerSecond);
  strip_->setEarliest(kBase - 7200);
  EXPECT_EQ(strip_->earliestTime(), kBase - 7200);
}

// Scrolled to either end, the cells stay one after another, cover the top
// line, and none goes beyond ten cells before the earliest time or five
// after now.
TEST_F(RecordingScrollViewTest, RecyclingKeepsCellsWithinTheRange) {
  strip_->setEarliest(kBase - 7200);
  struct Case {
    const char* name;
    bool oldest;
  } cases[] = {{"oldest", true}, {"newest", false}, {"oldest again", true}};
  for (const Case& c : cases) {
    strip_->setContainerY(static_cast<float>(c.oldest ? strip_->upperBound() : strip_->lowerBound() - 10));
    harness_.step();
    const auto& cells = strip_->cells();
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_GE(cells[i]->slotTime, strip_->earliestTime() - RecordingScrollView::kEarliestSlack) << c.name;
      EXPECT_LE(cells[i]->slotTime, now_ + RecordingScrollView::kLatestSlack) << c.name;
      if (i > 0) {
        EXPECT_EQ(cells[i - 1]->slotTime - cells[i]->slotTime, 600) << c.name;
      }
    }
    const int64_t ref = strip_->referenceTime();
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(),
                            [&](ScrollCell* cell) { return cell->time() - 300 <= ref && ref <= cell->time() + 300; }))
        << c.name;
    if (c.oldest) {
      EXPECT_LE(ref, strip_->earliestTime() + 1) << c.name;
    } else {
      EXPECT_TRUE(strip_->isPinned()) << c.name;
      EXPECT_GE(ref, now_) << c.name;
    }
  }
}

// Each minute's tick tells what the owner has there; the cell takes the
// first motion clip for its icon.
TEST_F(RecordingScrollViewTest, TicksShowWhatEachMinuteHolds) {
  const int64_t t = cellTime(2);
  RecordedClip expiring = clip(minuteTime(t, 5) - 10, minuteTime(t, 5) + 10);
  expiring.expiring = true;
  owner_.offlineRanges = {{minuteTime(t, 7) - 5, minuteTime(t, 7) + 5}};
  owner_.setClips({clip(minuteTime(t, 1) - 10, minuteTime(t, 0) + 10),
                   clip(minuteTime(t, 3) - 20, minuteTime(t, 3) + 10, minuteTime(t, 3) - 10, "/first.fm"),
                   expiring,
                   clip(minuteTime(t, 8) - 5, minuteTime(t, 8) + 5, minuteTime(t, 8), "/second.fm")});
  harness_.step();
  ScrollCell* cell = cellAt(t);
  ASSERT_NE(cell, nullptr);
  struct Case {
    int tick;
    int style;
    float length;
  } cases[] = {{1, ScrollCell::kRecorded, 50}, {2, ScrollCell::kRecorded, 50}, {3, ScrollCell::kNothing, 8},
               {4, ScrollCell::kMotion, 150},  {5, ScrollCell::kNothing, 8},   {6, ScrollCell::kExpiring, 60},
               {7, ScrollCell::kNothing, 8},   {8, ScrollCell::kOffline, 8},   {9, ScrollCell::kMotion, 150},
               {10, ScrollCell::kNothing, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(cell->tickState(c.tick), c.style) << c.tick;
    EXPECT_FLOAT_EQ(cell->tick(c.tick)->getContentSize().width, c.length) << c.tick;
  }
  ASSERT_TRUE(cell->hasMotionClip());
  EXPECT_EQ(cell->motionClip().path, "/first.fm");
  EXPECT_EQ(cell->iconMinute(), 3);
  EXPECT_FLOAT_EQ(cell->icon()->getPositionY(), 7 * 9.f);
  const std::string label = cell->labelText();
  ASSERT_GE(label.size(), 2u);
  EXPECT_TRUE(label.substr(label.size() - 2) == "AM" || label.substr(label.size() - 2) == "PM") << label;
}

TEST_F(RecordingScrollViewTest, CellsLookClipsUpOnlyWhenTheyOrTheirPlaceChange) {
  const uint64_t first = strip_->lookups();
  EXPECT_EQ(first, strip_->cells().size() * ScrollCell::kTicks);
  harness_.steps(10);
  EXPECT_EQ(strip_->lookups(), first);
  owner_.setClips({clip(kBase - 100, kBase - 50)});
  harness_.step();
  EXPECT_EQ(strip_->lookups(), 2 * first);
  // A drag of one cell height recycles one cell: only that one looks again.
  strip_->setContainerY(strip_->container()->getPositionY() + 400);
  harness_.step();
  const uint64_t afterDrag = strip_->lookups();
  EXPECT_GT(afterDrag, 2 * first);
  EXPECT_LE(afterDrag - 2 * first, 5 * ScrollCell::kTicks);
}

// Icons closer than 15 minutes to the one above stay hidden, as does any
// icon in the cell under a shown one and in the last cell.
TEST_F(RecordingScrollViewTest, MotionIconsAreSpacedOut) {
  struct Motion {
    int cell;
    int minute;
  };
  struct Case {
    const char* name;
    std::vector<Motion> motions;
    std::set<int> shown;
  } cases[] = {
      {"three cells in a row", {{1, 0}, {2, 0}, {3, 0}}, {1, 3}},
      {"25 minutes apart", {{1, 0}, {3, 5}}, {1, 3}},
      {"11 minutes apart", {{1, 9}, {3, 0}}, {1}},
      {"15 minutes apart", {{1, 5}, {3, 0}}, {1, 3}},
      {"the cell's second motion is not its icon", {{1, 5}, {1, 0}, {2, 9}}, {1}},
      {"the last cell", {{11, 0}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<RecordedClip> clips;
    int n = 0;
    for (const Motion& m : c.motions) {
      const int64_t t = minuteTime(cellTime(m.cell), m.minute);
      clips.push_back(clip(t - 5, t + 5, t, "/m" + std::to_string(n++) + ".fm"));
    }
    owner_.setClips(clips);
    harness_.step();
    EXPECT_EQ(cellsShowingIcons(), c.shown) << c.name;
    // Later frames keep the spacing.
    harness_.steps(3);
    EXPECT_EQ(cellsShowingIcons(), c.shown) << c.name << ", later";
  }
}

// A tap on an icon plays from its motion, or from the icon's minute when
// the motion came later; a tap elsewhere plays nothing.
TEST_F(RecordingScrollViewTest, ATapOnAnIconPlaysFromTheMotion) {
  const int64_t t = cellTime(2);
  struct Case {
    const char* name;
    RecordedClip clip;
    int64_t played;
  } cases[] = {
      // The icon's minute gives t + 180; the motion was 20 s before it.
      {"motion before the minute", clip(t + 150, t + 200, t + 160), t + 160},
      {"motion after the minute", clip(t + 170, t + 250, t + 245), t + 240},
  };
  for (const Case& c : cases) {
    owner_.plays.clear();
    owner_.setClips({c.clip});
    harness_.step();
    ScrollCell* cell = cellAt(t);
    ASSERT_TRUE(cell && cell->iconShown()) << c.name;
    harness_.tap(iconPoint(cell));
    ASSERT_EQ(owner_.plays.size(), 1u) << c.name;
    EXPECT_EQ(owner_.plays[0], c.played) << c.name;
    EXPECT_EQ(began_, 0) << c.name;
  }
  owner_.plays.clear();
  harness_.tap(Vec2(kStripX + 20, 400));
  EXPECT_TRUE(owner_.plays.empty());
}

// A refused fetch is asked again on a later frame, one without an answer
// after 15 s; the answer's key frame becomes the icon.
TEST_F(RecordingScrollViewTest, AThumbnailIsAskedUntilItsKeyFrameComesAndThenShown) {
  const std::string record = keyFrameRecord();
  if (record.empty()) GTEST_SKIP() << "no H.264 encoder";
  owner_.accept = false;
  ScrollCell* cell = motionCellAsked();
  ASSERT_TRUE(cell && cell->iconShown());
  harness_.steps(3);
  EXPECT_GE(owner_.asks.size(), 3u);
  // The clip starts 5 s before its motion: the key frame of its second 5.
  EXPECT_EQ(owner_.asks[0], std::make_pair(std::string("/m.fm"), 5));
  owner_.accept = true;
  owner_.asks.clear();
  harness_.steps(3);
  EXPECT_EQ(owner_.asks.size(), 1u);
  harness_.advance(RecordingScrollView::kThumbnailWaitSeconds + 0.5f);
  EXPECT_EQ(owner_.asks.size(), 2u);
  ASSERT_EQ(owner_.answers.size(), 2u);
  owner_.answers.back()(nullptr, record);
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return cell->showsThumbnail();
  }, 10000));
  EXPECT_FLOAT_EQ(cell->icon()->getContentSize().width * cell->icon()->getScale(), 100.f);
  EXPECT_EQ(strip_->cachedKeyFrames(), 1u);
  // Laid out elsewhere and back: the kept key frame is decoded, not fetched.
  const size_t asked = owner_.asks.size();
  strip_->setTime(kBase - 86'400);
  harness_.step();
  EXPECT_FALSE(cell->showsThumbnail());
  strip_->setTime(kNow);
  ScrollCell* again = nullptr;
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    again = cellAt(cellTime(2));
    return again && again->showsThumbnail();
  }, 10000));
  EXPECT_EQ(owner_.asks.size(), asked);
}

// A picture decoded for a cell that was reset meanwhile is dropped; an
// empty answer leaves the motion image.
TEST_F(RecordingScrollViewTest, ALateThumbnailForARecycledCellIsDropped) {
  const std::string record = keyFrameRecord();
  if (record.empty()) GTEST_SKIP() << "no H.264 encoder";
  ScrollCell* cell = motionCellAsked();
  ASSERT_EQ(owner_.answers.size(), 1u);
  owner_.answers[0](nullptr, record);
  ASSERT_TRUE(testsupport::eventually([&] { return strip_->decoder().decoded() == 1; }, 10000));
  strip_->setTime(kBase - 86'400);  // every cell reset before the picture is taken
  harness_.steps(3);
  for (ScrollCell* c : strip_->cells()) EXPECT_FALSE(c->showsThumbnail());
  EXPECT_FALSE(cell->showsThumbnail());

  strip_->setTime(kNow);
  owner_.setClips({clip(minuteTime(cellTime(3), 0) - 5, minuteTime(cellTime(3), 0) + 5, minuteTime(cellTime(3), 0),
                        "/n.fm")});
  harness_.step();
  ASSERT_FALSE(owner_.answers.empty());
  owner_.answers.back()(nullptr, "");
  harness_.steps(3);
  ScrollCell* empty = cellAt(cellTime(3));
  ASSERT_TRUE(empty && empty->iconShown());
  EXPECT_FALSE(empty->showsThumbnail());
  EXPECT_EQ(empty->thumbnailState, ScrollCell::kReceived);
}

// Answers that arrive after the strip went are dropped without touching it.
TEST_F(RecordingScrollViewTest, AnAnswerAfterTheStripWentIsDropped) {
  ScrollCell* cell = motionCellAsked();
  ASSERT_NE(cell, nullptr);
  ASSERT_EQ(owner_.answers.size(), 1u);
  NetCameraFileV3::DataCallback late = owner_.answers[0];
  harness_.run(cocos2d::Scene::create());
  harness_.step();
  late(nullptr, keyFrameRecord());
}
