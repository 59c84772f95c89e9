/*
 * Sets, clears and tests single bits of a caller-owned 16-bit mask; day 3 is bit 2, value 4.
 */
#include "core/base/DayMask.h"

void setMaskBit(uint16_t& mask, int n) {
  if (n < 1 || n > 16) return;
  mask = static_cast<uint16_t>(mask | (1u << (n - 1)));
}

void clearMaskBit(uint16_t& mask, int n) {
  if (n < 1 || n > 16) return;
  mask = static_cast<uint16_t>(mask & ~(1u << (n - 1)));
}

bool testMaskBit(uint16_t mask, int n) {
  if (n < 1 || n > 16) return false;
  return (mask & (1u << (n - 1))) != 0;
}
