// Entry point of the program.
#include "cocos2d.h"

int main() {
  cocos2d::log("Orvendale");
  return 0;
}
