// The newer Nuovo Pignone controller on a scripted port: the price
// commands by variant and the preset's nozzle code.
#include "devices/pumps/drivers/nuovo_pignone/np_new_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::nuovo_pignone::np3 {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::ScriptPort;

// Drives one connection object per case over a port with queued replies and compares the bytes it
// writes. The replies must be queued before the call that reads them, in the order of the
// exchange: the echo of the command without its leading zero byte, then 0x0D. A price or preset
// command therefore makes two writes, and the first is the one compared. The variant comes from
// the identify answer or is set by the test, and it decides which command is used.
TEST(NpNewControllerTest, PricesByVariant)
{
    const struct {
        const char* name;
        int nozzles;
        int variant;
        std::string request;
    } cases[] = {
        {"one nozzle", 1, 1, Bytes({0x00, 0x0C, 0x69, 0x45, 0x50})},
        {"three nozzles: five prices, 4 and 5 zero", 3, 2,
         Bytes({0x00, 0x0C, 0x4B, 0x45, 0x50, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00})},
        {"six nozzles: six prices", 6, 3,
         Bytes({0x00, 0x0C, 0xA5, 0x45, 0x50, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x12, 0x34})},
    };
    for (const auto& c : cases) {
        FakeLineTiming timing;
        ScriptPort port;
        TNPConnection connection(&port, 2, false, 1);
        // Only nozzles 1 and 6 get a price; the expected bytes show 1.00 for the others in use.
        // Nozzle 6's price must stay out of the commands for one and three nozzles.
        connection.SetNozzlePrice(1, Currency::FromDouble(45.50));
        connection.SetNozzlePrice(6, Currency::FromDouble(12.34));
        // The identify answer carries the nozzle count in the high nibble and then its complement:
        // three nozzles give 30 CF, from which variant 2 follows.
        port.replies.push_back(Bytes({0x0F, static_cast<int>(c.nozzles << 4), static_cast<int>(~(c.nozzles << 4) & 0xFF)}));
        connection.IdentifyVariant();
        EXPECT_EQ(connection.Variant, c.variant) << c.name;
        // Drops the identify request, so that the price command is writes[0].
        port.writes.clear();
        port.replies.push_back(c.request.substr(1));
        port.replies.push_back(Bytes({0x0D}));
        connection.SendPrices();
        ASSERT_EQ(port.writes.size(), 2u) << c.name;
        EXPECT_EQ(port.writes[0], c.request) << c.name;
    }
}

// The last byte joins the preset code and the nozzle: code 6 with nozzle 2 gives 62, code 9 gives
// 92. Variant 1 has a single nozzle and uses the money preset 0x78, which ends after the amount.
TEST(NpNewControllerTest, PresetNamesItsNozzleWithThePresetCode)
{
    const struct {
        const char* name;
        int variant;
        int code;
        int nozzle;
        std::string request;
    } cases[] = {
        {"nozzle 2, default code", 2, 6, 2, Bytes({0x00, 0x0C, 0xC3, 0x00, 0x45, 0x50, 0x62})},
        {"nozzle 2 with mpc", 2, 9, 2, Bytes({0x00, 0x0C, 0xC3, 0x00, 0x45, 0x50, 0x92})},
        {"nozzle 6 of six", 3, 6, 6, Bytes({0x00, 0x0C, 0xC3, 0x00, 0x45, 0x50, 0x66})},
        {"one nozzle: the money preset", 1, 6, 1, Bytes({0x00, 0x0C, 0x78, 0x00, 0x45, 0x50})},
    };
    for (const auto& c : cases) {
        FakeLineTiming timing;
        ScriptPort port;
        TNPConnection connection(&port, 2, false, 1);
        connection.Variant = c.variant;
        connection.PresetCode = c.code;
        // The echo is the expected request without its zero byte. If the connection built another
        // command, the echo would not match it either.
        port.replies.push_back(c.request.substr(1));
        port.replies.push_back(Bytes({0x0D}));
        connection.Preset(c.nozzle, Currency::FromDouble(45.50));
        ASSERT_EQ(port.writes.size(), 2u) << c.name;
        EXPECT_EQ(port.writes[0], c.request) << c.name;
    }
}

// Here a refusal is an exception. The text tells a differing echo, a wrong answer and a read that
// ran out of bytes apart, while the error code is 3 for each of them.
TEST(NpNewControllerTest, MalformedAnswersAreRefused)
{
    const struct {
        const char* name;
        int kind;  // 0 write, 1 read, 2 query
        std::string answer;
        const char* error;
    } cases[] = {
        {"write: echo differs", 0, Bytes({0x0C, 0xE2}), "Несовпадение принятых данных"},
        {"read: foreign sub-command", 1, Bytes({0x0A, 0x87, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}), "Неправильный ответ"},
        {"read: complement wrong", 1, Bytes({0x0A, 0xD2, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFE}), "Неправильный ответ"},
        {"query: foreign command byte", 2, Bytes({0x11, 0x00, 0xFF}), "Неправильный ответ"},
        {"query: complement wrong", 2, Bytes({0x09, 0x00, 0x00}), "Неправильный ответ"},
        {"query: short", 2, Bytes({0x09, 0x00}), "ошибка чтения данных"},
    };
    for (const auto& c : cases) {
        FakeLineTiming timing;
        ScriptPort port;
        TNPConnection connection(&port, 2, false, 1);
        port.replies.push_back(c.answer);
        try {
            switch (c.kind) {
            case 0: connection.WriteCommand(kSubUnblock, {}); break;
            // Asks for sub-command 2, sent as D2, with three pairs. Both read answers have the
            // full eight bytes, so their content is what is refused.
            case 1: connection.ReadCommand(2, 3); break;
            default: connection.Query(1); break;
            }
            // Reached when the call returned normally, which would mean that a malformed answer
            // was taken as good.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const core::EDriverError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.name;
            EXPECT_EQ(e.ErrorCode(), 3) << c.name;
        }
    }
}

}  // namespace
}  // namespace pumps::nuovo_pignone::np3
