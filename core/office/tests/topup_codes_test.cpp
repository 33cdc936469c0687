#include "core/office/topup_codes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/checksums/des_coder.h"

namespace core {
namespace {

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// The message of what fn raises, "" when it raises nothing.
std::string ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        previous_ = core::SetOnLogLine([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { core::SetOnLogLine(previous_); }
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;

private:
    core::LogLineHook previous_;
};

class TopUpCodesTest : public ::testing::Test {
protected:
    void SetUp() override { SetTopUpKey(kBuiltInTopUpKey); }
    void TearDown() override { SetTopUpKey(kBuiltInTopUpKey); }
};

TEST(DesKnownAnswers, PublishedVectors)
{
    struct Case {
        const char* name;
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"textbook example", "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"'Now is t'", "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {"variable plaintext, first bit", "0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"variable key, first bit", "8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::TDESCoder des;
        const std::string key = Unhex(c.key);
        des.SetKeyData(key.data(), 8);
        std::string block = Unhex(c.plain);
        des.Encrypt(block.data(), 8);
        EXPECT_EQ(Hex(block), c.cipher);
        des.Decrypt(block.data(), 8);
        EXPECT_EQ(Hex(block), c.plain);
    }
}

TEST_F(TopUpCodesTest, PinnedCodes)
{
    // Blocks built and enciphered outside this code base.
    EXPECT_EQ(EncodeDelayedCardAdd(0, 0, 150.5), "0B4687B07C50FCC296ADB666CD5F6E3541EE4B96E992075B");
    EXPECT_EQ(EncodeDelayedCardAdd(92, 1000, 0.25), "4D411434B218BFB0698BC3C9215F5EA1B5AE4A8EC1513413");
    EXPECT_EQ(EncodeDelayedBonusAdd(250), "CEDE2D789FAEFCC7");
    EXPECT_EQ(EncodeDelayedBonusAdd(-40), "95534C5E304016EA");
}

TEST_F(TopUpCodesTest, RoundTrips)
{
    struct Case {
        const char* name;
        std::int32_t goods, intAmount;
        double floatAmount;
    };
    const Case cases[] = {
        {"money for any goods", 0, 0, 150.5},
        {"litres of one product", 92, 1000, 0.25},
        {"negative correction", 95, -20, -0.125},
        {"largest amounts", 32767, 2147483647, 1e300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto add = DecodeDelayedCardAdd(EncodeDelayedCardAdd(c.goods, c.intAmount, c.floatAmount), true);
        EXPECT_EQ(add.goodsCode, c.goods);
        EXPECT_EQ(add.intAmount, c.intAmount);
        EXPECT_EQ(add.floatAmount, c.floatAmount);
        EXPECT_TRUE(add.checked);
    }
    for (std::int32_t n : {0, 1, -1, 250, 2147483647}) EXPECT_EQ(DecodeDelayedBonusAdd(EncodeDelayedBonusAdd(n)), n);
}

TEST_F(TopUpCodesTest, AnyChangedDigitFailsWithTheTextOfItsKind)
{
    struct Case {
        const char* name;
        std::string code;
        std::function<void(const std::string&)> decode;
        const char* text;
    };
    const Case cases[] = {
        {"card code", EncodeDelayedCardAdd(0, 0, 150.5), [](const std::string& t) { DecodeDelayedCardAdd(t, true); },
         kBadCardTopUpText},
        {"bonus code", EncodeDelayedBonusAdd(250), [](const std::string& t) { DecodeDelayedBonusAdd(t); },
         kBadBonusTopUpText},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < c.code.size(); ++i) {
            std::string changed = c.code;
            changed[i] = changed[i] == '7' ? 'A' : '7';
            SCOPED_TRACE(std::string(c.name) + " digit " + std::to_string(i));
            EXPECT_EQ(ErrorOf([&] { c.decode(changed); }), c.text);
        }
    }
}

TEST_F(TopUpCodesTest, CaseAndBlanksAreIgnored)
{
    const std::string code = EncodeDelayedCardAdd(0, 0, 150.5);
    std::string lower, spaced;
    for (std::size_t i = 0; i < code.size(); ++i) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
        spaced += code[i];
        if (i % 2) spaced += ' ';
    }
    EXPECT_DOUBLE_EQ(DecodeDelayedCardAdd(lower, true).Amount(), 150.5);
    EXPECT_DOUBLE_EQ(DecodeDelayedCardAdd(" " + spaced + "\n", true).Amount(), 150.5);
    EXPECT_EQ(DecodeDelayedBonusAdd("ce de 2d 78-9f ae fc c7"), 250);
}

TEST_F(TopUpCodesTest, MalformedInput)
{
    struct Case {
        const char* name;
        std::string text;
        bool card;
    };
    const std::string good = EncodeDelayedCardAdd(0, 0, 150.5);
    const Case cases[] = {
        {"empty card code", "", true},
        {"card code one digit short", good.substr(0, 47), true},
        {"card code as a bonus code's length", good.substr(0, 16), true},
        {"letters only", std::string(48, 'Z'), true},
        {"all zeros", std::string(48, '0'), true},
        {"empty bonus code", "", false},
        {"bonus code one byte short", "CEDE2D789FAEFC", false},
        {"bonus code of text", "не код пополнения", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.card)
                DecodeDelayedCardAdd(c.text, true);
            else
                DecodeDelayedBonusAdd(c.text);
            ADD_FAILURE() << "decoded";
        } catch (const ETopUpCodeError& e) {
            EXPECT_EQ(e.Kind(), c.card ? TopUpCodeKind::Card : TopUpCodeKind::Bonus);
        }
    }
}

TEST_F(TopUpCodesTest, ShortFormIsAcceptedAndLoggedAsUnchecked)
{
    LogCapture log;
    // The first 8 bytes of an office code: goods code 95, 300 whole units.
    const auto add = DecodeDelayedCardAdd("04D5A0FFFB04DAC6", false);
    EXPECT_EQ(add.goodsCode, 95);
    EXPECT_EQ(add.intAmount, 300);
    EXPECT_EQ(add.floatAmount, 0);
    EXPECT_FALSE(add.checked);
    EXPECT_EQ(log.Count("unchecked short-form card top-up code"), 1);
    DecodeDelayedCardAdd("04D5A0FFFB04DAC6", false);
    EXPECT_EQ(log.Count("unchecked short-form card top-up code"), 2) << "every use";
    EXPECT_THROW(DecodeDelayedCardAdd("04D5A0FFFB04DA", false), ETopUpCodeError);
}

TEST_F(TopUpCodesTest, KeyComesFromTheSettings)
{
    const std::string builtIn = EncodeDelayedBonusAdd(250);
    {
        LogCapture log;
        SetTopUpKey(kBuiltInTopUpKey);
        EncodeDelayedBonusAdd(1);
        EncodeDelayedBonusAdd(2);
        EXPECT_EQ(log.Count("built-in key"), 1) << "warned once while the built-in key is in use";
    }
    SetTopUpKey("90417726");
    EXPECT_FALSE(TopUpKeyIsBuiltIn());
    LogCapture log;
    const std::string own = EncodeDelayedBonusAdd(250);
    EXPECT_NE(own, builtIn);
    EXPECT_EQ(DecodeDelayedBonusAdd(own), 250);
    EXPECT_EQ(ErrorOf([&] { DecodeDelayedBonusAdd(builtIn); }), kBadBonusTopUpText) << "a code under another key";
    EXPECT_EQ(log.Count("built-in key"), 0);
    EXPECT_THROW(SetTopUpKey("1234567"), rtl::Exception);
    EXPECT_EQ(TopUpKey(), "90417726") << "a refused key leaves the old one";
}

}  // namespace
}  // namespace core
