// The Nova exchange on a scripted port: every fault of the echo and the
// answer gives its own text, the error count caps at 10 and a good
// exchange clears it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/extended/nova/nova_controller.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::nova {
namespace {

using pumps::testing::FakeLineTiming;
using pumps::testing::ScriptPort;

// The check runs over the frame from "@" to the last hex digit, so it is worked out before "#" is
// added. Answer(1, "510100") begins "@01510100" and comes to 12 characters with its two check
// digits and the end.
std::string Answer(int address, const std::string& hex)
{
    std::string frame = std::string("@0") + static_cast<char>(address + 0x30) + hex;
    char check[3];
    std::snprintf(check, sizeof check, "%02X", CheckOf(frame));
    return frame + check + "#";
}

TEST(NovaConnectionTest, FaultsGiveTheirTexts)
{
    const std::string request = EncodeRequest(1, kCmdStatus, {});
    struct Case {
        const char* what;
        bool mirror;
        const char* echo;  // nullptr: the bytes as sent
        std::string reply;
        const char* text;  // nullptr: success
    };
    // The request is the 12 characters "@1051000045#", so "@1051" is 5 of 12, and the changed echo
    // differs in one check digit. Cutting an answer to 11 characters takes off just its "#", and
    // the 300 zeros never bring one. The foreign address shows as 32, the hex code of the
    // character '2'. The refusal carries 0x44, the letter "D" of its text.
    const Case cases[] = {
        {"good answer", false, nullptr, Answer(1, "510100"), nullptr},
        {"good answer after its echo", true, nullptr, Answer(1, "510100"), nullptr},
        {"no echo", true, "", "", "Нет ответа зеркала"},
        {"echo cut short", true, "@1051", "", "Принято 5 байт зеркала из 12"},
        {"echo changed", true, "@1051000046#", Answer(1, "510100"), "Несовпадение зеркала"},
        {"no answer", false, nullptr, "", "Нет ответа от ТРК"},
        {"no start character", false, nullptr, "x" + Answer(1, "510100"), "Не принят символ начала пакета"},
        {"answer without its end", false, nullptr, Answer(1, "510100").substr(0, 11), "Нет ответа от ТРК"},
        {"endless answer", false, nullptr, "@" + std::string(300, '0'), "Принят слишком большой пакет"},
        {"bad check", false, nullptr, "@01" "510100" "00#", "Несоответствие контрольной суммы"},
        {"foreign address", false, nullptr, Answer(2, "510100"), "Несовпадение адреса ТРК (32)"},
        {"refusal", false, nullptr, Answer(1, "450144"), "Ошибка \"D\": Неправильный номер пистолета"},
    };
    for (const Case& c : cases) {
        FakeLineTiming timing;
        ScriptPort port;
        port.mirror = c.mirror;
        // A null echo leaves the port's own behaviour in place; only a row with a text of its own
        // overrides it.
        if (c.echo != nullptr) {
            port.echoOverridden = true;
            port.echo = c.echo;
        }
        port.replies.push_back(c.reply);
        TNovaPumpConnection conn(&port, 1);
        // Starting at 3 makes both outcomes visible: success must bring it to 0 and one fault to
        // 4, so a count left alone fails either way.
        conn.ErrorCount = 3;
        try {
            const TNovaAnswer a = conn.Exchange(kCmdStatus, {});
            // Reached only without an exception, so a row that names a text fails here.
            EXPECT_EQ(c.text, nullptr) << c.what << ": no error";
            EXPECT_EQ(a.command, kCmdStatus) << c.what;
            EXPECT_EQ(conn.ErrorCount, 0) << c.what;
        } catch (const core::EDriverError& e) {
            // An assertion, because the null text of a success row must not reach rfind below.
            ASSERT_NE(c.text, nullptr) << c.what << ": " << e.what();
            // Searching back from position 0 can match only at the start, so the message may go on
            // after the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << c.what << ": " << e.what();
            EXPECT_EQ(e.ErrorCode(), -1) << c.what;
            EXPECT_EQ(conn.ErrorCount, 4) << c.what;
        }
        ASSERT_FALSE(port.writes.empty()) << c.what;
        EXPECT_EQ(port.writes[0], request) << c.what;
        // The pause before the frame and the line's turn-around.
        ASSERT_FALSE(timing.sleeps.empty()) << c.what;
        // Checked after both outcomes: the pause and the single raise and drop of RTS must also
        // hold for an exchange that failed.
        EXPECT_EQ(timing.sleeps[0], 100) << c.what;
        EXPECT_EQ(port.rtsRaised, 1) << c.what;
        EXPECT_EQ(port.rtsDropped, 1) << c.what;
    }
}

TEST(NovaConnectionTest, ErrorCountCapsAtTenAndReopensAtFive)
{
    FakeLineTiming timing;
    ScriptPort port;
    TNovaPumpConnection conn(&port, 1);
    // No reply is scripted, so each exchange fails; the count follows i up to 10 and stays there
    // for 11 and 12.
    for (int i = 1; i <= 12; ++i) {
        EXPECT_THROW(conn.Exchange(kCmdStatus, {}), core::EDriverError);
        EXPECT_EQ(conn.ErrorCount, std::min(i, 10));
    }
    // Twelve failures give a single reopening: neither the later ones nor the capped count ask for
    // another.
    EXPECT_EQ(port.reopens, 1);
    port.replies.push_back(Answer(1, "510100"));
    // One good answer takes the count from its cap straight to 0, not down by one.
    conn.Exchange(kCmdStatus, {});
    EXPECT_EQ(conn.ErrorCount, 0);
}

}  // namespace
}  // namespace pumps::nova
