/*
 * Finds the user's videos folder from the desktop's settings file. videos() gets the file's path
 * from settingsFile(), reads the text up to a size cap and hands it to parse(), which picks one
 * name's line and puts the home in place of a leading $HOME. When the file cannot be read, is too
 * long or names no usable folder, the answer is Videos under the home.
 */
#include "XdgUserDirs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string trimmedEntry(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The inside of "..." as the shell reads it: a backslash keeps the next
// character. False without both quotes.
bool unquote(const std::string& value, std::string* out) {
  if (value.size() < 2 || value.front() != '"') return false;
  out->clear();
  for (size_t i = 1; i < value.size(); ++i) {
    char c = value[i];
    // Only blanks may follow the closing quote; any other text there makes the whole line
    // unusable.
    if (c == '"') return trimmedEntry(value.substr(i + 1)).empty();
    if (c == '\\' && i + 1 < value.size()) c = value[++i];
    out->push_back(c);
  }
  return false;
}

}  // namespace

std::string XdgUserDirs::parse(const std::string& text, const std::string& name, const std::string& home) {
  const std::string key = "XDG_" + name + "_DIR=";
  std::string found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = trimmedEntry(line);
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string path;
    if (!unquote(line.substr(key.size()), &path)) continue;
    // $HOME must be a whole path component: with home /home/ada, "$HOME/Clips" gives
    // /home/ada/Clips, while "$HOMEX/Clips" reaches the next branch and is skipped as not
    // absolute.
    if (path.compare(0, 5, "$HOME") == 0 && (path.size() == 5 || path[5] == '/')) {
      if (home.empty()) continue;
      path = home + path.substr(5);
    } else if (path.empty() || path[0] != '/') {
      continue;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // No early return: a later usable line replaces this one, and a later malformed line leaves it
    // standing.
    found = path;
  }
  return found;
}

std::string XdgUserDirs::settingsFile() {
  std::string config = environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    std::string home = environment("HOME");
    if (home.empty()) return "";
    config = home + "/.config";
  }
  return config + "/user-dirs.dirs";
}

std::string XdgUserDirs::videos() {
  const std::string home = environment("HOME");
  if (home.empty()) return "";
  std::string file = settingsFile();
  std::ifstream in(file, std::ios::binary);
  if (in) {
    // The extra byte tells a file of exactly kMaxFileBytes, which is parsed, from a longer one,
    // which is not.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() <= kMaxFileBytes) {
      std::string folder = parse(text, "VIDEOS", home);
      if (!folder.empty()) return folder;
    }
  }
  return home + "/Videos";
}
