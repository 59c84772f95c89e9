// Reads the Z-Wave configuration XML (device classes, manufacturer table,
// product files) from memory with bounds: TinyXML resolves no external
// entities, but it keeps the whole tree and recurses per nesting level, so
// size and depth are checked before it sees the bytes. Stateless; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace tinyxml2 {
class XMLDocument;
}

class ZWaveXml {
 public:
  // The largest real file is a few hundred KB; nesting is four or five levels.
  static constexpr size_t kMaxBytes = 2u * 1024 * 1024;
  static constexpr int kMaxDepth = 32;

  // The deepest element nesting of the text (comments, declarations and
  // CDATA skipped), or -1 when a tag is left open at the end.
  static int nestingDepth(const std::string& text);
  // False (and the document untouched) for oversize, too deep or malformed text.
  static bool parse(const std::string& text, tinyxml2::XMLDocument* doc);
};
