// The engine's application object: start-up of the process (window, design
// resolution, process-wide values, gateway address, key pair, first scene)
// and the background/foreground lifecycle. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class LinuxNetMgr;

class AppDelegate : public cocos2d::Application {
 public:
  AppDelegate();
  ~AppDelegate() override;

  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  void initGLContextAttrs() override;

  // Start-up steps, in the order applicationDidFinishLaunching runs them.
  bool initGLView();
  void initPlatformName();
  void initLanguageName();
  void initWritablePath();
  void initServerAndZWave();
  void initRSAKeys();

  struct DesignResolution {
    float width = 0;
    float height = 0;
    cocos2d::ResolutionPolicy policy = cocos2d::ResolutionPolicy::SHOW_ALL;
  };
  // Width 640 and the window's aspect, but never shorter than 640 x 853.
  static DesignResolution designResolutionFor(const cocos2d::Size& frame);

  enum class FirstScene { kAutoLogin, kTutorial, kLogin };
  // Automatic login needs all three saved credentials; else the tutorial
  // while it is still to be shown; else the login screen.
  static FirstScene chooseFirstScene(int mode, int userId, const std::string& token, bool showTutorial);
  // The chosen screen as a scene; the login screen when the chosen one
  // cannot be built. Sets loginMode.
  static cocos2d::Scene* createFirstScene(FirstScene which, int mode, int userId, const std::string& token,
                                          const cocos2d::Size& size);

  static std::string platformNameFor(cocos2d::ApplicationProtocol::Platform platform, std::string* osName);

  // Makes sure the device key pair exists: a readable private key in the
  // secret store is kept with the public key taken from it (whatever became
  // of the settings file); otherwise the pair is generated on the first
  // start, else seeded from "Key/privateKey.pem" and "Key/publiceKey.pem"
  // under the writable path, else generated again. A failed generation
  // leaves "isFirstRun" set so the next start tries again. True when a
  // private key is stored afterwards.
  static bool ensureDeviceKeys(const std::function<bool()>& generate);
  // Copies the stored key pair into the session snapshot, where every thread
  // reads it.
  static void publishDeviceKeys();

  // In camera and hub mode a minimised window keeps the device host running
  // (capture, relays, alarm reports need the scheduler).
  static bool keepsRunningInBackground(int mode);

  // Stops what start-up started that owns threads (the device host, then
  // the gateway link); run once the main loop has ended.
  static void shutdown();

  // Makes link the gateway link of the session store and the request queue,
  // and lets a forced logout from the server end the session.
  static void installGatewayLink(LinuxNetMgr* link);

 private:
  // True when the secret store holds a readable private key; the settings
  // then hold its public key.
  static bool keepPairOfPrivateKey();
  void scheduleProgramJobs();
};
