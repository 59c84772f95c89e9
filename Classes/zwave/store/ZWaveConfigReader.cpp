/*
 * Finds a product's parameter file in the manufacturer table, reads the parameters from that file
 * and checks values typed for them. productFile yields a relative path, the caller loads that
 * file, and readValues turns its text into records which numberFits later uses as limits. Both
 * readers parse their text afresh, and nothing is kept between calls. File contents are treated as
 * unreliable input: paths, indexes and numbers must pass strict checks before use.
 */
#include "zwave/store/ZWaveConfigReader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <tinyxml2.h>

#include "zwave/store/ZWaveJson.h"
#include "zwave/store/ZWaveXml.h"

namespace {

constexpr int kConfigurationClass = 112;

std::string attr(const tinyxml2::XMLElement* e, const char* name, const std::string& fallback = "") {
  const char* v = e->Attribute(name);
  return v ? std::string(v) : fallback;
}

// The named attribute, else the one at that position (files that follow
// the older order name nothing differently, but a few name nothing at all).
std::string attrOrNth(const tinyxml2::XMLElement* e, const char* name, int position) {
  if (const char* v = e->Attribute(name)) return v;
  const tinyxml2::XMLAttribute* a = e->FirstAttribute();
  // Position counts from 0, so position 3 takes the fourth attribute; with fewer attributes the
  // pointer runs out and the result is empty.
  for (int i = 0; a && i < position; ++i) a = a->Next();
  return a ? std::string(a->Value()) : "";
}

bool isNamed(const tinyxml2::XMLElement* e, const char* name) { return std::strcmp(e->Name(), name) == 0; }

bool strictLong(const std::string& text, long long* out) {
  // Twenty characters hold a sign and the 19 digits of the largest long long.
  if (text.empty() || text.size() > 20) return false;
  const char* s = text.c_str();
  // strtoll would skip leading blanks and accept a plus sign, so the first character must be a
  // digit or a minus with something after it.
  if (!(std::isdigit(static_cast<unsigned char>(s[0])) || (s[0] == '-' && s[1] != '\0'))) return false;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(s, &end, 10);
  // errno catches numbers beyond long long, which strtoll clamps, and the end check catches
  // trailing text such as "12x".
  if (errno != 0 || *end != '\0') return false;
  *out = n;
  return true;
}

ZWaveConfigValue readValue(const tinyxml2::XMLElement* e) {
  ZWaveConfigValue v;
  v.size = attr(e, "size", "0");
  v.type = attr(e, "type");
  v.genre = attr(e, "genre");
  v.index = attr(e, "index");
  v.label = attr(e, "label");
  v.value = attr(e, "value");
  v.readOnly = attr(e, "read_only", "false");
  v.min = attr(e, "min");
  v.max = attr(e, "max");
  v.units = attr(e, "units");
  bool helpSeen = false;
  // Translations carry a "lang" attribute: only the untranslated help and
  // items are the parameter's own (a translated label is not one the hub knows).
  for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    if (c->Attribute("lang")) continue;
    if (isNamed(c, "Help") && !helpSeen) {
      helpSeen = true;
      v.help = c->GetText() ? c->GetText() : "";
    } else if (isNamed(c, "Item")) {
      v.items.push_back({attr(c, "label"), attr(c, "value")});
    }
  }
  return v;
}

}  // namespace

bool ZWaveConfigReader::isSafePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  // A std::string can hold a zero byte in its middle, but C file functions would stop there and
  // open a different path from the one checked.
  if (path.find('\0') != std::string::npos) return false;
  size_t start = 0;
  // Running up to and including the size makes a trailing slash show up as an empty last part, so
  // "a/" is refused like "a//b".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == ".." || part == "." || part.empty()) return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

bool ZWaveConfigReader::parseIndex(const std::string& text, uint8_t* out) {
  // Three digits at most keep atoi well within int; "007" gives 7, while "256" passes this line
  // and fails the range check.
  if (text.empty() || text.size() > 3) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  int n = std::atoi(text.c_str());
  if (n > 255) return false;
  *out = static_cast<uint8_t>(n);
  return true;
}

std::string ZWaveConfigReader::productFile(const std::string& tableXml, uint32_t manufacturerId, uint32_t productType,
                                           uint32_t productId, bool* readable) {
  tinyxml2::XMLDocument doc;
  bool parsed = ZWaveXml::parse(tableXml, &doc) && doc.RootElement();
  // Set before the early return, so a caller can tell a broken table from a product that is not
  // listed, as both return an empty path.
  if (readable) *readable = parsed;
  if (!parsed) return "";
  for (const tinyxml2::XMLElement* m = doc.RootElement()->FirstChildElement(); m; m = m->NextSiblingElement()) {
    std::string id = attrOrNth(m, "id", 0);
    if (id.empty() || zwjson::hexText(id) != manufacturerId) continue;
    for (const tinyxml2::XMLElement* p = m->FirstChildElement(); p; p = p->NextSiblingElement()) {
      // The older order is type, id, name, config.
      std::string type = attrOrNth(p, "type", 0);
      std::string product = attrOrNth(p, "id", 1);
      std::string config = attrOrNth(p, "config", 3);
      if (type.empty() || product.empty() || config.empty()) continue;
      if (zwjson::hexText(type) != productType || zwjson::hexText(product) != productId) continue;
      // The first match wins: later duplicates of a key name other products.
      return isSafePath(config) ? config : "";
    }
  }
  return "";
}

std::vector<ZWaveConfigValue> ZWaveConfigReader::readValues(const std::string& productXml) {
  std::vector<ZWaveConfigValue> out;
  tinyxml2::XMLDocument doc;
  if (!ZWaveXml::parse(productXml, &doc) || !doc.RootElement()) return out;
  for (const tinyxml2::XMLElement* cc = doc.RootElement()->FirstChildElement(); cc; cc = cc->NextSiblingElement()) {
    long long id = 0;
    if (!strictLong(attrOrNth(cc, "id", 0), &id) || id != kConfigurationClass) continue;
    for (const tinyxml2::XMLElement* e = cc->FirstChildElement(); e; e = e->NextSiblingElement()) {
      if (!isNamed(e, "Value") || !e->FirstChildElement()) continue;
      ZWaveConfigValue v = readValue(e);
      if (!parseIndex(v.index, &v.indexNumber)) continue;
      out.push_back(std::move(v));
    }
  }
  return out;
}

bool ZWaveConfigReader::numberFits(const ZWaveConfigValue& value, const std::string& text) {
  // Text parameters have no numeric range, so anything but an empty text is accepted.
  if (value.type == "string" || value.type == "raw") return !text.empty();
  if (value.type == "decimal") {
    if (text.empty() || text.size() > 24) return false;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    // d != d is true only for NaN, which strtod can read from text and which would pass both range
    // comparisons.
    if (*end != '\0' || d != d) return false;
    double lo = 0, hi = 0;
    char* e2 = nullptr;
    // The comma expression parses the bound first and uses it only when the whole text was a
    // number; a bound that is not one sets no limit.
    if (!value.min.empty() && (lo = std::strtod(value.min.c_str(), &e2), *e2 == '\0') && d < lo) return false;
    if (!value.max.empty() && (hi = std::strtod(value.max.c_str(), &e2), *e2 == '\0') && d > hi) return false;
    return true;
  }
  long long n = 0;
  if (!strictLong(text, &n)) return false;
  long long lo = 0, hi = 0;
  if (strictLong(value.min, &lo) && n < lo) return false;
  if (strictLong(value.max, &hi) && n > hi) return false;
  long long size = 0;
  if (strictLong(value.size, &size) && size >= 1 && size <= 4) {
    // Signed parameters of that many bytes; unsigned forms of the same
    // width are accepted too, as hubs send either.
    long long span = 1LL << (8 * size);
    // For size 1 the span is 256, so -128 to 255 is accepted: -128 to -1 as signed and 128 to 255
    // as unsigned. A size outside 1 to 4, such as the default "0", skips this check.
    if (n < -(span / 2) || n >= span) return false;
  }
  return true;
}
