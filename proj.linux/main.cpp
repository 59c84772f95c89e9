// Entry point of the program: the application object runs the engine's main
// loop until the window closes.
#include "DescriptorLimit.h"
#include "app/AppDelegate.h"
#include "cocos2d.h"
#include "core/base/HeapPolicy.h"

int main() {
  // Before any thread starts: the program may run for months as a hub.
  HeapPolicy::applyForLongRun();
  // The camera and FTP servers, the recorders and the gateway link share
  // one process: it gets every descriptor the system allows it.
  DescriptorLimit::raiseToHard();
  int result = 0;
  {
    AppDelegate app;
    result = cocos2d::Application::getInstance()->run();
  }
  // The link's threads are joined before the process ends.
  AppDelegate::shutdown();
  return result;
}
