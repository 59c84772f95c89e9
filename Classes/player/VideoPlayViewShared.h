// What the files of VideoPlayView share: the few values more than one of
// them lays out or tells, the clock and the screens the shell installed.
// Only VideoPlayView's own files include it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "player/VideoPlayView.h"
#include "player/history/RecordedPlayback.h"
#include "player/recorded/RecordedClip.h"

namespace videoplay {

inline constexpr int kTextConnectTimeout = 388;  // "Camera Connect Timeout"
inline constexpr int kZBars = 50;
inline constexpr int kZStatus = 100;
inline constexpr float kSideBarThickness = 70;
inline constexpr float kEndBarThickness = 80;
inline constexpr float kSliderHeight = 8;
inline constexpr float kTitlePanelWidth = 210;
inline constexpr float kCallMicScale = 2.f;
// Clips kept on the hub's own disk are not previewed while dragging.
inline constexpr const char* kHubStorage = "localStrage";

inline int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The second of a clip that playback at t (epoch s) starts from, one rule
// for history, its start and the previews of the slider and the strip.
inline int startSecond(int64_t t, const RecordedClip& clip) {
  return static_cast<int>(std::clamp<int64_t>(t - clip.start_time / 1000, 0, RecordedPlayback::kMaxStartSecond));
}

// The screens of other rooms this one opens (VideoPlayView::setHooks).
inline VideoPlayView::Hooks& screenHooks() {
  static VideoPlayView::Hooks hooks;
  return hooks;
}

}  // namespace videoplay
