/*
 * Parses response header text without copying it: string_views walk the last header block line by
 * line, and only two names are acted on. parse finds where that block starts, splits each line at
 * its first colon, and passes the value to readNumber or readContentRange. Fields that are absent
 * or malformed keep -1, and hasRange stays false.
 */
#include "player/recorded/HttpRangeHeaders.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace {

// Digits only, no sign, at most 18 of them (no overflow); -1 otherwise.
int64_t readNumber(std::string_view text) {
  if (text.empty() || text.size() > 18) return -1;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return -1;
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// wanted must be lower case, since only name is folded before the comparison.
bool nameIs(std::string_view name, std::string_view wanted) {
  if (name.size() != wanted.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i]) return false;
  return true;
}

// "bytes 0-99/200" leaves "0-99/200": dash is 1 and slash is 4, so first is 0, last is 99 and
// total is 200. out is written only after every check has passed, so a bad value changes nothing.
void readContentRange(std::string_view value, HttpRangeHeaders* out) {
  if (value.size() < 6 || !nameIs(value.substr(0, 6), "bytes ")) return;
  value = trim(value.substr(6));
  size_t dash = value.find('-');
  size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return;
  int64_t first = readNumber(value.substr(0, dash));
  int64_t last = readNumber(value.substr(dash + 1, slash - dash - 1));
  std::string_view totalText = value.substr(slash + 1);
  int64_t total = totalText == "*" ? -1 : readNumber(totalText);
  if (first < 0 || last < first || (totalText != "*" && (total < 0 || last >= total))) return;
  out->hasRange = true;
  out->first = first;
  out->last = last;
  out->total = total;
}

}  // namespace

HttpRangeHeaders HttpRangeHeaders::parse(const std::string& header) {
  HttpRangeHeaders out;
  std::string_view text(header);
  size_t block = 0;
  // "HTTP/" counts only at the start of the text or right after a newline, so the same letters
  // inside a header value do not start a block.
  for (size_t at = text.find("HTTP/"); at != std::string_view::npos;
       at = text.find("HTTP/", at + 1))
    if (at == 0 || text[at - 1] == '\n') block = at;
  text.remove_prefix(block);
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    if (nameIs(name, "content-range")) readContentRange(value, &out);
    if (nameIs(name, "content-length")) out.contentLength = readNumber(value);
  }
  return out;
}
