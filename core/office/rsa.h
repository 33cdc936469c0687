// RSA for the office link: the key records the office and the station
// exchange, multi-precision arithmetic on numbers of up to 2048 bits, the
// padding of blocks, encryption and decryption with a public or a private
// key (the private one by the Chinese remainder theorem), key-pair
// generation with public exponent 3, and the random bytes of padding,
// session keys and primes.
//
// Key records are stored and sent as they are: a little-endian header, the
// numbers big-endian and right-aligned in their fields. The record size
// field tells the operations which kind of key they hold (516 = public,
// anything else = private).
//
// A block of k = modulus bits / 8 bytes carries at most k - 6 payload bytes:
//
//   | 0 | random non-zero bytes (at least 4) | 0 | payload |
//
// There is no block-type byte; the office reads exactly this form.
//
// Random bytes come from the kernel (getrandom): the generator the office
// link was first written with seeded itself from the millisecond tick
// counter, which made session keys and primes guessable.
//
// Everything works on fixed arrays on the stack; temporaries that held key
// material or a message are overwritten with zeros before they go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

#pragma pack(push, 1)
struct TRsaPublicKey {
    std::uint16_t Size;  // 516
    std::uint16_t Bits;
    std::uint8_t Modulus[256];
    std::uint8_t Exponent[256];
};

struct TRsaPrivateKey {
    std::uint16_t Size;  // 1412
    std::uint16_t Bits;
    std::uint8_t Modulus[256];
    std::uint8_t PrivateExponent[256];
    std::uint8_t PublicExponent[256];
    std::uint8_t Prime1[128];  // p, the larger prime
    std::uint8_t Prime2[128];  // q
    std::uint8_t Exponent1[128];  // d mod (p - 1)
    std::uint8_t Exponent2[128];  // d mod (q - 1)
    std::uint8_t Coefficient[128];  // q^-1 mod p
};
#pragma pack(pop)
static_assert(sizeof(TRsaPublicKey) == 516);
static_assert(sizeof(TRsaPrivateKey) == 1412);
static_assert(offsetof(TRsaPrivateKey, Prime1) == 772);
static_assert(offsetof(TRsaPrivateKey, Coefficient) == 1284);

constexpr std::uint16_t kRsaPublicKeySize = 516;
constexpr std::uint16_t kRsaPrivateKeySize = 1412;

enum TRsaResult : int {
    rsaOk = 0,
    rsaBadBlock = 1,       // does not decode, or its value is not below the modulus
    rsaBadLength = 2,      // input length not a multiple of the block size
    rsaBadKeyLength = 3,   // key length out of range
};

// key points at a TRsaPublicKey or a TRsaPrivateKey (its Size field says
// which). output must hold the returned length: blocks x k bytes for
// encryption, at most the input length for decryption. A key whose length
// is below 56 or above 2048 bits gives rsaBadKeyLength and writes nothing.
int RsaEncrypt(const void* key, const void* input, std::size_t inputLength, void* output,
               std::size_t& outputLength);
int RsaDecrypt(const void* key, const void* input, std::size_t inputLength, void* output,
               std::size_t& outputLength);
// The same into strings, for callers that hold bytes as strings.
int RsaEncrypt(const void* key, const std::string& input, std::string& output);
int RsaDecrypt(const void* key, const std::string& input, std::string& output);

// (outputSize div k) x (k - 6): the payload that fits outputSize bytes.
std::int64_t RsaGetEncryptionBufferSize(const void* key, std::int64_t outputSize);
// (inputSize div k) x k.
std::int64_t RsaGetDecryptionBufferSize(const void* key, std::int64_t inputSize);
// The enciphered size of a payload of that length.
std::int64_t RsaEncryptedSize(const void* key, std::int64_t inputLength);

// Fills the buffer with random bytes none of which is 0.
void RsaGenerateRandomBytes(void* buffer, std::size_t length);

// bits rounded up to a multiple of 8; below 128 or above 2048 gives
// rsaBadKeyLength.
int RsaGenerateKeyPair(TRsaPublicKey& publicKey, TRsaPrivateKey& privateKey, int bits);

// The installation's built-in pair (512 bits, exponent 3); the office link
// uses it only until an office key is installed.
void RsaInitDefaultPublicKey(TRsaPublicKey& key);
void RsaInitDefaultPrivateKey(TRsaPrivateKey& key);

// base^exponent mod modulus on big-endian byte strings (the result as many
// bytes as the modulus); base must be below the modulus. For checks of the
// arithmetic against published values.
std::string RsaModPow(const std::string& base, const std::string& exponent, const std::string& modulus);

}  // namespace core
