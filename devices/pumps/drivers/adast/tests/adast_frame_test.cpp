// ADAST frames against published and hand-worked bytes, and the frame
// reader and field readers against malformed input.
#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/drivers/adast/adast_frame.h"
#include "devices/pumps/testing/line_seams.h"
#include "platform/rtl/format_settings.h"

namespace pumps::adast {
namespace {

using pumps::testing::Bytes;

TEST(AdastFrameTest, CrcOfThePublishedVector)
{
    const std::string text = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0x2189);
}

TEST(AdastFrameTest, RequestsOnTheLine)
{
    struct Case {
        const char* name;
        std::string encoded;
        std::string line;
    };
    TStatusRequestFrame status;
    status.SetAddress(1);
    TStopRequestFrame stop;
    stop.SetAddress(3);
    TTransPEnableRequestFrame pEnable;
    pEnable.SetAddress(2);
    pEnable.SetVolumeDose(2500);
    TConfirmTransactionRequestFrame confirm;
    confirm.SetAddress(1);
    confirm.SetTransactionId(0x1234);
    const Case cases[] = {
        {"status request to address 1", status.Encode(), Bytes({0x16, 0x16, 0x01, 0x02, 0x4A, 0x00, 0x15, 0x12, 0xFF})},
        {"stop: L = 1, no data", stop.Encode(), Bytes({0x16, 0x16, 0x03, 0x01, 0x35, 0x92, 0x90, 0xFF})},
        {"P-enable of 2.5 l with its one default entry", pEnable.Encode().substr(2, 11),
         Bytes({0x02, 0x0E, '9', '1', 'V', '0', '0', '0', '2', '5', '0'})},
        {"confirm: the identifier high byte first", confirm.Encode().substr(4, 3), Bytes({'L', 0x12, 0x34})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encoded, c.line);
    }
}

TEST(AdastFrameTest, EnableFields)
{
    TTransEnableRequestFrame enable;
    enable.SetEntries({{1, rtl::Currency::FromDouble(50.0)}, {2, rtl::Currency::FromDouble(1.0)}});
    enable.SetNozzle(1);
    enable.SetPrepay(false);
    enable.SetMaxMoney(0);
    enable.SetMaxVolume(9999);
    EXPECT_EQ(enable.Data(), "1N00009999" "15000" "20100");
}

TEST(AdastFrameTest, AValueTooWideForItsFieldIsRefusedNotCut)
{
    struct Case {
        const char* name;
        int width;
        std::int64_t value;
        bool fits;
        const char* text;
    };
    const Case cases[] = {
        {"12345 in four digits", 4, 12345, false, ""},
        {"9999 in four digits", 4, 9999, true, "9999"},
        {"padded", 4, 42, true, "0042"},
        {"negative", 4, -1, false, ""},
        {"a six-digit dose of 10000 l", 6, 1000000, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAdastFrame f;
        f.SetDataLength(c.width);
        if (c.fits) {
            f.PutDecimal(0, c.width, c.value);
            EXPECT_EQ(f.Data(), c.text);
        } else {
            EXPECT_THROW(f.PutDecimal(0, c.width, c.value), EFieldTooWide);
            EXPECT_EQ(f.Data(), std::string(static_cast<size_t>(c.width), '0'));
        }
    }
    // A price of 100.00 has five digits of kopecks.
    TSetPricesFrame prices;
    EXPECT_THROW(prices.SetEntries({{1, rtl::Currency::FromDouble(100.0)}}), EFieldTooWide);
}

TEST(AdastFrameTest, MoneyFollowsTheProcessCurrencyDecimals)
{
    rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
    const int saved = fs.currencyDecimals;
    EXPECT_EQ(MoneyUnits(rtl::Currency::FromDouble(12.345)), 1235);
    fs.currencyDecimals = 0;
    EXPECT_EQ(MoneyUnits(rtl::Currency::FromDouble(12.5)), 13);
    fs.currencyDecimals = saved;
}

// A received frame from its parts.
std::string Sealed(int address, char code, const std::string& data)
{
    TAdastFrame f;
    f.SetAddress(static_cast<std::uint8_t>(address));
    f.SetCode(code);
    f.SetData(data);
    return f.Encode();
}

TEST(AdastFrameTest, ReaderOnMalformedInput)
{
    struct Case {
        const char* name;
        std::string bytes;
        TAdastFrameReader::Step last;
        size_t used;
        int skipped;
        bool endSeen;
    };
    const std::string good = Sealed(1, 'J', "100000");
    std::string badCrc = good;
    badCrc[5] = '2';
    std::string wrongEnd = good;
    wrongEnd.back() = 0x00;
    const std::string straySync = Bytes({0x16, 0x55}) + good.substr(1);
    const Case cases[] = {
        {"a good status answer", good, TAdastFrameReader::Step::Done, good.size(), 0, true},
        {"garbage before the sync bytes", Bytes({0x00, 0x13, 0xE5}) + good, TAdastFrameReader::Step::Done, good.size() + 3, 3, true},
        {"one sync, a stray byte and another sync", straySync, TAdastFrameReader::Step::Done, straySync.size(), 1, true},
        {"length 129 is refused at once", Bytes({0x16, 0x16, 0x01, 0x81, 0x4A}), TAdastFrameReader::Step::BadLength, 4, 0, false},
        {"length 0 leaves no code", Bytes({0x16, 0x16, 0x01, 0x00, 0x4A}), TAdastFrameReader::Step::BadLength, 4, 0, false},
        {"bad CRC", badCrc, TAdastFrameReader::Step::BadCrc, badCrc.size(), 0, true},
        {"a wrong end mark is checked anyway", wrongEnd, TAdastFrameReader::Step::Done, wrongEnd.size(), 0, false},
        {"cut short", good.substr(0, 6), TAdastFrameReader::Step::More, 6, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAdastFrameReader r;
        r.Start();
        TAdastFrameReader::Step step = TAdastFrameReader::Step::More;
        size_t used = 0;
        for (char b : c.bytes) {
            ++used;
            step = r.Feed(static_cast<std::uint8_t>(b));
            if (step != TAdastFrameReader::Step::More) break;
        }
        EXPECT_EQ(step, c.last);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(r.Skipped(), c.skipped);
        if (step == TAdastFrameReader::Step::Done) {
            EXPECT_EQ(r.EndMarkSeen(), c.endSeen);
            EXPECT_EQ(r.Frame().Code(), 'J');
            EXPECT_EQ(r.Frame().Data(), "100000");
        }
    }
    // A missing end mark: the frame stands when its CRC matches.
    TAdastFrameReader r;
    r.Start();
    for (size_t i = 0; i + 1 < good.size(); ++i) r.Feed(static_cast<std::uint8_t>(good[i]));
    EXPECT_TRUE(r.AtEndMark());
    EXPECT_EQ(r.EndMissing(), TAdastFrameReader::Step::Done);
    EXPECT_FALSE(r.EndMarkSeen());
}

TEST(AdastFrameTest, AnswerFields)
{
    TTransInfoResponseFrame info;
    info.SetData(Bytes({0x01, 0x02}) + "10P" + "0617.00" + "0012.34" + "50.00");
    EXPECT_EQ(info.TransactionId(), 0x0102);
    EXPECT_EQ(info.Nozzle(), 1);
    EXPECT_TRUE(info.Prepay());
    EXPECT_DOUBLE_EQ(info.Volume(), 12.34);
    EXPECT_DOUBLE_EQ(info.Money(), 617.0);
    EXPECT_DOUBLE_EQ(info.UnitPrice(), 50.0);

    struct Bad {
        const char* name;
        std::string data;
    };
    const Bad bad[] = {
        {"a comma before the decimals", Bytes({0x01, 0x02}) + "10P" + "0617.00" + "0012,34" + "50.00"},
        {"two points", Bytes({0x01, 0x02}) + "10P" + "0617.00" + "00.2.34" + "50.00"},
        {"letters", Bytes({0x01, 0x02}) + "10P" + "0617.00" + "00AB.34" + "50.00"},
        {"cut short", Bytes({0x01, 0x02}) + "10P" + "0617.00" + "001"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        TTransInfoResponseFrame f;
        f.SetData(b.data);
        EXPECT_THROW(f.Volume(), rtl::EConvertError);
    }

    struct Counter {
        const char* name;
        std::string data;
        std::int64_t ml;
        bool ok;
    };
    const Counter counters[] = {
        {"litres and two decimals", "1123456.78", 123456780, true},
        {"whole litres", "2500", 500000, true},
        {"a letter", "11a3", 0, false},
        {"one decimal only", "112.3", 0, false},
        {"no digits at all", "1", 0, false},
    };
    for (const auto& c : counters) {
        SCOPED_TRACE(c.name);
        TCounterResponseFrame f;
        f.SetData(c.data);
        if (c.ok) EXPECT_EQ(f.TotaliserMl(), c.ml);
        else EXPECT_THROW(f.TotaliserMl(), rtl::EConvertError);
    }

    TStatusResponseFrame global;
    global.SetData("F01234");
    EXPECT_EQ(global.NozzleStatus(1), -1);
    EXPECT_EQ(global.GlobalStatus(), 0x1234);
    TStatusResponseFrame nozzles;
    nozzles.SetData("13B000");
    EXPECT_EQ(nozzles.NozzleStatus(3), 11);
    EXPECT_EQ(nozzles.GlobalStatus(), -1);
    TStatusResponseFrame garbled;
    garbled.SetData("1?0000");
    EXPECT_THROW(garbled.NozzleStatus(2), rtl::EConvertError);
}

TEST(AdastFrameTest, TypedAnswersByCode)
{
    struct Case {
        char code;
        bool typed;
    };
    const Case cases[] = {{'J', true}, {'Q', true}, {'R', true}, {'a', true}, {'A', true}, {'3', true}, {'Z', false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TAdastFrame f;
        f.SetCode(c.code);
        f.SetData("1");
        auto typed = f.CreateTyped();
        EXPECT_EQ(typed != nullptr, c.typed);
        if (typed) {
            EXPECT_EQ(typed->Code(), c.code);
        }
    }
    TAdastFrame f;
    f.SetCode('a');
    EXPECT_NE(dynamic_cast<TTransEndResponseFrame*>(f.CreateTyped().get()), nullptr);
}

}  // namespace
}  // namespace pumps::adast
