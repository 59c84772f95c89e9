// The engine's base64 codec (standard alphabet, '=' padding, no line breaks).
// Both functions allocate *out with malloc; the caller frees it. They return
// the number of bytes written to *out, or 0 (and *out null) on failure.
#pragma once

namespace cocos2d {

int base64Encode(const unsigned char* in, unsigned int inLength, char** out);
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

}  // namespace cocos2d
