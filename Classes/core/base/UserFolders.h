// Where the desktop keeps the user's own files of a kind (the videos folder
// a saved recording goes to), as the platform names it. Any thread; an
// implementation reads the desktop's settings afresh on each call.
#pragma once

#include <memory>
#include <string>

class UserFolders {
 public:
  virtual ~UserFolders() = default;

  // The user's videos folder; empty when the platform knows none.
  virtual std::string videos() = 0;

  // The folders in force: the one installed, else the platform's own, else
  // one that knows none (so nothing is saved in a place nobody chose).
  static UserFolders* get();
  // The platform's own, given once at start by the application shell; never
  // freed, since a worker may ask while the process ends.
  static void setPlatform(UserFolders* folders);
  // Replaces the folders in force (null brings back the platform's own).
  static void install(std::unique_ptr<UserFolders> folders);
};
