#include "base/UserDefaultXml.h"

#include <cstdio>
#include <cstring>

#include <tinyxml2.h>

namespace cocos2d {

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
const char kRoot[] = "userDefaultRoot";
const char kEntry[] = "entry";
const char kIndent[] = "    ";

// Texts end at a NUL, as they always did in this file.
std::string untilNul(const std::string& text) { return text.substr(0, strlen(text.c_str())); }

}  // namespace

// Every markup character as its entity and every control character as a
// character reference, so a value's bytes come back exactly. A text of
// nothing but blanks would be taken for the layout's own white space, so
// its spaces are references too.
void UserDefaultXml::appendEscaped(std::string& out, const std::string& text) {
  bool blank = !text.empty();
  for (char c : text) blank = blank && (c == ' ' || static_cast<unsigned char>(c) < 32);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case ' ': out += blank ? "&#x20;" : " "; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (u < 32) {
          char ref[8];
          snprintf(ref, sizeof ref, "&#x%02X;", u);
          out += ref;
        } else {
          out += c;
        }
    }
  }
}

std::string UserDefaultXml::write(const Values& values) {
  std::string out = kDeclaration;
  if (values.empty()) return out + "<" + kRoot + " />\n";
  out += std::string("<") + kRoot + ">\n";
  for (const auto& [key, value] : values) {
    std::string k = untilNul(key);
    // A key holding a double quote goes between single quotes.
    char quote = k.find('"') == std::string::npos ? '"' : '\'';
    out += std::string(kIndent) + "<" + kEntry + " key=" + quote;
    appendEscaped(out, k);
    out += std::string(1, quote) + ">";
    appendEscaped(out, untilNul(value));
    out += std::string("</") + kEntry + ">\n";
  }
  return out + "</" + kRoot + ">\n";
}

bool UserDefaultXml::read(const char* bytes, size_t size, Values* out, std::string* error) {
  // Values keep their exact spacing (user names, tokens).
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  if (size == 0 || doc.Parse(bytes, size) != tinyxml2::XML_SUCCESS) {
    if (error) *error = size == 0 ? "empty" : doc.ErrorStr();
    return false;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (!root || strcmp(root->Name(), kRoot) != 0) return true;
  for (const tinyxml2::XMLElement* e = root->FirstChildElement(kEntry); e; e = e->NextSiblingElement(kEntry)) {
    const char* key = e->Attribute("key");
    if (!key) continue;
    const char* text = e->GetText();
    (*out)[key] = text ? text : "";
  }
  return true;
}

}  // namespace cocos2d
