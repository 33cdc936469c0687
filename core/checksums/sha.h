// SHA-1, SHA-256, SHA-384 and SHA-512 (FIPS 180). Users: the password hash
// text of the workstation utilities (SHA256HEX), the key and IV derivation of
// the GOST cipher, and anything needing a digest by size (CreateForBits).
//
// Texts are hashed as their code page 1251 bytes, which is what stored
// hashes were made from; binary data goes through Update. Final pads, writes
// the digest and burns the object: call Init before hashing another message.
// Objects burn their state on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace core {

class TSHA {
public:
    virtual ~TSHA() = default;

    // 160, 256, 384 or 512; anything else raises rtl::Exception
    // "Invalid SHA bit count".
    static std::unique_ptr<TSHA> CreateForBits(int bits);

    virtual void FinalInto(void* destination) = 0;
    virtual void Init() = 0;
    virtual void Burn() = 0;
    virtual int DigestLength() const = 0;
    virtual void Update(const void* buffer, std::size_t count) = 0;

    // Adds the 1251 bytes of a UTF-8 text.
    void UpdateStr(std::string_view text);
    // The digest as DigestLength bytes.
    std::string Final();

    // Two upper-case hex digits a byte; an empty input gives "00".
    static std::string ToHEX(std::string_view bytes);
};

class TSHA1 final : public TSHA {
public:
    TSHA1() { Init(); }
    ~TSHA1() override { Burn(); }
    void FinalInto(void* destination) override;
    void Init() override;
    void Burn() override;
    int DigestLength() const override { return 20; }
    void Update(const void* buffer, std::size_t count) override;

private:
    void Compress(const std::uint8_t* block);
    std::uint32_t h_[5];
    std::uint64_t bitLength_;
    std::uint8_t buffer_[64];
    std::size_t index_;
};

class TSHA256 final : public TSHA {
public:
    TSHA256() { Init(); }
    ~TSHA256() override { Burn(); }
    void FinalInto(void* destination) override;
    void Init() override;
    void Burn() override;
    int DigestLength() const override { return 32; }
    void Update(const void* buffer, std::size_t count) override;

private:
    void Compress(const std::uint8_t* block);
    std::uint32_t h_[8];
    std::uint64_t bitLength_;
    std::uint8_t buffer_[64];
    std::size_t index_;
};

// The 128-byte-block family; SHA-384 and SHA-512 differ only in Init.
class TSHA512Base : public TSHA {
public:
    ~TSHA512Base() override { Burn(); }
    void FinalInto(void* destination) override;
    void Burn() override;
    int DigestLength() const override { return digestLength_; }
    void Update(const void* buffer, std::size_t count) override;

protected:
    void Start(const std::uint64_t (&initial)[8], int digestLength);

private:
    void Compress(const std::uint8_t* block);
    std::uint64_t h_[8];
    std::uint64_t bitLengthLow_;   // the 128-bit message length in bits
    std::uint64_t bitLengthHigh_;
    std::uint8_t buffer_[128];
    std::size_t index_;
    int digestLength_;
};

class TSHA384 final : public TSHA512Base {
public:
    TSHA384() { Init(); }
    void Init() override;
};

class TSHA512 final : public TSHA512Base {
public:
    TSHA512() { Init(); }
    void Init() override;
};

// The digest (bytes) of the text's 1251 bytes by a fresh object of that size.
std::string CalcSHA(int bits, std::string_view text);
std::string SHA256(std::string_view text);
// 64 upper-case hex digits.
std::string SHA256HEX(std::string_view text);

}  // namespace core
