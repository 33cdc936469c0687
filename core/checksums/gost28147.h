// GOST 28147-89 in simple-replacement (ECB) and CBC form. It deciphers the
// stored credentials of network shares: hexadecimal text, deciphered in
// 8-byte blocks with TGostCipherCBC and cut at the first zero byte.
//
// Before changing anything, know that stored ciphertexts depend on all of:
// the S-boxes (the test parameter set of GOST R 34.11-94, RFC 4357), the key
// being the SHA-256 digest of the key text's 1251 bytes read as eight
// little-endian words, the CBC initial vector derived from that key, and the
// block layout (N1 = bytes 0-3, N2 = bytes 4-7, little-endian; the output
// block is N2 then N1). Keys and chaining data are wiped on Burn and on
// destruction. A CBC object carries its chaining block from call to call, so
// a message is processed block after block; Reset or SetIV starts the next.
#pragma once

#include <cstdint>
#include <string_view>

namespace core {

class TGostCipher {
public:
    TGostCipher() = default;
    virtual ~TGostCipher();
    TGostCipher(const TGostCipher&) = delete;
    TGostCipher& operator=(const TGostCipher&) = delete;

    // Burns the old key; the key is the SHA-256 digest of the text's bytes.
    virtual void SetKey(std::string_view keyText);
    virtual void Burn();
    virtual void EncryptBlock(const void* source, void* destination);
    virtual void DecryptBlock(const void* source, void* destination);

    // A raw 256-bit key (K0 from bytes 0-3, little-endian), as published test
    // vectors give it; SetKey ends here too.
    void SetRawKey(const std::uint8_t (&key)[32]);

    // The simple-replacement mode of one 8-byte block; source and
    // destination may be the same buffer.
    void EncryptECB(const void* source, void* destination) const;
    void DecryptECB(const void* source, void* destination) const;

protected:
    std::uint32_t key_[8] = {};
};

class TGostCipherCBC : public TGostCipher {
public:
    TGostCipherCBC() = default;
    ~TGostCipherCBC() override;

    // The key as the ECB form; the initial vector is the first 8 bytes of the
    // SHA-256 digest of K7, K6, ..., K0 (each little-endian), and the chain
    // starts from it.
    void SetKey(std::string_view keyText) override;
    void Burn() override;
    void EncryptBlock(const void* source, void* destination) override;
    void DecryptBlock(const void* source, void* destination) override;

    void SetIV(const std::uint8_t (&iv)[8]);
    // The chaining block back to the initial vector.
    void Reset();

private:
    std::uint8_t iv_[8] = {};
    std::uint8_t chain_[8] = {};
};

}  // namespace core
