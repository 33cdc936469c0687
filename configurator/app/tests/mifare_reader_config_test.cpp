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
    auto just = [](Found f) { return [f](const TReaderSearchProgress&) { return f; }; };
    const TReaderSearchResult none = SearchReaders("", just({}));
    EXPECT_EQ(none.message, "Считыватель не найден");
    EXPECT_TRUE(none.error);
    EXPECT_FALSE(none.cancelled);
    const TReaderSearchResult one = SearchReaders("", just({{46, 57600}}));
    EXPECT_EQ(one.message, "Считыватель найден на COM47");
    EXPECT_FALSE(one.choose);
    const TReaderSearchResult two = SearchReaders("", just({{46, 57600}, {49, 38400}}));
    EXPECT_TRUE(two.choose);
    EXPECT_EQ(two.found.size(), 2u);
    EXPECT_EQ(ReaderSearchText("COM23"), "Поиск считывателя: COM23...");
}

// The search tells of each port it tries, and stops when told to: with
// nothing found by then it is no error and shows nothing; what was found
// before stays. The regression: the search ran 30 s showing nothing and
// could not be stopped.
TEST(MifareReaderConfig, SearchShowsThePortTriedAndStops)
{
    using Found = std::vector<std::pair<std::int32_t, std::int32_t>>;
    struct Case {
        const char* name;
        std::size_t stopAt;  // the place the user stops at; past the end: never
        Found readers;       // a reader on these places' ports
        std::size_t tried;
        bool cancelled;
        std::size_t found;
    } cases[] = {
        {"runs through", 9, {}, 4, false, 0},
        {"stopped at the second port", 1, {}, 2, true, 0},
        {"stopped after a reader was found", 2, {{0, 57600}}, 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        // Four ports, COM21..COM24; a reader answers where the case says.
        auto search = [&c](const TReaderSearchProgress& progress) {
            Found found;
            for (std::size_t place = 0; place < 4; ++place) {
                if (!progress(ReaderPortText(static_cast<std::int32_t>(20 + place)), place, 4))
                    break;
                for (const auto& r : c.readers)
                    if (static_cast<std::size_t>(r.first) == place)
                        found.push_back({static_cast<std::int32_t>(20 + place), r.second});
            }
            return found;
        };
        const TReaderSearchResult r = SearchReaders("", search, [&](const std::string& port, std::size_t place, std::size_t count) {
            EXPECT_EQ(count, 4u);
            shown.push_back(port);
            return place != c.stopAt;
        });
        EXPECT_EQ(shown.size(), c.tried);
        EXPECT_EQ(shown.front(), "COM21");
        EXPECT_EQ(r.cancelled, c.cancelled);
        EXPECT_EQ(r.found.size(), c.found);
        EXPECT_EQ(r.error, !c.cancelled && c.found == 0);
    }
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
