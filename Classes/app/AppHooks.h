// Wires the lower rooms to the ones above them: each call that must go
// upward (navigation to the screens, the security state, the device host's
// alarm handling, LAN datagrams to the session store, the platform's secret
// store) is a hook the lower room declares and this sets. UI thread, before
// the first scene; setting them again is harmless.
#pragma once

#include <functional>

class LinuxNetMgr;

class AppHooks {
 public:
  static void install();
  // The link's own upward calls: a forced logout ends the session, and a
  // return to the foreground after a network change or a long absence
  // restarts the session from the viewer's video, home or settings screen.
  // Its worker keeps the FTP server for the IP cameras of a hub.
  static void installLinkHooks(LinuxNetMgr* link);
  // True when the viewer shows a screen of a module whose data a long
  // absence makes stale (video, home, settings).
  static bool showsRestartableModule();
  // Offers a newer version of the program: OK runs ok; Cancel, a tap
  // outside or no screen to show the offer on runs cancel.
  static void confirmUpgrade(std::function<void()> ok, std::function<void()> cancel);
  // Parts of install(), each setting one room's hooks; tests of those hooks
  // install just their part.
  static void installSecurity();
  static void installSession();

 private:
  static void installSecretStore();
  static void installUserFolders();
  static void installScreens();
  static void installHomeScreens();
  static void installAutomationStore();
  static void installDeviceHost();
  static void installHubFtp(LinuxNetMgr* link);
};
