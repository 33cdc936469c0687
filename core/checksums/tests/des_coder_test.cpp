// DES against published known-answer vectors (the FIPS 46 / FIPS 81 worked
// examples and the NBS validation vectors of SP 800-17: variable plaintext,
// variable key, S-box tests), the key rules for short and long key texts,
// and the size rule.
#include "core/checksums/des_coder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace {

using core::TDESCoder;

// Turns each pair of digits into one byte, in written order, so a 16-digit string becomes one
// 8-byte block or key. A single digit left at the end is ignored.
std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Key, plaintext and ciphertext are each 16 hex digits, exactly one DES block.
struct Vector {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

// The last two rows differ only in the lowest bit of each key byte. DES leaves that parity bit out
// of the key schedule, so both must give the same ciphertext. For the same reason the variable
// plaintext rows, keyed with 01 bytes, run under an effectively zero key.
const Vector kVectors[] = {
    {"textbook example", "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"zero ciphertext", "0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"FIPS 81 'Now is t'", "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"variable plaintext bit 1", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"variable plaintext bit 2", "0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"variable plaintext bit 64", "0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"variable key bit 1", "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"variable key bit 2", "4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"S-box test 1", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"S-box test 2", "0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"S-box test 3", "07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"S-box test 4", "3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
    {"parity bits ignored", "0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    {"parity bits ignored (all set)", "0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
};

TEST(DesCoderTest, KnownAnswerVectors)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        // A new coder for each vector keeps one row's key from hiding a fault in setting the next.
        TDESCoder coder;
        const auto key = FromHex(v.key);
        coder.SetKeyData(key.data(), 8);
        auto block = FromHex(v.plain);
        coder.Encrypt(block.data(), 8);
        EXPECT_EQ(block, FromHex(v.cipher));
        // The buffer now holds the ciphertext, so this call checks the inverse direction and also
        // that Encrypt left the key usable.
        coder.Decrypt(block.data(), 8);
        EXPECT_EQ(block, FromHex(v.plain));
    }
}

TEST(DesCoderTest, EcbEnciphersEachBlockAlone)
{
    TDESCoder coder;
    // The vector from FromHex lives only until the end of this statement, so SetKeyData must have
    // finished with the bytes when it returns.
    coder.SetKeyData(FromHex("133457799BBCDFF1").data(), 8);
    // Two equal blocks are followed by a block of zeros. With no chaining the equal blocks must
    // encipher alike, and the third must differ, which rules out one result being repeated over
    // the whole buffer.
    auto buffer = FromHex("0123456789ABCDEF0123456789ABCDEF0000000000000000");
    coder.Encrypt(buffer.data(), 24);
    const auto expected = FromHex("85E813540F0AB405");
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + 8));
    EXPECT_FALSE(std::equal(expected.begin(), expected.end(), buffer.begin() + 16));
}

TEST(DesCoderTest, KeyRules)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint8_t> keyBytes;
    };
    // Each row states the 8 key bytes that the text must come down to. The Cyrillic row shows that
    // the text is converted first: in UTF-8 its four letters take eight bytes and would fill the
    // key, while in code page 1251 they take four and leave four zeros.
    const Case cases[] = {
        {"3 characters padded with zero bytes", "abc", {'a', 'b', 'c', 0, 0, 0, 0, 0}},
        {"more than 8 characters use the first 8", "0123456789AB", {'0', '1', '2', '3', '4', '5', '6', '7'}},
        {"empty text is the all-zero key", "", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"Cyrillic text keys with its 1251 bytes", "ключ", {0xEA, 0xEB, 0xFE, 0xF7, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDESCoder byText;
        TDESCoder byData;
        byText.SetKey(c.text);
        byData.SetKeyData(c.keyBytes.data(), 8);
        std::uint8_t a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        std::uint8_t b[16];
        // The copy is made before either call because Encrypt overwrites its buffer. Two blocks
        // are compared, so the keys are checked by their effect, not by reading the schedule.
        std::copy(std::begin(a), std::end(a), b);
        byText.Encrypt(a, 16);
        byData.Encrypt(b, 16);
        EXPECT_TRUE(std::equal(std::begin(a), std::end(a), b));
    }
    // Short key data given as a count below 8 is padded the same way.
    TDESCoder shortData;
    TDESCoder padded;
    const std::uint8_t three[3] = {'x', 'y', 'z'};
    const std::uint8_t eight[8] = {'x', 'y', 'z', 0, 0, 0, 0, 0};
    // The array holds just three bytes, so the given length must also limit what is read; the rest
    // of the key comes from padding.
    shortData.SetKeyData(three, 3);
    padded.SetKeyData(eight, 8);
    std::uint8_t a[8] = {};
    std::uint8_t b[8] = {};
    shortData.Encrypt(a, 8);
    padded.Encrypt(b, 8);
    EXPECT_TRUE(std::equal(std::begin(a), std::end(a), b));
}

TEST(DesCoderTest, BufferSizes)
{
    TDESCoder coder;
    coder.SetKey("secret");
    std::vector<std::uint8_t> twelve(12, 0x5A);
    // The message text is part of the check, so the exception is caught by hand. FAIL ends the
    // test at once if the call returns normally.
    try {
        coder.Encrypt(twelve.data(), 12);
        FAIL() << "size 12 accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid DES buffer size");
    }
    // Twelve bytes hold one whole block and a half. Had the size been checked only on reaching the
    // short rest, the first 8 bytes would already be enciphered.
    EXPECT_EQ(twelve, std::vector<std::uint8_t>(12, 0x5A)) << "a refused buffer was changed";
    EXPECT_THROW(coder.Decrypt(twelve.data(), 12), rtl::Exception);
    // -8 is a multiple of 8, so a test of the remainder alone would let it through; the sign has
    // to be checked as well.
    EXPECT_THROW(coder.Encrypt(twelve.data(), -8), rtl::Exception);
    coder.Encrypt(nullptr, 0);  // nothing to do

    for (int size : {8, 16, 64, 248}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> data(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) data[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
        auto copy = data;
        coder.Encrypt(data.data(), size);
        // Without this check a coder that did nothing in both directions would pass the round
        // trip.
        EXPECT_NE(data, copy);
        coder.Decrypt(data.data(), size);
        EXPECT_EQ(data, copy);
    }
}

TEST(DesCoderTest, RoundUp8)
{
    // The last pair is the largest multiple of 8 an int can hold. Adding 7 to it gives 2147483647,
    // which still fits, so it must come back unchanged.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {12, 16}, {2147483640, 2147483640}};
    for (auto [size, expected] : cases) EXPECT_EQ(TDESCoder::RoundUp8(size), expected) << size;
}

TEST(DesCoderTest, ForgetKeyReturnsToTheZeroSchedule)
{
    // The all-zero schedule is the schedule of the all-zero key, so a coder
    // that forgot its key (or never had one) gives the zero-key vector.
    TDESCoder keyed;
    TDESCoder fresh;
    // A real key is set first, so the later match with the zero-key result can come only from
    // ForgetKey clearing the schedule.
    keyed.SetKey("12345678");
    keyed.ForgetKey();
    std::uint8_t a[8] = {};
    std::uint8_t b[8] = {};
    keyed.Encrypt(a, 8);
    fresh.Encrypt(b, 8);
    const auto expected = FromHex("8CA64DE9C1B123A7");
    // Both results are held against the published value and not just against each other, since two
    // coders wrong in the same way would still agree.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), a));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), b));
}

}  // namespace
