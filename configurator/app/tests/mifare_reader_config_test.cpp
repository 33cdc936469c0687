// The Mifare reader configuration dialog's rules: the reader items, the
// free text and the terminal's options in one string, the ACR120's speed
// limit and the search's outcome.
#include "configurator/app/mifare_reader_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace configurator {
namespace {

TEST(MifareReaderConfig, OpenedAndStored)
{
    TMifareReaderConfig c;
    c.Load("drv:acr120;com:3;baud:19200;x:1", false);
    EXPECT_EQ(c.kind, 0) << "the kind matched ignoring case";
    EXPECT_EQ(c.com, 3);
    EXPECT_EQ(c.baud, 19200);
    EXPECT_EQ(c.freeText, "x:1");
    EXPECT_FALSE(c.SearchEnabled());
    std::string out;
    EXPECT_EQ(c.Store(out), "");
    EXPECT_EQ(out, "x:1;drv:ACR120;com:3;baud:19200");
    c.baud = 115200;
    out = "unchanged";
    EXPECT_EQ(c.Store(out), "Неправильная скорость для выбранного типа считывателя");
    EXPECT_EQ(out, "unchanged");

    struct Case {
        const char* name;
        const char* params;
        int kind;
        std::int32_t com, baud;
    } cases[] = {
        {"defaults", "", 1, 1, 57600},
        {"an unknown kind is the first", "drv:other", 0, 1, 57600},
        {"a speed not offered is the first", "drv:RFR;baud:1234", 1, 1, 9600},
        {"no port below COM1", "com:0", 1, 1, 57600},
    };
    for (const Case& k : cases) {
        TMifareReaderConfig r;
        r.Load(k.params, false);
        EXPECT_EQ(r.kind, k.kind) << k.name;
        EXPECT_EQ(r.com, k.com) << k.name;
        EXPECT_EQ(r.baud, k.baud) << k.name;
    }
}

TEST(MifareReaderConfig, WithTheTerminalsOptions)
{
    TMifareReaderConfig c;
    c.Load("drv:RFR;com:47;ct:com;rom;wct:20;pcf:FFFFDFFF;pmb:0", true);
    EXPECT_EQ(c.freeText, "ct:com") << "the options' items are the frame's";
    EXPECT_TRUE(c.options.flags[0]);
    EXPECT_EQ(c.options.cardWaitSeconds, 20);
    EXPECT_TRUE(c.SearchEnabled());
    std::string out;
    ASSERT_EQ(c.Store(out), "");
    EXPECT_EQ(out, "ct:com;drv:RFR;com:47;baud:57600;rom;wct:20;pmb:0;pcf:FFFFDFFF");
}

TEST(MifareReaderConfig, SearchOutcome)
{
    using Found = std::vector<std::pair<std::int32_t, std::int32_t>>;
    const TReaderSearchResult none = SearchReaders("", [] { return Found{}; });
    EXPECT_EQ(none.message, "Считыватель не найден");
    EXPECT_TRUE(none.error);
    const TReaderSearchResult one = SearchReaders("", [] { return Found{{46, 57600}}; });
    EXPECT_EQ(one.message, "Считыватель найден на COM47");
    EXPECT_FALSE(one.choose);
    const TReaderSearchResult two = SearchReaders("", [] { return Found{{46, 57600}, {49, 38400}}; });
    EXPECT_TRUE(two.choose);
    EXPECT_EQ(two.found.size(), 2u);
}

// The two speed operations: a reader that does not answer, and a kind
// whose speed cannot be set. (The ACR120's own probing and speed register
// are tested with its stand-in library beside the reader.)
TEST(MifareReaderConfig, SpeedOfTheConfiguredReader)
{
    const auto error = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(error([] { DetectReaderSpeed("drv:ACR120;com:1"); }), "Не удалось определить скорость")
        << "no ACR120 library on this computer";
    EXPECT_EQ(error([] { DetectReaderSpeed("drv:RFR;com:250;ct:com;rt:50"); }), "Не удалось определить скорость");
    EXPECT_EQ(error([] { SetReaderSpeed("drv:RFR;com:1", 19200); }), "Не удалось установить скорость");
    EXPECT_EQ(error([] { SetReaderSpeed("com:1", 19200); }), "Не удалось установить скорость")
        << "the default kind is the RFR";
}

}  // namespace
}  // namespace configurator
