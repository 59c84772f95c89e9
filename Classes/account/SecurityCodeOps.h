// The account screens' use of the key model: a new security code, the media
// key wrapped under a code only when there is a whole media key, and the test
// that a stored code still opens a user's auth key. Stateless; UI thread only.
#pragma once

#include <string>

class SecurityCodeOps {
 public:
  static std::string newCode();
  // The user auth key (160 hex digits) of the media key under the code; ""
  // unless the media key is 16 bytes: a wrap of anything else would leave
  // the user with a key that can never open the account's media.
  static std::string wrap(const std::string& mediaKey, const std::string& code);
  // True when the code opens the auth key to a payload whose digest holds.
  static bool opens(const std::string& authKey, const std::string& code);
};
