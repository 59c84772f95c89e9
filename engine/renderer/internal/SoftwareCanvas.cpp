/*
 * Draws solid boxes and scaled pictures by writing packed ARGB pixels directly into surface
 * memory. fill() and blit() first cut their box with visiblePart(), which is what keeps the later
 * writes inside the target, then work row by row. Opaque pixels overwrite the target; translucent
 * ones add the source colour, premultiplied by alpha, to the target scaled by 255 - alpha. Callers
 * need supports() to hold for the target, as neither method checks its format.
 */
#include "renderer/internal/SoftwareCanvas.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cocos2d {

namespace {

// floor(v / 255) for v <= 255 * 255, without a division.
inline uint32_t div255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

// Each channel is scaled apart, so nothing carries into its neighbour; k must be 0..255 to stay in
// div255()'s range. For 200 * 128 = 25600, div255() gives (25600 + 1 + 100) >> 8 = 100.
inline uint32_t scaleChannels(uint32_t px, uint32_t k) {
  return div255((px >> 24) * k) << 24 | div255(((px >> 16) & 255) * k) << 16 |
         div255(((px >> 8) & 255) * k) << 8 | div255((px & 255) * k);
}

// premultiplied + dst * inva / 255 per channel; the sum never passes 255.
void blendSpan(uint32_t* p, int n, uint32_t premultiplied, uint32_t inva) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k = _mm_set1_epi16(static_cast<short>(inva));
  const __m128i one = _mm_set1_epi16(1);
  const __m128i src = _mm_set1_epi32(static_cast<int>(premultiplied));
  // Bytes are widened to 16 bits, where the largest product, 255 * 255 = 65025, still fits
  // unsigned, and so does the largest div255() sum, 65280.
  for (; i + 4 <= n; i += 4) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), k);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), k);
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, one), _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, one), _mm_srli_epi16(hi, 8)), 8);
    // The byte add cannot wrap: the source part is at most alpha and the target part at most inva,
    // so alpha 128 gives at most 128 + 127 = 255.
    __m128i out = _mm_add_epi8(_mm_packus_epi16(lo, hi), src);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), out);
  }
#endif
  // Takes the last 0 to 3 pixels, or the whole span without SSE2.
  for (; i < n; ++i) p[i] = premultiplied + scaleChannels(p[i], inva);
}

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

struct Span {
  uint32_t r, g, b, a;
  bool tinted;
};

// One target row from RGBA source pixels picked by column; the tint comes by
// value so the compiler keeps it in registers while storing pixels.
void blendRow(uint32_t* dst, const uint8_t* src, const int* columns, int n, Span t) {
  for (int i = 0; i < n; ++i) {
    const uint8_t* s = src + static_cast<size_t>(columns[i]) * 4;
    uint32_t sa = t.a == 255 ? s[3] : div255(s[3] * t.a);
    if (sa == 0) continue;
    uint32_t sr = s[0], sg = s[1], sb = s[2];
    if (t.tinted) {
      sr = div255(sr * t.r);
      sg = div255(sg * t.g);
      sb = div255(sb * t.b);
    }
    if (sa == 255) {
      dst[i] = argb(255, sr, sg, sb);
      continue;
    }
    dst[i] = argb(sa, div255(sr * sa), div255(sg * sa), div255(sb * sa)) + scaleChannels(dst[i], 255 - sa);
  }
}

}  // namespace

bool SoftwareCanvas::supports(const SDL_Surface* surface) {
  return surface && surface->format && surface->format->format == SDL_PIXELFORMAT_ARGB8888 &&
         !SDL_MUSTLOCK(surface) && surface->pixels;
}

uint32_t* SoftwareCanvas::row(SDL_Surface* target, int y) {
  // pitch counts bytes, so the row offset is applied before the cast to pixels.
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                     static_cast<ptrdiff_t>(y) * target->pitch);
}

// A box at x = -5 with w = 20 on a wide target leaves x = 0 and width 15. out is written only on
// success.
bool SoftwareCanvas::visiblePart(const SDL_Surface* target, const SDL_Rect& box, const SDL_Rect* clip,
                                 SDL_Rect* out) {
  int x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
  int x1 = std::min(box.x + box.w, target->w), y1 = std::min(box.y + box.h, target->h);
  if (clip && clip->w > 0 && clip->h > 0) {
    x0 = std::max(x0, clip->x);
    y0 = std::max(y0, clip->y);
    x1 = std::min(x1, clip->x + clip->w);
    y1 = std::min(y1, clip->y + clip->h);
  }
  if (x1 <= x0 || y1 <= y0) return false;
  *out = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
  return true;
}

void SoftwareCanvas::fill(SDL_Surface* target, const SDL_Rect& box, const SDL_Rect* clip, const Color4B& color) {
  SDL_Rect part;
  if (color.a == 0 || !visiblePart(target, box, clip, &part)) return;
  if (color.a == 255) {
    uint32_t px = argb(255, color.r, color.g, color.b);
    for (int y = part.y; y < part.y + part.h; ++y) std::fill_n(row(target, y) + part.x, part.w, px);
    return;
  }
  uint32_t a = color.a;
  uint32_t premultiplied = argb(a, div255(color.r * a), div255(color.g * a), div255(color.b * a));
  for (int y = part.y; y < part.y + part.h; ++y) blendSpan(row(target, y) + part.x, part.w, premultiplied, 255 - a);
}

bool SoftwareCanvas::blit(SDL_Surface* target, const Picture& picture, const SDL_Rect& from, const SDL_Rect& box, const SDL_Rect* clip,
                          const Color4B& tint, bool flipX, bool flipY) {
  if (!picture.rgba || from.w <= 0 || from.h <= 0 || box.w <= 0 || box.h <= 0) return true;
  // Refused before anything is written; the row and column arithmetic below relies on `from` lying
  // inside the picture.
  if (from.x < 0 || from.y < 0 || from.x + from.w > picture.width || from.y + from.h > picture.height) return false;
  SDL_Rect part;
  if (tint.a == 0 || !visiblePart(target, box, clip, &part)) return true;
  // 16.16 steps through the source, sampling each target pixel's centre.
  const uint64_t stepX = (static_cast<uint64_t>(from.w) << 16) / static_cast<uint64_t>(box.w);
  const uint64_t stepY = (static_cast<uint64_t>(from.h) << 16) / static_cast<uint64_t>(box.h);
  const Span span{tint.r, tint.g, tint.b, tint.a, tint.r != 255 || tint.g != 255 || tint.b != 255};
  std::vector<int>& columns = columns_;
  columns.resize(static_cast<size_t>(part.w));
  // Starts at the first visible column, so clipping does not shift the picture. With 2 source
  // pixels over 4 target ones, stepX is 32768 and the positions 16384, 49152, 81920 and 114688
  // pick columns 0, 0, 1, 1.
  uint64_t pos = stepX / 2 + static_cast<uint64_t>(part.x - box.x) * stepX;
  for (int i = 0; i < part.w; ++i, pos += stepX) {
    int sx = std::min(static_cast<int>(pos >> 16), from.w - 1);
    // Mirrors within the region before adding from.x, so a flip never picks pixels beside `from`.
    columns[static_cast<size_t>(i)] = (flipX ? from.w - 1 - sx : sx) + from.x;
  }
  for (int y = part.y; y < part.y + part.h; ++y) {
    int sy = static_cast<int>((stepY / 2 + static_cast<uint64_t>(y - box.y) * stepY) >> 16);
    sy = std::min(sy, from.h - 1);
    if (flipY) sy = from.h - 1 - sy;
    const uint8_t* src = picture.rgba + static_cast<size_t>(from.y + sy) * static_cast<size_t>(picture.width) * 4;
    blendRow(row(target, y) + part.x, src, columns.data(), part.w, span);
  }
  return true;
}

}  // namespace cocos2d
