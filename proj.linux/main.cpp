// Entry point of the program: the application object runs the engine's main
// loop until the window closes.
#include <signal.h>
#include <unistd.h>

#include "DescriptorLimit.h"
#include "app/AppDelegate.h"
#include "cocos2d.h"
#include "core/base/HeapPolicy.h"

namespace {

// The terminal that started the program closed. The window layer answers
// SIGTERM (and SIGINT) by closing the window, which ends the program with
// its shutdown (a save in progress is finished); a hang-up becomes one.
void hangUpAsTerm(int) { kill(getpid(), SIGTERM); }

void quitOnHangUp() {
  struct sigaction current {};
  // Started under nohup (hang-ups ignored): left as asked.
  if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction hangUp {};
  hangUp.sa_handler = hangUpAsTerm;
  sigemptyset(&hangUp.sa_mask);
  sigaction(SIGHUP, &hangUp, nullptr);
}

}  // namespace

int main() {
  // Before any thread starts: the program may run for months as a hub.
  HeapPolicy::applyForLongRun();
  // The camera and FTP servers, the recorders and the gateway link share
  // one process: it gets every descriptor the system allows it.
  DescriptorLimit::raiseToHard();
  quitOnHangUp();
  int result = 0;
  {
    AppDelegate app;
    result = cocos2d::Application::getInstance()->run();
  }
  // The link's threads are joined before the process ends.
  AppDelegate::shutdown();
  return result;
}
