// The FCU object on a scripted port: message numbers, the answer checks
// and the reader's resynchronisation after an answer without its end.
#include "devices/pumps/drivers/nuovo_pignone/np_fcu_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/pumps/testing/line_seams.h"
#include "platform/rtl/exceptions.h"

namespace pumps::nuovo_pignone::fcu {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::ScriptPort;

// Builds a valid eight-byte answer: 0xAA, COD, message number, pump, FCU status as a character,
// pump status, 0xA5, and the XOR of those seven. For Answer(99, 0, 4, '0') the check byte is 0x58.
std::string Answer(int cod, int number, int dn, char status, std::uint8_t pumpStatus = 0)
{
    std::string m = Bytes({0xAA, cod, number, dn}) + status + static_cast<char>(pumpStatus) + Bytes({0xA5});
    char x = 0;
    for (char c : m) x = static_cast<char>(x ^ c);
    return m + x;
}

// The number is the third byte of a request. Each answer must repeat it or Exchange throws, so the
// 130 queued answers check the wrap as well: request 127 carries 127 and request 128 starts again
// at 0.
TEST(NpFcuControllerTest, MessageNumbersRunFrom0To127AndWrap)
{
    FakeLineTiming timing;
    ScriptPort port;
    TFCU fcu(&port);
    for (int i = 0; i < 130; ++i) port.replies.push_back(Answer(99, i % 128, 4, '0'));
    for (int i = 0; i < 130; ++i) fcu.Exchange(kCodAuthorise, 4);
    ASSERT_EQ(port.writes.size(), 130u);
    const struct {
        size_t request;
        int number;
    } cases[] = {{0, 0}, {1, 1}, {127, 127}, {128, 0}, {129, 1}};
    for (const auto& c : cases) EXPECT_EQ(static_cast<std::uint8_t>(port.writes[c.request][2]), c.number) << c.request;
}

// Each row uses a fresh TFCU, whose first message has number 0, so an answer numbered 7 is
// foreign. The FCU status picks the error: '1' and '2' mean the pump is not responding, '3' ends
// the cycle silently, and '7' is reported as its character code, 37 in hex. The pump status byte
// matters in the row where the FCU status is '0' and it holds 0x51.
TEST(NpFcuControllerTest, AnswerChecks)
{
    const struct {
        const char* name;
        std::string answer;
        int kind;  // 0 driver error, 1 FCU error, 2 pump error, 3 not responding, 4 silent abort
        const char* text;
    } cases[] = {
        {"another message number", Answer(99, 7, 4, '0'), 0, "SNMES <> RNMES"},
        {"another COD", Answer(55, 0, 4, '0'), 0, "invalid COD in answer"},
        {"another pump", Answer(99, 0, 5, '0'), 0, "invalid DN in answer"},
        {"pump not initialised", Answer(99, 0, 4, '1'), 3, "4: ТРК не проинициализирована"},
        {"FCU hears no pump", Answer(99, 0, 4, '2'), 3, "4: FCU не получает ответа от ТРК"},
        {"repeat", Answer(99, 0, 4, '3'), 4, ""},
        {"other FCU status", Answer(99, 0, 4, '7'), 1, "4: Статус FCU не нуль: 37"},
        {"pump fault", Answer(99, 0, 4, '0', 0x51), 2, "4: неисправность ТРК"},
        {"bad check byte", Answer(99, 0, 4, '0').substr(0, 7) + Bytes({0x00}), 0, "Ошибка CRC"},
        {"foreign first byte", Bytes({0x55, 0x01, 0x02}), 0, "Считаны некорректные данные"},
    };
    for (const auto& c : cases) {
        FakeLineTiming timing;
        ScriptPort port;
        TFCU fcu(&port);
        fcu.PumpInitNeeded[4] = false;
        port.replies.push_back(c.answer);
        // Stays -1 if Exchange returns normally, which matches no row, so an answer wrongly
        // accepted fails the test.
        int kind = -1;
        std::string text;
        try {
            fcu.Exchange(kCodAuthorise, 4);
        } catch (const EFCUError& e) {
            kind = 1;
            text = e.what();
            EXPECT_EQ(e.Status(), '7') << c.name;
        } catch (const core::EDriverError& e) {
            kind = 0;
            text = e.what();
        } catch (const EPumpError& e) {
            kind = 2;
            text = e.what();
            EXPECT_EQ(e.Status(), 0x51) << c.name;
        } catch (const EPumpNotRespondingError& e) {
            kind = 3;
            text = e.what();
        } catch (const rtl::EAbort&) {
            kind = 4;
        }
        EXPECT_EQ(kind, c.kind) << c.name;
        if (c.kind != 4) {
            EXPECT_EQ(text, c.text) << c.name;
        }
        // The repeat is waited out before the cycle ends.
        EXPECT_EQ(!timing.sleeps.empty() && timing.sleeps.back() == 1000, c.kind == 4) << c.name;
    }
}

// The reader must drop what is left of the endless answer. Otherwise the 8 positions after the
// 132nd would be taken for the start of the next answer, and the second Exchange would fail too.
TEST(NpFcuControllerTest, AnAnswerWithoutItsEndIsBadDataAndTheNextOneIsRead)
{
    FakeLineTiming timing;
    ScriptPort port;
    TFCU fcu(&port);
    // 140 positions and no 0xA5: the reader gives up at 132 and drops the rest.
    port.replies.push_back(Bytes({0xAA, 0x63, 0x00, 0x04}) + std::string(136, '\x30'));
    // Numbered 1, because the failed exchange has already used up number 0.
    port.replies.push_back(Answer(99, 1, 4, '0'));
    try {
        fcu.Exchange(kCodAuthorise, 4);
        ADD_FAILURE() << "accepted";
    } catch (const core::EDriverError& e) {
        EXPECT_STREQ(e.what(), "Не удалось найти конец сообщения");
        EXPECT_EQ(e.ErrorCode(), 3);
    }
    EXPECT_NO_THROW(fcu.Exchange(kCodAuthorise, 4));
}

}  // namespace
}  // namespace pumps::nuovo_pignone::fcu
