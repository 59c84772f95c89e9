/*
 * Finds font faces and uses them to measure, wrap and draw text. The public text calls take mutex_
 * once and go through faceFor: resolveLocked maps a font name to an installed face, open returns
 * the cached font for that face and size, and a CJK face steps in when glyphs are missing.
 * Families, fonts and widths are cached under that one lock, so the private helpers expect it held
 * and must not call a public method, which would lock again. Without a usable font, measuring
 * falls back to estimates and render returns false.
 */
#include "renderer/FontManager.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace cocos2d {

// One face at one pixel size. open_ owns these and nothing here erases from it, so the raw
// pointers that open returns outlast later opens.
struct FontManager::Opened {
  TTF_Font* font = nullptr;
  int lineHeight = 0;
  // Widths measured with this face. Wrapping measures every growing
  // prefix of a paragraph, and each screen lays out the same captions
  // again whenever it is built: shaping them anew each time was most of
  // the cost of opening a screen. Cleared when full, so it stays small.
  std::unordered_map<std::string, int> widths;
  ~Opened() {
    if (font) TTF_CloseFont(font);
  }
};

namespace {

// Only regular files count; a directory of that name does not.
bool exists(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Decodes one UTF-8 character at s[i]; advances i. Bad bytes decode as
// U+FFFD one byte at a time.
uint32_t nextCodepoint(const std::string& s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits tell how many bytes follow: 0xE4 >> 4 is 14, so two more belong to
  // it. -1 marks a byte that cannot start a character.
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  // A sequence cut short by the end of the string is bad too; this test keeps the loop below from
  // reading past it. The caller must pass i below s.size().
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    // Skips only the lead byte, so a good character that starts at this byte is still decoded on
    // the next call.
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    // Each following byte adds six bits. For E4 B8 AD the value goes from 0x4 to 0x138 to 0x4E2D.
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

// Characters of ideographic scripts: a line may break before or after each.
bool breaksAround(uint32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

void trimRight(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

void trimLeft(std::string& s) {
  size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  s.erase(0, n);
}

// fc-match output of the form "<file>|<index>".
bool fcMatch(const std::string& family, FontManager::Face* face) {
  std::string cmd = "fc-match -f '%{file}|%{index}' '" + family + ":style=Regular' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char buf[1024] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  std::string out(buf, n);
  // Searched from the right, since a path may itself contain a bar but the index cannot.
  size_t bar = out.rfind('|');
  if (bar == std::string::npos) return false;
  face->path = out.substr(0, bar);
  face->index = std::atoi(out.c_str() + bar + 1);
  // fc-match offers its nearest match for a family it does not know, so true means a usable file,
  // not necessarily the family asked for.
  return exists(face->path);
}

}  // namespace

FontManager* FontManager::getInstance() {
  // Created on first use and never deleted, so fonts stay open until the process ends.
  static FontManager* instance = new FontManager();
  return instance;
}

FontManager::FontManager() {
  // A text engine that is already running is reused. If it cannot start, open returns null and
  // callers use their estimates.
  if (TTF_WasInit() || TTF_Init() == 0) {
    ttfReady_ = true;
  } else {
    log("FontManager: text engine failed to start: %s", TTF_GetError());
  }
}

FontManager::~FontManager() = default;

FontManager::Face FontManager::family(const std::string& name) {
  auto it = families_.find(name);
  if (it != families_.end()) return it->second;
  Face face;
  // Debian's own places first; fontconfig for anything else.
  if (name == "Liberation Sans") {
    for (const char* p : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                          "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"}) {
      if (exists(p)) {
        face.path = p;
        break;
      }
    }
  }
  if (face.path.empty() && !fcMatch(name, &face)) {
    const char* ttc = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (name.find("CJK") != std::string::npos && exists(ttc)) {
      face.path = ttc;
      // A collection file holds several faces; SC names take index 2 and other CJK names take
      // index 0.
      face.index = name.find("SC") != std::string::npos ? 2 : 0;
    }
  }
  if (face.path.empty()) log("FontManager: no installed face for %s", name.c_str());
  // A family that was not found is stored as well, so it costs one search and one log line, not
  // one per call.
  families_[name] = face;
  return face;
}

FontManager::Face FontManager::resolve(const std::string& fontName) {
  std::lock_guard<std::mutex> lock(mutex_);
  return resolveLocked(fontName);
}

// The tests run in order and the first match wins. "Arial.ttf" contains "arial" and gives
// Liberation Sans without any look for a file, while "Title.TTF" is searched for as a file. A file
// that is missing ends at Liberation Sans too.
FontManager::Face FontManager::resolveLocked(const std::string& fontName) {
  std::string l = lower(fontName);
  if (l.find("ms-pgothic") != std::string::npos) return family("Noto Sans CJK JP");
  if (l.find("ttaiqingxij") != std::string::npos) return family("Noto Sans CJK SC");
  if (l.empty() || l.find("arial") != std::string::npos || l.find("helvetica") != std::string::npos) {
    return family("Liberation Sans");
  }
  if (l.size() > 4 && (l.ends_with(".ttf") || l.ends_with(".otf") || l.ends_with(".ttc"))) {
    // The name goes in as it was given, not lowered, because file names are case-sensitive here.
    std::string full = FileUtils::getInstance()->fullPathForFilename(fontName);
    if (exists(full)) return Face{full, 0};
  }
  return family("Liberation Sans");
}

FontManager::Opened* FontManager::open(const Face& face, int pixelSize) {
  if (!ttfReady_ || face.path.empty()) return nullptr;
  // The size is part of the key because a TTF_Font is opened at one size.
  auto key = std::make_tuple(face.path, face.index, pixelSize);
  auto it = open_.find(key);
  if (it != open_.end()) return it->second.get();
  auto opened = std::make_unique<Opened>();
  opened->font = TTF_OpenFontIndex(face.path.c_str(), pixelSize, face.index);
  if (!opened->font) {
    log("FontManager: cannot open %s: %s", face.path.c_str(), TTF_GetError());
    // A null entry remembers the failure: the next call finds it and returns null without trying
    // or logging again.
    open_[key] = nullptr;
    return nullptr;
  }
  opened->lineHeight = TTF_FontHeight(opened->font);
  Opened* raw = opened.get();
  open_[key] = std::move(opened);
  return raw;
}

// Picks one face for the whole text; faces are not mixed within a string. A single character
// missing from the named face moves all of the text to the first fallback that covers everything.
FontManager::Opened* FontManager::faceFor(const std::string& fontName, float size, const std::string& utf8) {
  // Rounded to whole pixels and at least 1: size 17.6 opens the face at 18.
  int px = std::max(1, static_cast<int>(std::lround(size)));
  Opened* f = open(resolveLocked(fontName), px);
  if (!f) return nullptr;
  auto covers = [&utf8](Opened* o) {
    for (size_t i = 0; i < utf8.size();) {
      uint32_t cp = nextCodepoint(utf8, i);
      // Line breaks, spaces and tabs do not count against a face that lacks them.
      if (cp == '\n' || cp == ' ' || cp == '\t') continue;
      if (!TTF_GlyphIsProvided32(o->font, cp)) return false;
    }
    return true;
  };
  if (covers(f)) return f;
  for (const char* fallback : {"Noto Sans CJK SC", "Noto Sans CJK JP"}) {
    Opened* o = open(family(fallback), px);
    if (o && covers(o)) return o;
  }
  // No fallback covers everything either, so the named face stays.
  return f;
}

float FontManager::widthLocked(Opened* f, const std::string& utf8) {
  if (utf8.empty() || !f) return 0;
  auto known = f->widths.find(utf8);
  if (known != f->widths.end()) return static_cast<float>(known->second);
  int w = 0, h = 0;
  // A failed measurement counts as 0 and is not cached, so it is tried again next time.
  if (TTF_SizeUTF8(f->font, utf8.c_str(), &w, &h) != 0) return 0;
  if (f->widths.size() >= kWidthsKept) f->widths.clear();
  f->widths.emplace(utf8, w);
  return static_cast<float>(w);
}

float FontManager::lineHeight(const std::string& fontName, float size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Empty text is covered by whatever face was named, so this is that face's height even when the
  // text itself would be drawn with a fallback.
  Opened* f = faceFor(fontName, size, std::string());
  // The estimate for a missing font: size 10 gives 11.5, rounded up to 12.
  return f ? static_cast<float>(f->lineHeight) : std::ceil(size * 1.15f);
}

float FontManager::measureWidth(const std::string& fontName, float size, const std::string& utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  Opened* f = faceFor(fontName, size, utf8);
  // Half the size per byte, not per character: "abcd" at size 20 is taken as 40 wide.
  if (!f) return static_cast<float>(utf8.size()) * size * 0.5f;
  float widest = 0;
  size_t start = 0;
  // start may equal the size after a final newline; the last line is then empty and the loop ends
  // there.
  while (start <= utf8.size()) {
    size_t nl = utf8.find('\n', start);
    std::string line = utf8.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    widest = std::max(widest, widthLocked(f, line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return widest;
}

// Splits the text at newlines and fills lines greedily. With characters 10 wide and maxWidth 60,
// "ab cd efg" has the tokens "ab ", "cd " and "efg"; "ab cd" measures 50 and fits, adding "efg"
// makes 90, so the result is "ab cd" and "efg".
std::vector<std::string> FontManager::wrap(const std::string& fontName, float size, const std::string& utf8,
                                           float maxWidth) {
  std::lock_guard<std::mutex> lock(mutex_);
  Opened* f = faceFor(fontName, size, utf8);
  auto width = [&](const std::string& s) {
    return f ? widthLocked(f, s) : static_cast<float>(s.size()) * size * 0.5f;
  };
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = utf8.find('\n', start);
    std::string para = utf8.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Without a width limit only newlines break, and spaces are kept as they are.
    if (maxWidth <= 0) {
      lines.push_back(para);
    } else {
      // Tokens: a word with its trailing spaces, or one ideographic character.
      std::vector<std::string> tokens;
      std::string cur;
      for (size_t i = 0; i < para.size();) {
        size_t at = i;
        uint32_t cp = nextCodepoint(para, i);
        std::string ch = para.substr(at, i - at);
        if (breaksAround(cp)) {
          if (!cur.empty()) tokens.push_back(cur);
          tokens.push_back(ch);
          cur.clear();
        } else if (cp == ' ') {
          cur += ch;
        } else {
          // A token ends where a new word starts after a space, so trailing spaces stay with the
          // word before them.
          if (!cur.empty() && cur.back() == ' ') {
            tokens.push_back(cur);
            cur.clear();
          }
          cur += ch;
        }
      }
      if (!cur.empty()) tokens.push_back(cur);
      std::string line;
      for (const std::string& tok : tokens) {
        std::string candidate = line + tok;
        std::string trimmed = candidate;
        trimRight(trimmed);
        // Measured without trailing spaces, so a space at the edge does not push a word down. An
        // empty line takes its first token at whatever width; the loop below then splits it.
        if (width(trimmed) <= maxWidth || line.empty()) {
          line = candidate;
        } else {
          trimRight(line);
          lines.push_back(line);
          line = tok;
          trimLeft(line);
        }
        // A single token wider than the line breaks between characters.
        std::string t = line;
        trimRight(t);
        // With characters 10 wide and maxWidth 35, "abcdefgh" gives the lines "abc" and "def", and
        // "gh" stays in line for the next token to join.
        while (width(t) > maxWidth) {
          std::string head;
          size_t i = 0;
          while (i < t.size()) {
            size_t j = i;
            nextCodepoint(t, j);
            // The head always takes at least one character, even if that alone is too wide, so
            // every pass makes progress.
            if (!head.empty() && width(t.substr(0, j)) > maxWidth) break;
            head = t.substr(0, j);
            i = j;
          }
          // Nothing is left to split off, as with a single character wider than the limit; going
          // on would add an empty remainder.
          if (head.empty() || head.size() >= t.size()) break;
          lines.push_back(head);
          t = t.substr(head.size());
          // t is line without its trailing spaces, so the same count of bytes comes off the front
          // and those spaces survive for the next token.
          line = line.substr(head.size());
        }
      }
      trimRight(line);
      // An empty paragraph keeps its line, so "a\n\nb" gives "a", "" and "b". One made only of
      // spaces is dropped unless it would be the first line.
      if (!line.empty() || lines.empty() || para.empty()) lines.push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Draws the lines into a width by height RGBA buffer as white pixels whose alpha carries the glyph
// shapes, so a caller can tint them.
bool FontManager::render(const std::string& fontName, float size, const std::vector<std::string>& lines,
                         int width, int height, TextHAlignment hAlign, TextVAlignment vAlign,
                         std::vector<uint8_t>* rgba) {
  if (!rgba || width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  // The face is chosen for all lines together, so they share one font and one line height.
  std::string all;
  for (const auto& l : lines) all += l;
  std::lock_guard<std::mutex> lock(mutex_);
  Opened* f = faceFor(fontName, size, all);
  rgba->assign(static_cast<size_t>(width) * height * 4, 0);
  // Transparent pixels are white as well, so scaling or filtering the picture does not darken the
  // glyph edges.
  for (size_t i = 0; i < rgba->size(); i += 4) (*rgba)[i] = (*rgba)[i + 1] = (*rgba)[i + 2] = 255;
  // The buffer is already filled here, so a caller that ignores the result has a blank picture of
  // the right size.
  if (!f) return false;
  int lh = f->lineHeight;
  int total = lh * static_cast<int>(lines.size());
  // y0 goes negative when the text is taller than the box: three lines of 20 centred in 40 start
  // at (40 - 60) / 2 = -10, and the row test below cuts them at both ends.
  int y0 = vAlign == TextVAlignment::TOP ? 0 : vAlign == TextVAlignment::CENTER ? (height - total) / 2 : height - total;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].empty()) continue;
    SDL_Surface* s = TTF_RenderUTF8_Blended(f->font, lines[n].c_str(), SDL_Color{255, 255, 255, 255});
    // A line that cannot be drawn is skipped; the others keep their places, since top depends on n
    // alone.
    if (!s) continue;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) continue;
    int x0 = hAlign == TextHAlignment::LEFT ? 0 : hAlign == TextHAlignment::CENTER ? (width - c->w) / 2 : width - c->w;
    int top = y0 + static_cast<int>(n) * lh;
    for (int y = 0; y < c->h; ++y) {
      int ty = top + y;
      if (ty < 0 || ty >= height) continue;
      const uint8_t* src = static_cast<const uint8_t*>(c->pixels) + static_cast<size_t>(y) * c->pitch;
      for (int x = 0; x < c->w; ++x) {
        int tx = x0 + x;
        if (tx < 0 || tx >= width) continue;
        uint8_t& a = (*rgba)[(static_cast<size_t>(ty) * width + tx) * 4 + 3];
        // Keeps the stronger coverage, so the empty part of one line's picture cannot erase glyphs
        // of the line above where the two overlap.
        a = std::max(a, src[x * 4 + 3]);
      }
    }
    SDL_FreeSurface(c);
  }
  return true;
}

}  // namespace cocos2d
