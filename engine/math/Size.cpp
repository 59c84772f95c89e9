#include "math/Size.h"

namespace cocos2d {

const Size Size::ZERO(0.0f, 0.0f);

}  // namespace cocos2d
