// Nuovo Pignone bytes pinned by hand: command and sub-command bytes,
// requests, BCD values, the money scaling and the answers good and bad.
#include "devices/pumps/drivers/nuovo_pignone/np_frame.h"

#include <gtest/gtest.h>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::nuovo_pignone {
namespace {

using pumps::testing::Bytes;

// Pins the byte-level functions for dispensers addressed directly: building requests, scaling
// money and decoding answers. A request is a zero byte and a command byte, which holds the address
// shifted left by three bits plus a command number, so address 3 with command 1 is 0x19. Reads and
// writes add a sub-command, and writes may add BCD data. Answers are first checked against the
// command byte and the complements, and the bytes that pass go on to the decoders of volumes,
// totals and nozzles.
TEST(NpFrameTest, Requests)
{
    // In the sub-commands listed here the low nibble is the complement of the high one, as in E1,
    // D2 and B4. The highest address, 31, still fits the byte: 31 * 8 + 4 = 0xFC. All prices means
    // five of two bytes each, so one price of 48.50 is followed by eight zero bytes.
    const struct {
        const char* name;
        std::string request;
        std::string bytes;
    } cases[] = {
        {"status of address 3", NpRequest(3, 1), Bytes({0x00, 0x19})},
        {"status under a preset", NpRequest(3, 3), Bytes({0x00, 0x1B})},
        {"identify", NpComplemented(1, 7), Bytes({0x00, 0x0F, 0xF0})},
        {"acknowledge", NpComplemented(2, 5), Bytes({0x00, 0x15, 0xEA})},
        {"unblock", NpWrite(1, kSubUnblock), Bytes({0x00, 0x0C, 0xE1})},
        {"block", NpWrite(1, kSubBlock), Bytes({0x00, 0x0C, 0xD2})},
        {"open money preset 9999.99", NpWrite(3, kSubMoneyPreset, NpBcd(999999, 3)), Bytes({0x00, 0x1C, 0x78, 0x99, 0x99, 0x99})},
        {"open volume preset 999990 ml in 10 ml", NpWrite(3, kSubVolumePreset, NpBcd(999990 / 10, 3)), Bytes({0x00, 0x1C, 0x0F, 0x09, 0x99, 0x99})},
        {"one price 45.50", NpWrite(31, kSubPriceOne, NpBcd(4550, 2)), Bytes({0x00, 0xFC, 0x69, 0x45, 0x50})},
        {"transaction", NpRead(1, kSubTransaction), Bytes({0x00, 0x0A, 0xB4})},
        {"one totaliser", NpRead(1, kSubTotalOne), Bytes({0x00, 0x0A, 0x87})},
        {"all totalisers", NpRead(1, kSubTotalsAll), Bytes({0x00, 0x0A, 0x2D})},
        {"all prices", NpWrite(1, kSubPricesAll, NpBcd(4850, 2) + NpBcd(0, 8)),
         Bytes({0x00, 0x0C, 0x4B, 0x48, 0x50, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.request, c.bytes) << c.name;
}

// Here cd is the number of decimals the dispenser works with. 45.50 is 4550 hundredths, and with
// one decimal it becomes 455. Dropped digits are cut, not rounded: 45.55 in whole roubles gives
// 45.
TEST(NpFrameTest, MoneyTravelsInTheDispensersDecimals)
{
    const struct {
        const char* name;
        std::int64_t minor;
        int cd;
        int decimals;
        std::int64_t units;
        std::string bcd;
    } cases[] = {
        {"45.50 with cd 2", 4550, 2, 2, 4550, Bytes({0x45, 0x50})},
        {"45.50 with cd 1", 4550, 1, 2, 455, Bytes({0x04, 0x55})},
        {"45.50 with cd 3", 4550, 3, 2, 45500, Bytes({0x55, 0x00})},
        {"whole roubles", 4555, 0, 2, 45, Bytes({0x00, 0x45})},
    };
    for (const auto& c : cases) {
        const std::int64_t units = NpMoneyUnits(c.minor, c.cd, c.decimals);
        EXPECT_EQ(units, c.units) << c.name;
        // Too large for two bytes: the high digits are lost.
        EXPECT_EQ(NpBcd(units, 2), c.bcd) << c.name;
    }
}

// Follows good answers from the raw bytes to the values.
TEST(NpFrameTest, AnswersDecode)
{
    std::uint8_t st = 0;
    std::string error;
    // A pair answer is the command byte, the value and its complement: 8A and 75 add up to FF.
    ASSERT_TRUE(NpPairAnswer(Bytes({0x19, 0x8A, 0x75}), 0x19, st, error));
    EXPECT_EQ(st, 0x8A);
    EXPECT_EQ(NpStatusText(st, 2), " out nu(2) bl");
    EXPECT_EQ(NpStatusText(0, 0), " idle");
    // For an error status the text takes the high nibble: 0x51 gives ERR-5.
    EXPECT_EQ(NpStatusText(0x51, 0), " ERR-5");
    std::string data;
    const std::string transaction = Bytes({0x0A, 0xB4, 1, 0xFE, 2, 0xFD, 3, 0xFC, 0x00, 0xFF, 0x32, 0xCD, 0x10, 0xEF, 0x02, 0xFD});
    // The seven values are taken out of their pairs, leaving 1, 2, 3, 00, 32, 10, 02.
    // NpTransaction passes over the first three, reads 00 32 10 as 3210 units of 10 ml and returns
    // the last as the status.
    ASSERT_TRUE(NpPairsAnswer(transaction, 0x0A, 0xB4, 7, data, error));
    std::int32_t volume = 0;
    ASSERT_TRUE(NpTransaction(data, volume, st));
    EXPECT_EQ(volume, 3210 * 10);
    EXPECT_EQ(st, 0x02);
    std::vector<std::int64_t> totals;
    // Six BCD bytes make up a total here, again in units of 10 ml.
    ASSERT_TRUE(NpTotals(Bytes({0, 0, 0, 0x12, 0x34, 0x56, 0, 0, 0, 0, 0, 0x01}), 2, totals));
    EXPECT_EQ(totals, (std::vector<std::int64_t>{1234560, 10}));
    // After the command byte, the first and third bytes carry two nozzles apiece, bit 5 for the
    // odd one and bit 1 for the even one. The bytes between them are not checked as complements:
    // 5A beside 00 is accepted.
    const struct {
        const char* name;
        std::string answer;
        int nozzle;
    } nozzles[] = {
        {"none", Bytes({0x0E, 0x00, 0x5A, 0x00, 0x5A}), 0},
        {"nozzle 1 by bit 5", Bytes({0x0E, 0x20, 0x00}), 1},
        {"nozzle 2 by bit 1", Bytes({0x0E, 0x02, 0x00}), 2},
        {"nozzle 3 in the second byte", Bytes({0x0E, 0x00, 0xFF, 0x20, 0x00}), 3},
        {"the first found", Bytes({0x0E, 0x02, 0x00, 0x20, 0x00}), 2},
    };
    for (const auto& n : nozzles) {
        // Starting from -1 makes an untouched result differ from 0, which means that no nozzle is
        // lifted.
        int nozzle = -1;
        ASSERT_TRUE(NpLiftedNozzle(n.answer, 0x0E, nozzle, error)) << n.name;
        EXPECT_EQ(nozzle, n.nozzle) << n.name;
    }
    // The answer is one command byte and two bytes for every two nozzles begun, so five nozzles
    // need 1 + 2 * 3 = 7.
    EXPECT_EQ(NpNozzlesAnswerLength(1), 3);
    EXPECT_EQ(NpNozzlesAnswerLength(5), 7);
}

// Whatever is wrong, the checks must return false and give the same error text, so neither result
// tells a short answer from a corrupted one.
TEST(NpFrameTest, MalformedAnswersAreRefused)
{
    const struct {
        const char* name;
        std::string answer;
        int kind;  // 0 pair, 1 echo, 2 seven pairs, 3 nozzles
    } cases[] = {
        {"pair: empty", "", 0},
        {"pair: short", Bytes({0x19, 0x00}), 0},
        {"pair: foreign command byte", Bytes({0x21, 0x00, 0xFF}), 0},
        {"pair: complement wrong", Bytes({0x19, 0x00, 0xFE}), 0},
        {"echo: differs", Bytes({0x0C, 0xE2}), 1},
        {"echo: short", Bytes({0x0C}), 1},
        {"pairs: foreign sub-command", Bytes({0x0A, 0x87, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF}), 2},
        {"pairs: one complement wrong", Bytes({0x0A, 0xB4, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFE}), 2},
        {"pairs: short", Bytes({0x0A, 0xB4, 0, 0xFF}), 2},
        {"nozzles: foreign command byte", Bytes({0x16, 0x20, 0x00}), 3},
        {"nozzles: empty", "", 3},
    };
    for (const auto& c : cases) {
        std::string error;
        bool ok = true;
        std::uint8_t b = 0;
        std::string data;
        int nozzle = 0;
        switch (c.kind) {
        case 0: ok = NpPairAnswer(c.answer, 0x19, b, error); break;
        case 1: ok = NpEchoAnswer(c.answer, Bytes({0x00, 0x0C, 0xE1}), error); break;
        // Seven pairs behind two leading bytes make 16 bytes. The foreign and corrupted cases have
        // that full length, so they are refused for their content.
        case 2: ok = NpPairsAnswer(c.answer, 0x0A, 0xB4, 7, data, error); break;
        default: ok = NpLiftedNozzle(c.answer, 0x0E, nozzle, error); break;
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(error, "Считаны некорректные данные") << c.name;
    }
    std::int32_t volume = 0;
    std::uint8_t st = 0;
    // The fourth byte is the first of the volume, and the A in 1A is not a decimal digit.
    EXPECT_FALSE(NpTransaction(Bytes({0, 0, 0, 0x1A, 0, 0, 0}), volume, st)) << "a nibble above 9";
    EXPECT_FALSE(NpTransaction(Bytes({0, 0, 0}), volume, st)) << "short";
    std::vector<std::int64_t> totals;
    EXPECT_FALSE(NpTotals(Bytes({0, 0, 0, 0, 0, 0xF0}), 1, totals)) << "a nibble above 9";
    EXPECT_FALSE(NpTotals(Bytes({0, 0}), 1, totals)) << "short";
}

}  // namespace
}  // namespace pumps::nuovo_pignone
