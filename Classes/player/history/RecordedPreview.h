// The pictures shown while a finger drags through the recordings: each
// place asked for becomes one key-frame fetch through the recorded-file
// engine, but at most one is on its way, asks are kPreviewGapSeconds apart
// at least, a place the last ask already named is not asked again, and
// while one is on its way only the newest place waits for its turn. So a
// drag of any length costs a few ranges a second and ends with the place
// where it stopped. UI thread only; the engine is injected.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/media/StreamHeader.h"
#include "player/decode/MediaFrame.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/recorded/RecordedClip.h"

class RecordedPreview {
 public:
  // Between two asks at least (a drag sends ~60 moves a second).
  static constexpr float kPreviewGapSeconds = 0.12f;
  // An ask with no answer by then (a failed range is not answered) stops
  // holding the next one back.
  static constexpr float kAnswerLimitSeconds = 2.f;

  // The key frame of an asked place, with its clip's description.
  using Shown = std::function<void(const t_VideoHeader&, const std::string& videoExtradata, MediaFrame frame)>;

  RecordedPreview(NetCameraEventsV3* engine, Shown shown);
  ~RecordedPreview();

  // A drag begins over these clips.
  void begin(const std::vector<RecordedClip>& clips, int ownAddrId, const std::string& headerKey,
             const std::string& mediaKey);
  // The place under the finger now: a clip (0-based) and a second of it.
  void want(int clipIndex, int offset);
  // Asks when the rules above allow it, and takes the engine's answers.
  void tick(float dt);
  // The drag is over: later answers are dropped.
  void end();

  bool active() const { return active_; }
  bool awaiting() const { return awaiting_; }
  uint64_t asked() const { return asked_; }
  uint64_t shown() const { return shownCount_; }

 private:
  struct Place {
    int clip = -1;
    int offset = -1;
    bool operator==(const Place& o) const { return clip == o.clip && offset == o.offset; }
  };
  void ask(const Place& place);
  void onData(NetCameraFileV3* fetcher, const std::string& data);

  NetCameraEventsV3* engine_;
  Shown shown_;
  std::vector<RecordedClip> clips_;
  int ownAddrId_ = 0;
  bool active_ = false;
  bool awaiting_ = false;  // an ask is on its way
  float sinceAsk_ = 0;
  Place wanted_;
  Place lastAsked_;
  // Answers come through the engine, which outlives this: they find out
  // here whether their drag is still the one under way.
  std::shared_ptr<uint64_t> drag_ = std::make_shared<uint64_t>(0);
  uint64_t asked_ = 0;
  uint64_t shownCount_ = 0;
};
