// The stored password forms: PBKDF2 against published vectors, the salted
// form, the old MD5 digest and stored texts of no known shape.
#include "warehouse/exchange/password_hash.h"

#include <gtest/gtest.h>

namespace warehouse {
namespace {

// Two lowercase digits a byte, high half first: 0x1F gives "1f". The loop variable is unsigned, so
// a byte of 0x80 or more cannot become a negative index into the digit table.
std::string Hex(const std::string& bytes)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Sixteen bytes, 00 to 0F, the same at each call, so a hash made with this salt can be compared as
// text. The first byte is zero, so the string is built byte by byte: one made from a plain C
// literal would end there and come out empty.
std::string Salt16()
{
    std::string s;
    for (int i = 0; i < 16; ++i)
        s += static_cast<char>(i);
    return s;
}

TEST(PasswordHash, Pbkdf2PublishedVectors)
{
    struct Case {
        const char* password;
        const char* salt;
        std::uint32_t count;
        // Bytes of key asked for; the expected text is twice as long, so 32 stands against 64
        // digits.
        std::size_t length;
        const char* key;
    };
    const Case cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        // Two blocks (RFC 7914).
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e3"
         "0bd509112041d3a19783"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(Hex(Pbkdf2HmacSha256(c.password, c.salt, c.count, c.length)), c.key);
    }
}

TEST(PasswordHash, StoredForms)
{
    // Worked outside the code: PBKDF2-HMAC-SHA256 of the UTF-8 password over
    // the salt 00 01 ... 0F, 3 rounds.
    EXPECT_EQ(MakePasswordHash("пароль", Salt16(), 3),
              "pbkdf2-sha256$3$000102030405060708090a0b0c0d0e0f$"
              "29b9f884f7b7b5056e2bca869ee24f77cee975b446d786c1d064916f22bbddde");
    // An empty password gives an empty stored text rather than a hash of nothing, here and in the
    // old form below. The "both empty" row relies on it.
    EXPECT_EQ(MakePasswordHash(""), "");
    EXPECT_EQ(LegacyPasswordHash("пароль"), "744E0434EAABF4ABF0A49FF1AA7EFC02");
    EXPECT_EQ(LegacyPasswordHash(""), "");
    // With no salt passed, two calls for one password give different texts. Stored forms therefore
    // cannot be compared with each other; a check has to work from the salt inside the stored
    // text.
    const std::string fresh = MakePasswordHash("пароль");
    EXPECT_NE(fresh, MakePasswordHash("пароль"));

    const std::string tagged = MakePasswordHash("пароль", Salt16(), 3);
    struct Case {
        const char* name;
        std::string password, stored;
        // outdated is expected only together with a match against the old digest. A wrong password
        // against that digest leaves both flags false.
        bool matches, outdated;
    };
    // A salted text has four fields parted by $: tag, rounds, salt and key, the last two in hex. A
    // text that breaks this shape has to come back as a plain mismatch: an exception out of
    // CheckPassword would fail the test. The row one past the highest count holds the right hash
    // of the very password typed, so only the limit can refuse it.
    const Case cases[] = {
        {"both empty", "", "", true, false},
        {"empty stored, a password typed", "x", "", false, false},
        {"salted, right", "пароль", tagged, true, false},
        {"salted with the default count, right", "пароль", fresh, true, false},
        {"salted, wrong", "Пароль", tagged, false, false},
        {"salted, empty typed", "", tagged, false, false},
        {"old digest, right", "пароль", "744E0434EAABF4ABF0A49FF1AA7EFC02", true, true},
        {"old digest, wrong", "пароли", "744E0434EAABF4ABF0A49FF1AA7EFC02", false, false},
        {"old digest, empty typed", "", "744E0434EAABF4ABF0A49FF1AA7EFC02", false, false},
        // The old check compared the text exactly.
        {"old digest in lower case", "пароль", "749789e4982b0c563f6729aac100a614", false, false},
        {"the password itself stored", "пароль", "пароль", false, false},
        {"another tag", "пароль", "sha1$3$00$00", false, false},
        {"no count", "пароль", "pbkdf2-sha256$$00$" + std::string(64, '0'), false, false},
        {"count zero", "пароль", "pbkdf2-sha256$0$00$" + std::string(64, '0'), false, false},
        {"count beyond the limit", "пароль", "pbkdf2-sha256$99999999$00$" + std::string(64, '0'), false, false},
        // A count of millions ran for seconds before it was refused: the
        // limit stands a few times above the count the program writes.
        {"the highest count taken", "пароль", MakePasswordHash("пароль", Salt16(), kMaxPasswordHashIterations), true,
         false},
        {"one past the highest count", "пароль", MakePasswordHash("пароль", Salt16(), kMaxPasswordHashIterations + 1),
         false, false},
        {"letters in the count", "пароль", "pbkdf2-sha256$3a$00$" + std::string(64, '0'), false, false},
        {"odd salt digits", "пароль", "pbkdf2-sha256$3$0$" + std::string(64, '0'), false, false},
        {"short key", "пароль", tagged.substr(0, tagged.size() - 2), false, false},
        {"not hex", "пароль", "pbkdf2-sha256$3$zz$" + std::string(64, '0'), false, false},
        {"fields missing", "пароль", "pbkdf2-sha256$3", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPasswordCheck r = CheckPassword(c.password, c.stored);
        EXPECT_EQ(r.matches, c.matches);
        EXPECT_EQ(r.outdated, c.outdated);
    }
}

}  // namespace
}  // namespace warehouse
