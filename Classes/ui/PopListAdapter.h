// Reaches the client's dialog (the "PopListView" node of the running scene)
// for the widgets that close one or report through one. UI thread only.
#pragma once

#include <string>

class PopListAdapter {
 public:
  // Removes the running scene's "PopListView" with cleanup; nothing when
  // there is none.
  static void removeFromScene();
  // A message box with the default title when title is empty.
  static void showMessage(const std::string& title, const std::string& message);
};
