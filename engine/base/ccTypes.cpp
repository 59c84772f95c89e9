/*
 * Defines the shared colour and blend constants. Their arguments are compile-time constants, so
 * they are ready before constructors of other globals run.
 */
#include "base/ccTypes.h"

namespace cocos2d {

const Color3B Color3B::WHITE(255, 255, 255);
const Color3B Color3B::YELLOW(255, 255, 0);
const Color3B Color3B::BLUE(0, 0, 255);
const Color3B Color3B::GREEN(0, 255, 0);
const Color3B Color3B::RED(255, 0, 0);
const Color3B Color3B::MAGENTA(255, 0, 255);
const Color3B Color3B::BLACK(0, 0, 0);
const Color3B Color3B::ORANGE(255, 127, 0);
const Color3B Color3B::GRAY(166, 166, 166);

const Color4B Color4B::WHITE(255, 255, 255, 255);
const Color4B Color4B::YELLOW(255, 255, 0, 255);
const Color4B Color4B::BLUE(0, 0, 255, 255);
const Color4B Color4B::GREEN(0, 255, 0, 255);
const Color4B Color4B::RED(255, 0, 0, 255);
const Color4B Color4B::MAGENTA(255, 0, 255, 255);
const Color4B Color4B::BLACK(0, 0, 0, 255);
const Color4B Color4B::ORANGE(255, 127, 0, 255);
const Color4B Color4B::GRAY(166, 166, 166, 255);

// Source times one plus destination times zero: the source simply replaces what is there.
const BlendFunc BlendFunc::DISABLE{1, 0};
// The colour already carries its alpha, so the source is not multiplied by it again.
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{1, 771};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{770, 771};
// Keeps the destination whole, so overlapping draws can only brighten it.
const BlendFunc BlendFunc::ADDITIVE{770, 1};

}  // namespace cocos2d
