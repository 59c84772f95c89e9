// The byte layout of the settings file "UserDefault.xml": a declaration, the
// root element "userDefaultRoot" and one "entry" element per key, the key in
// its "key" attribute and the value as its text, indented by four spaces.
// Files written by earlier versions load unchanged, and what is written is
// byte for byte what they wrote (but for values of blanks only, which they
// lost). Stateless; any thread.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace cocos2d {

class UserDefaultXml {
 public:
  using Values = std::map<std::string, std::string>;

  static std::string write(const Values& values);

  // False, with the parser's reason in *error, for bytes that are no
  // well-formed XML document. A document with another root holds no values;
  // entries without a key are skipped and a later entry of a key wins.
  static bool read(const char* bytes, size_t size, Values* out, std::string* error);

 private:
  static void appendEscaped(std::string& out, const std::string& text);
};

}  // namespace cocos2d
