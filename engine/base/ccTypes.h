// Small value types shared by the whole engine layer: colours, blend modes,
// text alignments. Plain data: any thread.
#pragma once

#include <cstdint>

namespace cocos2d {

// Declared early because Color3B's constructor names it before its definition.
struct Color4B;
struct Color4F;

struct Color3B {
  uint8_t r = 0, g = 0, b = 0;
  constexpr Color3B() = default;
  constexpr Color3B(uint8_t rr, uint8_t gg, uint8_t bb) : r(rr), g(gg), b(bb) {}
  // Explicit because the alpha is lost in the conversion.
  explicit Color3B(const Color4B& c);
  bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Color3B& o) const { return !(*this == o); }
  bool equals(const Color3B& o) const { return *this == o; }

  static const Color3B WHITE, YELLOW, BLUE, GREEN, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

// The default is fully transparent black, as a starts at 0; opaque colours must pass 255.
struct Color4B {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  constexpr Color4B() = default;
  constexpr Color4B(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}
  // The alpha must be given, since a Color3B has none to copy.
  Color4B(const Color3B& c, uint8_t aa) : r(c.r), g(c.g), b(c.b), a(aa) {}
  bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Color4B& o) const { return !(*this == o); }

  static const Color4B WHITE, YELLOW, BLUE, GREEN, RED, MAGENTA, BLACK, ORANGE, GRAY;
};

// Channels run from 0 to 1 when converted from bytes, but the constructor taking floats does not
// clamp them.
struct Color4F {
  float r = 0, g = 0, b = 0, a = 0;
  constexpr Color4F() = default;
  constexpr Color4F(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}
  // Dividing by 255 maps the full byte range onto 0 to 1: 51 becomes 0.2 and 255 becomes 1.
  explicit Color4F(const Color4B& c) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(c.a / 255.f) {}
};

// Placed here because it reads Color4B's members, which need the full type; inline lets several
// sources include the header.
inline Color3B::Color3B(const Color4B& c) : r(c.r), g(c.g), b(c.b) {}

// Source and destination factors, with the GL enumeration values the
// program passes (GL_ZERO 0, GL_ONE 1, GL_SRC_ALPHA 770,
// GL_ONE_MINUS_SRC_ALPHA 771).
struct BlendFunc {
  // The defaults equal ALPHA_PREMULTIPLIED, so an untouched BlendFunc expects colours already
  // multiplied by alpha.
  unsigned int src = 1;
  unsigned int dst = 771;
  static const BlendFunc DISABLE;
  static const BlendFunc ALPHA_PREMULTIPLIED;
  static const BlendFunc ALPHA_NON_PREMULTIPLIED;
  static const BlendFunc ADDITIVE;
  bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
};

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

}  // namespace cocos2d
