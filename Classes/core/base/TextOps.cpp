/*
 * Works on bytes and returns new strings, leaving the inputs alone. Splitting and replacing share
 * one forward scan: find the next match, copy what lies before it and go on just past it, so
 * matches do not overlap. The case-insensitive tests fold letters by hand and so do not depend on
 * the process's locale.
 */
#include "core/base/TextOps.h"

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = asciiLower(c);
  return out;
}

}  // namespace

std::vector<std::string> splitString(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> pieces;
  // An empty delimiter would match at start without moving it on, and the loop below would not
  // end.
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (;;) {
    size_t p = text.find(delimiter, start);
    if (p == std::string::npos) break;
    pieces.push_back(text.substr(start, p - start));
    // "a,,b" split at "," moves start through 0, 2 and 3 and gives "a", "" and "b".
    start = p + delimiter.size();
  }
  // The working text carries one appended delimiter, so the rest is a piece.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string replaceAll(const std::string& text, const std::string& search,
                       const std::string& replacement) {
  if (search.empty()) return text;
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(search, start);
    if (p == std::string::npos) break;
    out.append(text, start, p - start);
    out.append(replacement);
    // "aaa" with "aa" replaced by "b" gives "ba": the scan goes on at index 2.
    start = p + search.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

std::string trimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string removeFileExtension(const std::string& name) {
  // The last dot counts wherever it stands: "a.tar.gz" gives "a.tar", and "dir.x/file" gives
  // "dir".
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  return name.substr(0, dot);
}

bool startsWithIgnoreCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
  }
  return true;
}

// An empty part is found in every text.
bool containsIgnoreCase(const std::string& text, const std::string& part) {
  return asciiLower(text).find(asciiLower(part)) != std::string::npos;
}
