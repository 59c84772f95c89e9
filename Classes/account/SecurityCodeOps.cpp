/*
 * Forwards to the key-payload functions and adds one rule of its own, the key length check that
 * wrap makes first.
 */
#include "account/SecurityCodeOps.h"

#include "account/AuthKeyPayload.h"

std::string SecurityCodeOps::newCode() { return makeRandomCode(); }

std::string SecurityCodeOps::wrap(const std::string& mediaKey, const std::string& code) {
  if (mediaKey.size() != kMediaKeyBytes) return "";
  return wrapWithSecurityCode(mediaKey, code);
}

bool SecurityCodeOps::opens(const std::string& authKey, const std::string& code) {
  // Filled by the unwrap, then dropped: callers get the verdict alone.
  std::string mediaKey;
  return unwrapWithSecurityCode(authKey, code, &mediaKey);
}
