// Where a live picture is on its way from this PC's camera to a screen: the
// device host notes each access unit as it is encoded and as an output
// sends it, the player as it is received and each picture as it is
// decoded. Only a measurement listens (a benchmark of the whole road); with
// no listener a note is one atomic load. Any thread; a listener is called
// on the noting thread and must be quick.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class LiveTrace {
 public:
  enum class Stage { kEncoded, kSent, kReceived };

  // unit: the access unit's bytes as the encoder wrote them.
  using UnitListener = void (*)(Stage stage, const uint8_t* unit, size_t size);
  // A decoded picture's luma plane.
  using PictureListener = void (*)(const uint8_t* luma, int stride, int width, int height);

  static void listen(UnitListener units, PictureListener pictures) {
    units_.store(units);
    pictures_.store(pictures);
  }

  static void unit(Stage stage, const uint8_t* bytes, size_t size) {
    if (UnitListener l = units_.load(std::memory_order_relaxed)) l(stage, bytes, size);
  }
  static void picture(const uint8_t* luma, int stride, int width, int height) {
    if (PictureListener l = pictures_.load(std::memory_order_relaxed)) l(luma, stride, width, height);
  }

 private:
  static inline std::atomic<UnitListener> units_{nullptr};
  static inline std::atomic<PictureListener> pictures_{nullptr};
};
