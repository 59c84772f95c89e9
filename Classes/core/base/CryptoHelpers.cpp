/*
 * Encrypts and decrypts byte strings with AES in CBC mode and with unpadded RSA, and makes and
 * compares the RSA key pair of the device. The AES functions pick a cipher by key length, then
 * push whole blocks through a CbcPass on a cipher context that belongs to the calling thread, so
 * threads do not wait for each other. The RSA functions cut their input into chunks, fill each to
 * a 128-byte block and parse the PEM key anew for each block under one process-wide lock. The
 * encoding and decoding functions report failure as an empty string, so callers must test for it.
 */
#include "core/base/CryptoHelpers.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "cocos2d.h"
#include "core/base/ScopedLock.h"
#include "core/base/SecretSettings.h"
#include "core/base/UserDefaultStrings.h"

namespace {

// The WithIV functions read and write exactly this many bytes through the caller's iv pointer.
const int kAesBlock = 16;
// 1024-bit keys: one RSA block is the modulus size.
const int kRsaBlock = 128;
// Must stay eight times kRsaBlock: 128 * 8 = 1024. Without padding, a block can be encrypted only
// when it is exactly as long as the modulus.
const int kRsaBits = 1024;
const unsigned kRsaExponent = 65537;

// One deleter with an overload per OpenSSL type, so that Owned picks the matching free function at
// compile time.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(BIO* b) const { BIO_free(b); }
  void operator()(BIGNUM* n) const { BN_free(n); }
};
template <typename T>
using Owned = std::unique_ptr<T, CtxFree>;

// Fetched once: an implicit fetch inside every init costs a provider look-up
// under a global lock, which the media path would pay per packet.
const EVP_CIPHER* aesCipher(size_t keyLength) {
  // The three ciphers are fetched together at the first call of any key length and are kept until
  // the process ends. A failed fetch stays null, which callers treat like an unsupported key
  // length.
  static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
  static EVP_CIPHER* const aes192 = EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr);
  static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  switch (keyLength) {
    case 16: return aes128;
    case 24: return aes192;
    case 32: return aes256;
    default: return nullptr;
  }
}

// The writable view covers size() bytes only, so an output string must have its full length before
// OpenSSL writes into it.
unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }
const unsigned char* bytesOf(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Cipher contexts kept per thread, one per key size and direction, and only
// re-keyed per call: the media path decrypts every packet, and a fresh
// context (allocation plus provider set-up) costs as much as decrypting
// a few kilobytes.
struct ThreadContexts {
  // First index: key size (0 for 16 bytes, 1 for 24, 2 for 32). Second index: 1 to encrypt, 0 to
  // decrypt.
  EVP_CIPHER_CTX* ctx[3][2] = {};
};
thread_local ThreadContexts tContexts;  // trivially destructible: valid until the thread ends
struct ThreadContextsRelease {
  ~ThreadContextsRelease() {
    for (auto& row : tContexts.ctx) {
      for (EVP_CIPHER_CTX*& c : row) {
        EVP_CIPHER_CTX_free(c);
        // A later destructor of the same thread that still uses AES then finds an empty slot
        // instead of a freed context.
        c = nullptr;
      }
    }
  }
};
thread_local ThreadContextsRelease tContextsRelease;

// Gives the context kept for this key size and direction, making it at first use. keyLength must
// be 16, 24 or 32: 24 / 8 - 2 gives row 1, while another length could index outside the table.
// Callers make sure of that by returning when aesCipher gives null.
EVP_CIPHER_CTX* threadContext(const EVP_CIPHER* cipher, size_t keyLength, bool encrypt) {
  EVP_CIPHER_CTX*& ctx = tContexts.ctx[keyLength / 8 - 2][encrypt ? 1 : 0];
  if (ctx) return ctx;
  (void)&tContextsRelease;  // registers the release at thread exit
  EVP_CIPHER_CTX* made = EVP_CIPHER_CTX_new();
  // Cipher and direction are set once here, and CbcPass adds the key and IV later. Padding is off
  // because OpenSSL would otherwise hold back the last block when decrypting, and run expects as
  // many bytes out as in.
  if (!made || EVP_CipherInit_ex2(made, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(made, 0) != 1) {
    EVP_CIPHER_CTX_free(made);
    return nullptr;
  }
  // Stored only after the whole set-up succeeded, so a failed attempt leaves the slot empty and
  // the next call tries again.
  ctx = made;
  return ctx;
}

// One CBC pass without padding over whole blocks, on this thread's context
// for the key size and direction. The IV is read from iv; the chain is not
// written back. One pass at a time per thread.
class CbcPass {
 public:
  CbcPass(const EVP_CIPHER* cipher, const std::string& key, const unsigned char* iv, bool encrypt)
      : ctx_(threadContext(cipher, key.size(), encrypt)) {
    // A null cipher and a direction of -1 keep what threadContext set up; only the key and the IV
    // change, which also restarts the chain. A second pass of the same key size and direction on
    // this thread would re-key the first one midway.
    ok_ = ctx_ && EVP_CipherInit_ex2(ctx_, nullptr, bytesOf(key), iv, -1, nullptr) == 1;
  }
  bool ok() const { return ok_; }
  // length must be a multiple of 16. Successive calls continue the same chain, which lets the
  // encoders send the whole blocks first and a filled last block afterwards. A length of 0 does
  // nothing but still reports whether the set-up worked.
  bool run(const unsigned char* in, size_t length, unsigned char* out) {
    if (!ok_) return false;
    // EVP counts in int: walk large buffers in pieces.
    const size_t kPiece = size_t(1) << 30;
    while (length > 0) {
      size_t n = length < kPiece ? length : kPiece;
      int written = 0;
      // 2^30 is a multiple of 16, so each piece ends on a block boundary and must come out at full
      // length. For 2^31 + 16 bytes the pieces are 2^30, 2^30 and 16.
      if (EVP_CipherUpdate(ctx_, out, &written, in, static_cast<int>(n)) != 1 ||
          static_cast<size_t>(written) != n) {
        return false;
      }
      in += n;
      out += n;
      length -= n;
    }
    return true;
  }

 private:
  EVP_CIPHER_CTX* ctx_;
  bool ok_ = false;
};

const unsigned char kZeroIv[kAesBlock] = {};

// Anyone on the LAN can send RSA datagrams that do not decrypt: per
// direction, the first few failures of a period are told in full and the
// rest counted, so a flood costs a few lines every ten seconds.
struct RsaErrorTally {
  bool started = false;
  std::chrono::steady_clock::time_point windowStart;
  int logged = 0;
  uint64_t held = 0;
};
constexpr int kRsaErrorsInFull = 3;
constexpr std::chrono::seconds kRsaErrorPeriod{10};

// Under rsaLock().
void printRsaError(bool encrypt) {
  // Shared by all threads without a lock of their own, which is why the caller must hold
  // rsaLock().
  static RsaErrorTally tallies[2];
  RsaErrorTally& tally = tallies[encrypt ? 1 : 0];
  const char* what = encrypt ? "encrypting" : "decrypting";
  auto now = std::chrono::steady_clock::now();
  // The held count is told by the first failure after the period, not by a timer. With 50 failures
  // inside ten seconds, 3 are printed and 47 held; the next failure after that prints "47 more
  // failures", starts a new period and then prints its own reason.
  if (!tally.started || now - tally.windowStart >= kRsaErrorPeriod) {
    if (tally.held > 0) {
      fprintf(stderr, "Error %s message: %llu more failures\n", what,
              static_cast<unsigned long long>(tally.held));
    }
    tally = RsaErrorTally{true, now, 0, 0};
  }
  if (tally.logged < kRsaErrorsInFull) {
    char reason[130];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    fprintf(stderr, "Error %s message: %s\n", what, reason);
    ++tally.logged;
  } else {
    ++tally.held;
  }
  // Leftover entries in this thread's error queue would otherwise be reported as the reason of a
  // later failure.
  ERR_clear_error();
}

// Reads the first PEM block of the text (up to a terminating zero) and hands
// its label and DER bytes to decode. Encrypted PEM is refused: there is no
// pass phrase to give, and no prompt may appear.
template <typename Decode>
EVP_PKEY* readPem(const std::string& pem, Decode decode) {
  // The BIO reads straight from the string's memory, so pem must outlive it; -1 makes the length
  // end at the first zero byte.
  Owned<BIO> bio(BIO_new_mem_buf(pem.c_str(), -1));
  if (!bio) return nullptr;
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* der = nullptr;
  long length = 0;
  EVP_PKEY* key = nullptr;
  // A non-empty header is how the traditional PEM form marks encryption. When reading fails, the
  // three pointers are still null and freeing them below does nothing.
  if (PEM_read_bio(bio.get(), &name, &header, &der, &length) == 1 && header[0] == '\0') {
    const unsigned char* p = der;
    key = decode(std::string(name), &p, length);
  }
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(der);
  // "PUBLIC KEY" and "PRIVATE KEY" labels can also hold other kinds of key, such as elliptic curve
  // ones, so the type is checked after decoding.
  if (key && !EVP_PKEY_is_a(key, "RSA")) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  ERR_clear_error();
  return key;
}

// The label decides the DER layout: SubjectPublicKeyInfo for "PUBLIC KEY", bare PKCS#1 for "RSA
// PUBLIC KEY". The caller owns the result, which is null for another label.
EVP_PKEY* readPublicKey(const std::string& pem) {
  return readPem(pem, [](const std::string& label, const unsigned char** p, long n) -> EVP_PKEY* {
    if (label == "PUBLIC KEY") return d2i_PUBKEY(nullptr, p, n);
    if (label == "RSA PUBLIC KEY") return d2i_PublicKey(EVP_PKEY_RSA, nullptr, p, n);
    return nullptr;
  });
}

// "ENCRYPTED PRIVATE KEY" matches neither label and so gives null, although its PEM header is
// empty.
EVP_PKEY* readPrivateKey(const std::string& pem) {
  return readPem(pem, [](const std::string& label, const unsigned char** p, long n) -> EVP_PKEY* {
    if (label == "RSA PRIVATE KEY") return d2i_PrivateKey(EVP_PKEY_RSA, nullptr, p, n);
    if (label == "PRIVATE KEY") return d2i_AutoPrivateKey(nullptr, p, n);
    return nullptr;
  });
}

// Runs one block through RSA with no padding, so zero bytes in the result are kept and the caller
// gets the full modulus length. The lock covers the key parsing, the operation and the failure
// tally. An unreadable key returns "" without a printed line.
std::string rawRsa(const std::string& pem, const unsigned char* block, int length, bool encrypt) {
  if (pem.empty() || !block || length < 0) return "";
  ScopedLock guard(rsaLock());
  Owned<EVP_PKEY> key(encrypt ? readPublicKey(pem) : readPrivateKey(pem));
  if (!key) return "";
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  int ready = !ctx ? 0 : encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
  if (ready != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) != 1) {
    printRsaError(encrypt);
    return "";
  }
  std::string out(static_cast<size_t>(EVP_PKEY_get_size(key.get())), '\0');
  size_t outLength = out.size();
  // The block counts as one big-endian number that must be below the modulus. A 1024-bit modulus
  // has its top bit set, so a block whose first byte is under 0x80 fits.
  int done = encrypt ? EVP_PKEY_encrypt(ctx.get(), bytesOf(out), &outLength, block, length)
                     : EVP_PKEY_decrypt(ctx.get(), bytesOf(out), &outLength, block, length);
  if (done != 1) {
    printRsaError(encrypt);
    return "";
  }
  out.resize(outLength);
  return out;
}

// Shared loop of EncodeRSA and DecodeRSA: each chunk zero-filled to a block.
template <typename Block>
std::string rsaChunks(const std::string& input, int chunkSize, Block block) {
  if (input.empty() || chunkSize < 1 || chunkSize > kRsaBlock) return "";
  std::string out;
  out.reserve((input.size() + chunkSize - 1) / chunkSize * kRsaBlock);
  for (size_t at = 0; at < input.size(); at += chunkSize) {
    unsigned char buffer[kRsaBlock] = {};
    size_t n = input.size() - at < static_cast<size_t>(chunkSize) ? input.size() - at : chunkSize;
    memcpy(buffer, input.data() + at, n);
    std::string piece = block(buffer);
    if (piece.empty()) return "";
    out += piece;
  }
  return out;
}

// Copies the bytes out, because the pointer leads into the BIO's own buffer and dies with it.
std::string pendingText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 && data ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// Created during static initialisation, before start-up runs.
LinuxLock& gRsaLockAtStart = rsaLock();

}  // namespace

// The lock is allocated once and never deleted, so threads still running while the process exits
// can take it.
LinuxLock& rsaLock() {
  static LinuxLock* const lock = new LinuxLock;
  return *lock;
}

// Pads in the PKCS#7 manner: 20 bytes give whole 16, tail 4 and fill 12, so the output is 32 bytes
// and the last block ends in twelve bytes of value 12. pad matters only when no tail exists: 32
// bytes become 48 with it and stay 32 without it.
std::string EncodeAES(const std::string& key, const std::string& plaintext, bool pad) {
  const EVP_CIPHER* cipher = aesCipher(key.size());
  if (!cipher) return "";
  size_t whole = plaintext.size() / kAesBlock * kAesBlock;
  size_t tail = plaintext.size() - whole;
  size_t fill = tail ? kAesBlock - tail : (pad ? kAesBlock : 0);
  std::string out(whole + tail + fill, '\0');
  CbcPass pass(cipher, key, kZeroIv, true);
  if (!pass.run(bytesOf(plaintext), whole, bytesOf(out))) return "";
  if (tail + fill == 0) return out;
  unsigned char last[kAesBlock];
  memcpy(last, plaintext.data() + whole, tail);
  memset(last + tail, static_cast<int>(fill), fill);
  if (!pass.run(last, kAesBlock, bytesOf(out) + whole)) return "";
  return out;
}

// The input must be one or more whole blocks. With unpad, the last decrypted byte tells how many
// bytes to cut: 12 turns 32 bytes into 20.
std::string DecodeAES(const std::string& key, const std::string& ciphertext, bool unpad) {
  const EVP_CIPHER* cipher = aesCipher(key.size());
  if (!cipher || ciphertext.size() < kAesBlock || ciphertext.size() % kAesBlock != 0) return "";
  std::string out(ciphertext.size(), '\0');
  CbcPass pass(cipher, key, kZeroIv, false);
  if (!pass.run(bytesOf(ciphertext), ciphertext.size(), bytesOf(out))) return "";
  if (!unpad) return out;
  unsigned b = static_cast<unsigned char>(out.back());
  // Values above 16 count as 16, which keeps the subtraction from going below zero, since out
  // holds at least one block. A last byte of 0 cuts nothing.
  out.resize(out.size() - (b < kAesBlock ? b : kAesBlock));
  return out;
}

// Fills a partial last block with zeros and adds no length mark, so 20 bytes give 32 and the
// receiver has to know the true length. iv must point to 16 writable bytes.
std::string EncodeAESWithIV(const std::string& key, const std::string& plaintext,
                            unsigned char* iv) {
  const EVP_CIPHER* cipher = aesCipher(key.size());
  if (!cipher || !iv || plaintext.empty()) return "";
  size_t whole = plaintext.size() / kAesBlock * kAesBlock;
  size_t tail = plaintext.size() - whole;
  std::string out(whole + (tail ? kAesBlock : 0), '\0');
  CbcPass pass(cipher, key, iv, true);
  if (!pass.run(bytesOf(plaintext), whole, bytesOf(out))) return "";
  if (tail) {
    unsigned char last[kAesBlock] = {};
    memcpy(last, plaintext.data() + whole, tail);
    if (!pass.run(last, kAesBlock, bytesOf(out) + whole)) return "";
  }
  // The last ciphertext block is the IV of the next call, so a stream cut at block boundaries
  // encrypts as if it were one text. On failure iv keeps its old value.
  memcpy(iv, out.data() + out.size() - kAesBlock, kAesBlock);
  return out;
}

// Bytes after the last whole block are ignored: of 40 bytes, 32 are decrypted and iv becomes bytes
// 16 to 31 of the ciphertext. That matches what EncodeAESWithIV leaves in iv, so both sides stay
// in step from call to call.
std::string DecodeAESWithIV(const std::string& key, const std::string& ciphertext,
                            unsigned char* iv) {
  const EVP_CIPHER* cipher = aesCipher(key.size());
  size_t whole = ciphertext.size() / kAesBlock * kAesBlock;
  if (!cipher || !iv || whole == 0) return "";
  std::string out(whole, '\0');
  CbcPass pass(cipher, key, iv, false);
  if (!pass.run(bytesOf(ciphertext), whole, bytesOf(out))) return "";
  memcpy(iv, ciphertext.data() + whole - kAesBlock, kAesBlock);
  return out;
}

std::string EncodeRSABlock(const std::string& publicKeyPem, const unsigned char* block, int length) {
  return rawRsa(publicKeyPem, block, length, true);
}

std::string DecodeRSABlock(const std::string& privateKeyPem, const unsigned char* block,
                           int length) {
  return rawRsa(privateKeyPem, block, length, false);
}

std::string EncodeRSA(const std::string& publicKeyPem, const std::string& plaintext, int chunkSize) {
  return rsaChunks(plaintext, chunkSize, [&](const unsigned char* buffer) {
    return EncodeRSABlock(publicKeyPem, buffer, kRsaBlock);
  });
}

std::string DecodeRSA(const std::string& privateKeyPem, const std::string& ciphertext,
                      int chunkSize) {
  // Encrypted data comes in blocks of 128 bytes; without this test rsaChunks would fill a cut-off
  // last block with zeros and decrypt it as if it were complete.
  if (ciphertext.size() % kRsaBlock != 0) return "";
  return rsaChunks(ciphertext, chunkSize, [&](const unsigned char* buffer) {
    return DecodeRSABlock(privateKeyPem, buffer, kRsaBlock);
  });
}

std::string PublicKeyOfPrivateKey(const std::string& privateKeyPem) {
  Owned<EVP_PKEY> key(readPrivateKey(privateKeyPem));
  Owned<BIO> publicBio(BIO_new(BIO_s_mem()));
  if (!key || !publicBio || PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
    ERR_clear_error();
    return "";
  }
  return pendingText(publicBio.get());
}

bool IsPublicKeyOf(const std::string& publicKeyPem, const std::string& privateKeyPem) {
  Owned<EVP_PKEY> publicKey(readPublicKey(publicKeyPem));
  Owned<EVP_PKEY> privateKey(readPrivateKey(privateKeyPem));
  // EVP_PKEY_eq compares the public parts and can also return 0 or a negative number, so only 1
  // counts as a match.
  bool same = publicKey && privateKey && EVP_PKEY_eq(publicKey.get(), privateKey.get()) == 1;
  ERR_clear_error();
  return same;
}

// Makes a new pair, stores the private key first and the public key only once that has succeeded.
// A failure on the way returns false and leaves the stored public key as it was.
bool GenerateRSAKeyPair() {
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  Owned<BIGNUM> exponent(BN_new());
  EVP_PKEY* made = nullptr;
  if (!ctx || !exponent || BN_set_word(exponent.get(), kRsaExponent) != 1 ||
      EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kRsaBits) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1 ||
      EVP_PKEY_generate(ctx.get(), &made) != 1) {
    cocos2d::log("GenerateRSAKeyPair: key generation failed");
    ERR_clear_error();
    return false;
  }
  Owned<EVP_PKEY> key(made);
  Owned<BIO> privateBio(BIO_new(BIO_s_mem()));
  Owned<BIO> publicBio(BIO_new(BIO_s_mem()));
  // "RSA PRIVATE KEY" (PKCS#1) and "PUBLIC KEY" (SubjectPublicKeyInfo).
  if (!privateBio || !publicBio ||
      PEM_write_bio_PrivateKey_traditional(privateBio.get(), key.get(), nullptr, nullptr, 0,
                                           nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
    cocos2d::log("GenerateRSAKeyPair: writing the PEM texts failed");
    ERR_clear_error();
    return false;
  }
  std::string privatePem = pendingText(privateBio.get());
  std::string publicPem = pendingText(publicBio.get());
  if (privatePem.empty() || publicPem.empty()) return false;
  // A public key whose private half was not kept would let the server wrap
  // the media key for a key this PC cannot open.
  bool kept = SecretSettings::save(SecretSettings::kPrivateKey, privatePem);
  // Wipes this copy of the private key whether or not saving worked, so it must come after the
  // save and before the test of its result.
  OPENSSL_cleanse(privatePem.data(), privatePem.size());
  if (!kept) {
    cocos2d::log("GenerateRSAKeyPair: the private key could not be kept");
    return false;
  }
  setUserDefaultString(publicPem, "publicKey");
  // setUserDefaultString does not flush by itself; without this the new public key could be lost
  // while its private key is already durable.
  cocos2d::UserDefault::getInstance()->flush();
  return true;
}
