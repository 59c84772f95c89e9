// The account key model: the 16-byte media key K, the 64-character text
// that is wrapped (hex K + MD5 hex of it), security codes and the two wraps.
// Free functions without state; the screens call them on the UI thread (the
// RSA steps take the process-wide RSA lock themselves).
//
// The wire forms are shared with the server and every other client of the
// account, so their weak parts stay as they are: the code key is the MD5 hex
// of the code (AES-256-CBC, zero IV, PKCS#7) and the device wrap is raw RSA
// without padding. Nothing new may be built on these helpers.
#pragma once

#include <string>

// Length of the media key in bytes and of its wrapped texts in hex digits.
constexpr size_t kMediaKeyBytes = 16;
constexpr size_t kAuthKeyPayloadLength = 64;
constexpr size_t kUserAuthKeyHexLength = 160;
constexpr size_t kDeviceKeyHexLength = 256;
constexpr size_t kSecurityCodeLength = 12;

// The 56 characters a generated code uses: no 0, 1, I, O, l or o, which
// people misread when they copy a code by hand.
extern const char kSecurityCodeAlphabet[];

// A new 12-character security code from the system's cryptographic
// generator, each character uniform over the alphabet.
std::string makeRandomCode();

// hex(K) in lower case followed by the MD5 hex of those 32 digits. Any key
// length is accepted; the callers pass 16 bytes.
std::string makeAuthKeyPayload(const std::string& mediaKey);

// The MD5 hex of the code: 32 ASCII bytes, used as an AES-256 key.
std::string securityCodeKey(const std::string& code);

// The user auth key: 160 lower-case hex digits, "" when the cipher fails.
std::string wrapWithSecurityCode(const std::string& mediaKey, const std::string& code);
// True with *mediaKey = K when the auth key decrypts under the code to
// exactly 64 characters whose digest matches; false for a wrong code, a
// text that is not hex or any other damage (the caller cannot tell which).
bool unwrapWithSecurityCode(const std::string& userAuthKey, const std::string& code, std::string* mediaKey);

// The device key: 256 lower-case hex digits of the payload zero-filled to
// one 128-byte block and raw-RSA encrypted under the PEM public key; "" when
// the key cannot be read or RSA fails.
std::string wrapForDevice(const std::string& mediaKey, const std::string& publicKeyPem);

// How a device key unwrap ended; each failure has its own text for the user.
enum class DeviceKeyResult {
  kOk = 0,
  kEmptyKey,       // no key in the reply
  kDecryptFailed,  // not hex, not whole blocks, or the private key failed
  kLengthFailed,   // fewer than 64 characters before the zero fill
  kDigestFailed,   // MD5 of the first 32 does not match the next 32
};
// Characters after the 64th are ignored (unlike the user auth key, where
// exactly 64 are required: the RSA block always carries its zero fill).
DeviceKeyResult unwrapDeviceKey(const std::string& deviceKey, const std::string& privateKeyPem,
                                std::string* mediaKey);
// The UI text id the user sees for a failed unwrap (129 to 132); 0 for kOk.
int deviceKeyFailureText(DeviceKeyResult result);
