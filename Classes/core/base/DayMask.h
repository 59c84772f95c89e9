// The 16-bit day mask of recording schedules: bit n-1 stands for day n
// (1 = Monday .. 7 = Sunday). n outside 1..16 leaves the mask unchanged /
// tests false. No state; any thread.
#pragma once

#include <cstdint>

void setMaskBit(uint16_t& mask, int n);
void clearMaskBit(uint16_t& mask, int n);
bool testMaskBit(uint16_t mask, int n);
