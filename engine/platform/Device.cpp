#include "platform/Device.h"

#include <SDL.h>

namespace cocos2d {

void Device::setKeepScreenOn(bool on) {
  if (on) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

}  // namespace cocos2d
