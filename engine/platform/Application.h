// The program's main loop on the UI thread: start-up through the delegate,
// then input, frames and pacing until the window closes. UI thread.
#pragma once

#include <string>

#include "platform/ApplicationProtocol.h"

namespace cocos2d {

class Application : public ApplicationProtocol {
 public:
  Application();
  ~Application() override;

  // The delegate being constructed or running; null outside its lifetime.
  static Application* getInstance();

  // initGLContextAttrs, then applicationDidFinishLaunching; false returns
  // at once. Otherwise runs frames until the window closes or the Director
  // ends. Returns the exit status.
  int run();

  void setAnimationInterval(float interval) override;
  LanguageType getCurrentLanguage() override;
  const char* getCurrentLanguageCode() override;
  Platform getTargetPlatform() override { return Platform::OS_LINUX; }
  std::string getVersion() override { return ""; }
  // Opens http and https addresses in the desktop's browser (xdg-open, given
  // the address as one argument, never through a shell). Other schemes are
  // refused.
  bool openURL(const std::string& url) override;

  // Programs the browser launcher (tests point it at a recorder).
  static void setUrlOpenerForTest(const std::string& program);

 private:
  static Application* instance_;
};

}  // namespace cocos2d
