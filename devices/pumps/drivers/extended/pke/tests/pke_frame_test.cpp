// PK-Electronics bytes: pinned requests, the four-nozzle status with
// missing nozzles, the change log's fields, result texts, and answers
// refused for their form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/extended/pke/pke_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::pke {
namespace {

using pumps::testing::Bytes;

TEST(PkeFrameTest, RequestsCarryTheirBytes)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"price 45.50 for pump 1 nozzle 2", EncodeRequest(kCmdPrice, 1, 2, PriceData(4550)), Bytes({0x83, 0x01, 0x11, 0xC6, 0x55})},
        {"status of pump 3 nozzle 1", EncodeRequest(kCmdStatus, 3, 1, {}), Bytes({0xAE, 0x20, 0xAE ^ 0x20})},
        {"start without a dose", EncodeRequest(kCmdStart, 1, 1, StartData(9999990, 999999)),
         Bytes({0x80, 0x00, 0x98, 0x96, 0x76, 0x0F, 0x42, 0x3F, 0x80 ^ 0x98 ^ 0x96 ^ 0x76 ^ 0x0F ^ 0x42 ^ 0x3F})},
        {"stop of pump 16 nozzle 4", EncodeRequest(kCmdStop, 16, 4, {}), Bytes({0x81, 0xF3, 0x81 ^ 0xF3})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
    EXPECT_THROW(EncodeRequest(kCmdStop, 17, 1, {}), core::EDriverError);
    EXPECT_THROW(EncodeRequest(kCmdStop, 1, 0, {}), core::EDriverError);
    EXPECT_THROW(PriceData(65536), core::EDriverError);
    EXPECT_THROW(StartData(0x1000000, 1), core::EDriverError);
}

TEST(PkeFrameTest, StatusOfTheFourNozzles)
{
    std::vector<std::uint8_t> data = {0x82, 0x00, 0x00, 0x04, 0xE2, 0, 0, 0, 0, 0, 0,   // nozzle 1 lifted, 1250 ml
                                      0xA5, 0x03, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0};  // nozzle 2 pumping
    const auto s = ParseStatus(data);
    EXPECT_TRUE(s[0].Present && s[0].Link && s[0].Pist);
    EXPECT_FALSE(s[0].Pump || s[0].Ready || s[0].Pult);
    EXPECT_EQ(s[0].Vol, 1250);
    EXPECT_TRUE(s[1].Pump && s[1].Start && s[1].Ready && s[1].Lock && s[1].Sum);
    EXPECT_EQ(s[1].Vol, 65536);
    // A half answer: nozzles 3 and 4 are not present.
    EXPECT_FALSE(s[2].Present);
    EXPECT_FALSE(s[3].Present);
    // Ten bytes of a third nozzle are no nozzle.
    data.resize(32, 0x80);
    EXPECT_FALSE(ParseStatus(data)[2].Present);
}

TEST(PkeFrameTest, ChangeLogPrintsEachFieldWithItsNewValue)
{
    TNozzleStatus a;
    TNozzleStatus b = a;
    b.Present = true;
    b.Link = true;
    b.Vol = 1250;
    EXPECT_EQ(Changes(a, b), "Present=1, Link=1, Vol=1250");
    TNozzleStatus c = b;
    c.Link = false;
    c.Pist = true;
    EXPECT_EQ(Changes(b, c), "Link=0, Pist=1");
    EXPECT_EQ(Changes(c, c), "");
}

TEST(PkeFrameTest, ResultTexts)
{
    struct Case {
        int code;
        bool start;
        const char* text;
    };
    const Case cases[] = {
        {0, false, "OK"},
        {1, false, "Ошибка в канале связи ТРК-Концентратор"},
        {1, true, "Ошибка в канале связи ТРК-концентратор"},
        {2, true, "Нет ответа от ТРК"},
        {3, false, "Ошибка СС (связь с концентратором)"},
        {4, false, "Ошибка останова №4"},
        {4, true, "ТРК находится в \"ручном\" режиме"},
        {5, true, "ТРК находится в работе"},
        {5, false, "Ошибка останова №5"},
        {9, true, "Ошибка запуска №9"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultText(c.code, c.start), c.text) << c.code << " " << c.start;
}

TEST(PkeFrameTest, MalformedAnswersRefused)
{
    const std::string request = EncodeRequest(kCmdPrice, 1, 2, PriceData(4550));
    const std::string good = Bytes({0x83, 0x01, 0x00, 0x82});
    struct Case {
        const char* what;
        std::string answer;
        TAnswerResult result;
    };
    const Case cases[] = {
        {"result 0", good, TAnswerResult::Ok},
        {"nothing", "", TAnswerResult::NoAnswer},
        {"three bytes", good.substr(0, 3), TAnswerResult::Short},
        {"bad check", Bytes({0x83, 0x01, 0x00, 0x00}), TAnswerResult::BadCheck},
        {"another command", Bytes({0x80, 0x01, 0x00, 0x81}), TAnswerResult::BadCommand},
        {"another pump", Bytes({0x83, 0x02, 0x00, 0x81}), TAnswerResult::BadPump},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data;
        EXPECT_EQ(DecodeAnswer(c.answer, request, data), c.result) << c.what;
    }
}

}  // namespace
}  // namespace pumps::pke
