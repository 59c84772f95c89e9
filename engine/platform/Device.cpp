#include "platform/Device.h"

#include <SDL.h>

#include "platform/LeakCheckPause.h"

namespace cocos2d {

void Device::setKeepScreenOn(bool on) {
  LeakCheckPause pause;  // screensaver inhibition opens the desktop bus
  if (on) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

}  // namespace cocos2d
