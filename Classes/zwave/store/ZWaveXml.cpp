/*
 * Loads XML text into a tinyxml2 document after bounding its size and nesting. The parser recurses
 * into nested elements, so nestingDepth first measures the depth with a flat scan that builds no
 * tree and uses no recursion. Text refused by either bound never reaches the document.
 */
#include "zwave/store/ZWaveXml.h"

#include <tinyxml2.h>

#include "cocos2d.h"

namespace {

// Index just past the closing marker, or npos.
size_t skipPast(const std::string& text, size_t from, const char* marker) {
  size_t at = text.find(marker, from);
  return at == std::string::npos ? std::string::npos : at + std::char_traits<char>::length(marker);
}

// Index of the '>' that ends the tag opened at from, quotes skipped (an
// attribute value may hold '>'), or npos.
size_t tagEnd(const std::string& text, size_t from) {
  char quote = 0;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace

// Gives -1 for an unclosed tag or unequal counts of opening and closing tags. "<a><b/></a>" gives
// 1, as self-closing tags add no level; names are not compared here.
int ZWaveXml::nestingDepth(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string::npos) {
    // Comments and CDATA must be tested before the plain "<!" case, which would stop at the first
    // '>' inside them.
    if (text.compare(i, 4, "<!--") == 0) {
      i = skipPast(text, i + 4, "-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      i = skipPast(text, i + 9, "]]>");
    } else if (text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) {
      i = skipPast(text, i + 2, ">");
    } else if (text.compare(i, 2, "</") == 0) {
      --depth;
      i = skipPast(text, i + 2, ">");
    } else {
      size_t end = tagEnd(text, i + 1);
      if (end == std::string::npos) return -1;
      if (text[end - 1] != '/') {
        ++depth;
        if (depth > deepest) deepest = depth;
      }
      i = end + 1;
    }
    if (i == std::string::npos) return -1;
  }
  return depth == 0 ? deepest : -1;
}

bool ZWaveXml::parse(const std::string& text, tinyxml2::XMLDocument* doc) {
  if (text.empty() || text.size() > kMaxBytes) {
    cocos2d::log("ZWaveXml: size %zu outside 1..%zu", text.size(), kMaxBytes);
    return false;
  }
  int depth = nestingDepth(text);
  if (depth < 0 || depth > kMaxDepth) {
    cocos2d::log("ZWaveXml: nesting %d outside 0..%d", depth, kMaxDepth);
    return false;
  }
  // Text without any element has depth 0 and passes the check above, so the root is tested here.
  return doc->Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS && doc->RootElement();
}
