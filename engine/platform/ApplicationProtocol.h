// What the program's application delegate overrides and inherits: start-up,
// background and foreground, platform facts, opening a web address.
#pragma once

#include <string>

namespace cocos2d {

// Values run on from 0, so BULGARIAN is 18; an entry inserted in the middle renumbers those after
// it.
enum class LanguageType {
  ENGLISH = 0,
  CHINESE,
  FRENCH,
  ITALIAN,
  GERMAN,
  SPANISH,
  DUTCH,
  RUSSIAN,
  KOREAN,
  JAPANESE,
  HUNGARIAN,
  PORTUGUESE,
  ARABIC,
  NORWEGIAN,
  POLISH,
  TURKISH,
  UKRAINIAN,
  ROMANIAN,
  BULGARIAN
};

class ApplicationProtocol {
 public:
  enum class Platform {
    OS_WINDOWS,
    OS_LINUX,
    OS_MAC,
    OS_ANDROID,
    OS_IPHONE,
    OS_IPAD,
    OS_BLACKBERRY,
    OS_NACL,
    OS_EMSCRIPTEN,
    OS_TIZEN,
    OS_WINRT,
    OS_WP8
  };

  virtual ~ApplicationProtocol() = default;
  // On false, Application::run() returns 0 without running a frame.
  virtual bool applicationDidFinishLaunching() = 0;
  virtual void applicationDidEnterBackground() = 0;
  virtual void applicationWillEnterForeground() = 0;
  virtual void setAnimationInterval(float interval) = 0;
  // Called by Application::run() before applicationDidFinishLaunching(); the empty default lets a
  // delegate leave it out.
  virtual void initGLContextAttrs() {}
  virtual LanguageType getCurrentLanguage() = 0;
  // The pointer belongs to the implementation; Application's stays valid until the next call on
  // the same thread.
  virtual const char* getCurrentLanguageCode() = 0;
  virtual Platform getTargetPlatform() = 0;
  virtual std::string getVersion() = 0;
  virtual bool openURL(const std::string& url) = 0;
};

}  // namespace cocos2d
