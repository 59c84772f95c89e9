// What the recording timeline strip asks of the screen that shows it: the
// clip at a time, a number that changes whenever the clips do (so the strip
// looks clips up again only then), a clip's key frame for a thumbnail, and
// playing from a time. Called on the UI thread only.
#pragma once

#include <cstdint>

#include "player/recorded/NetCameraFileV3.h"
#include "player/recorded/RecordedClip.h"

class StripOwner {
 public:
  virtual ~StripOwner() = default;

  // The clip around t (epoch s), or null; without one, *offline tells
  // whether the camera was offline at t. The clip stays valid until the
  // revision changes.
  virtual const RecordedClip* stripClipAt(int64_t t, bool* offline) const = 0;
  virtual uint64_t stripRevision() const = 0;
  // Asks for the key frame `index` seconds into the clip; false when the
  // fetch is refused for now (the strip asks again later). The callback
  // runs on the UI thread with the record, empty when the fetch failed.
  virtual bool fetchStripThumbnail(const RecordedClip& clip, int index, NetCameraFileV3::DataCallback callback) = 0;
  // Plays the recordings from t (epoch s).
  virtual void playFromStrip(int64_t t) = 0;
};
