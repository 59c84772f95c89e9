/*
 * Compares each try's errno with the stored one and reports only changes.
 */
#include "core/lan/SendFailureLog.h"

SendFailureLog::Line SendFailureLog::note(int error) {
  if (error == error_) return Line::kNone;
  const bool recovered = error == 0;
  error_ = error;
  return recovered ? Line::kWorksAgain : Line::kFailed;
}
