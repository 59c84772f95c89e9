// The shape the screens are laid out in: portrait as the program opens, or
// landscape while a screen that a phone shows turned (the video screen) is
// up. The window turns with it (WindowShape), and the layout values every
// widget reads (designSize, screenWidth, screenHeight) follow, so dialogs
// and overlays open in the shape shown, and dialogs left open as it turns
// are centred in the new shape. Other screens are built for the
// portrait shape: whatever builds one goes back to portrait first. UI thread.
#pragma once

class ScreenShape {
 public:
  static void setLandscape(bool landscape);
  static bool isLandscape();
};
