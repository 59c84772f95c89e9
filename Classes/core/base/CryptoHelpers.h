// AES-CBC, raw RSA on 128-byte blocks with PEM keys, and the device key pair.
// The AES functions share no state and run on any thread at once; every RSA
// block operation is serialised process-wide on rsaLock().
#pragma once

#include <string>

#include "core/base/LinuxLock.h"

// AES-CBC with a zero IV. key: 16, 24 or 32 bytes (else ""). With pad the
// plaintext gets PKCS#7 padding (a whole block when it is aligned); without
// it an unaligned tail is filled the same way and an aligned text gets none.
std::string EncodeAES(const std::string& key, const std::string& plaintext, bool pad = true);
// Reverse of EncodeAES. "" for a bad key, a ciphertext shorter than one
// block, or a length that is not a whole number of blocks. With unpad the
// last block loses b bytes, b its last byte: b = 0 keeps it whole, b >= 16
// drops it.
std::string DecodeAES(const std::string& key, const std::string& ciphertext, bool unpad = true);

// AES-CBC continuing the caller's 16-byte IV, which is advanced in place
// (after the call it holds the last ciphertext block), so consecutive calls
// form one chain. A partial last block is encrypted filled with zeros; the
// caller knows the true length. "" for a bad key, empty input or null iv.
std::string EncodeAESWithIV(const std::string& key, const std::string& plaintext,
                            unsigned char* iv);
// Whole blocks only (bytes past the last whole block are ignored); no
// padding removed.
std::string DecodeAESWithIV(const std::string& key, const std::string& ciphertext,
                            unsigned char* iv);

// Raw RSA (no padding) over chunks of at most chunkSize bytes (1..128), each
// zero-filled to a 128-byte block. Encrypting gives 128 bytes per chunk;
// "" for empty input, a chunk size outside 1..128, or when any block fails.
std::string EncodeRSA(const std::string& publicKeyPem, const std::string& plaintext,
                      int chunkSize = 128);
// "" for empty input, a length that is not a multiple of 128, a chunk size
// outside 1..128, or when any block fails. The decrypted text keeps the zero
// fill of its last block.
std::string DecodeRSA(const std::string& privateKeyPem, const std::string& ciphertext,
                      int chunkSize = 128);

// One raw RSA operation. Public keys are read in both PEM forms ("PUBLIC KEY"
// and "RSA PUBLIC KEY"), private keys as "RSA PRIVATE KEY" or unencrypted
// "PRIVATE KEY". "" for an empty key, null block, unreadable key or failed
// operation (the last with OpenSSL's reason on stderr).
std::string EncodeRSABlock(const std::string& publicKeyPem, const unsigned char* block, int length);
std::string DecodeRSABlock(const std::string& privateKeyPem, const unsigned char* block, int length);

// Makes a 1024-bit key pair with exponent 65537 and stores "privateKey"
// ("RSA PRIVATE KEY" PEM) in the secret store and "publicKey" ("PUBLIC KEY"
// PEM) in the settings store, flushed. False on failure; the public key is
// stored only once the private key is kept.
bool GenerateRSAKeyPair();

// The "PUBLIC KEY" PEM of an RSA private key's PEM, as GenerateRSAKeyPair
// writes it; empty when the text holds no readable RSA private key.
std::string PublicKeyOfPrivateKey(const std::string& privateKeyPem);
// True when the public key PEM ("PUBLIC KEY" or "RSA PUBLIC KEY") is the
// public half of the private key PEM.
bool IsPublicKeyOf(const std::string& publicKeyPem, const std::string& privateKeyPem);

// The lock every RSA block operation holds. Never destroyed, so threads
// still working at process exit find it intact.
LinuxLock& rsaLock();
