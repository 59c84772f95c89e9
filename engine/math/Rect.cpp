/*
 * Defines the shared rectangle with zero origin and zero size.
 */
#include "math/Rect.h"

namespace cocos2d {

const Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

}  // namespace cocos2d
