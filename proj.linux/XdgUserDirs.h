// The desktop's user folders as xdg-user-dirs names them (what
// `xdg-user-dir VIDEOS` prints): the XDG_<NAME>_DIR lines of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs), each a
// double-quoted "$HOME/..." or absolute path, the last line of a name
// winning as when the shell reads the file. Stateless; any thread.
#pragma once

#include <string>

class XdgUserDirs {
 public:
  // Longer than any settings file xdg-user-dirs writes: not one to read.
  static constexpr size_t kMaxFileBytes = 64 * 1024;

  // The folder the file's text names for name ("VIDEOS"), with $HOME
  // replaced by home; empty when the file names none (or only a relative
  // path, which the format does not allow).
  static std::string parse(const std::string& text, const std::string& name, const std::string& home);
  // The settings file for this process's environment; empty without a home.
  static std::string settingsFile();
  // The videos folder: the desktop's setting, else $HOME/Videos; empty
  // without a home.
  static std::string videos();
};
