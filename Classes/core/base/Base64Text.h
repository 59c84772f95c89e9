// Base64 text back to the bytes it stands for, through the engine's decoder.
// No state; any thread.
#pragma once

#include <string>

// The bytes a base64 text stands for; "" when it decodes to nothing.
std::string decodeBase64Text(const std::string& text);
