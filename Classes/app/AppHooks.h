// Wires the lower rooms to the ones above them: each call that must go
// upward (navigation to the screens, the security state, the device host's
// alarm handling, LAN datagrams to the session store, the platform's secret
// store) is a hook the lower room declares and this sets. UI thread, before
// the first scene; setting them again is harmless.
#pragma once

class AppHooks {
 public:
  static void install();

 private:
  static void installSecretStore();
  static void installScreens();
  static void installSecurity();
  static void installDeviceHost();
  static void installSession();
};
