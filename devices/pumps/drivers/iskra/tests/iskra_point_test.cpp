// The Iskra connection and fuelling point on a scripted port: the bytes of
// the requests, the checks of the answers, the retries of a request the
// dispenser could not take, the failure count and the port's reopening,
// the volume divisor, the УЗСГ volume hold and price download, the totals.
#include "devices/pumps/drivers/iskra/iskra_point.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"
#include "platform/rtl/format.h"

namespace pumps::iskra {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

class IskraPort : public pumps::testing::ScriptPort {
public:
    // Purging does nothing, so a purge during an exchange cannot drop replies the test has queued.
    void PurgeComm() override {}
};

// An answer frame; code is the two characters at offset 17.
std::string Answer(int address, char command, std::int64_t p, std::int64_t v, const std::string& code, int ext, int state)
{
    // Code must be exactly two characters, and flags and state must each fit one hex digit;
    // otherwise ETX and the check byte leave offsets 21 and 22 and the answer is no longer a 23
    // byte frame.
    std::string f = "\x01" + rtl::Format("%.2x", {address}) + command + "\x02" + rtl::Format("%.6d%.6d", {p, v}) + code +
                    rtl::Format("%x%x", {ext, state}) + "\x03";
    std::uint8_t x = 0;
    for (size_t i = 1; i < f.size(); ++i) x ^= static_cast<std::uint8_t>(f[i]);
    return f + static_cast<char>(x);
}

// An answer to the status command '4' with P and the flags at zero; Status(3, 1234, "0C") is state
// 3, volume field 1234 and code 12.
std::string Status(int state, std::int64_t v = 0, const std::string& code = "00", int address = 1)
{
    return Answer(address, '4', 0, v, code, 0, state);
}

// A dispenser at address 1 with its port and clock. The member order matters: the connection takes
// the port's address and the point takes the connection, so each must be built after, and
// destroyed before, what it refers to.
struct Line {
    explicit Line(const std::string& params = "", int variant = 0, bool raw = false)
        : connection(&port, params, 1, variant == kVariantUzsg), point(connection, variant, raw, params)
    {
    }
    // The replies of the next exchanges; what was written.
    std::vector<std::string> Run(std::vector<std::string> replies, const std::function<void()>& action)
    {
        // Earlier requests are dropped so that the result holds only those of this action. If the
        // action throws, the lines after it are skipped: the writes are then found in port.writes,
        // and replies not yet read stay queued.
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        action();
        // Replies the action did not use must not answer the requests of the next run.
        port.replies.clear();
        return port.writes;
    }
    FakeLineTiming timing;
    IskraPort port;
    TIskraConnection connection;
    TIskraFuellingPoint point;
};

TEST(IskraPointTest, StatusRequestToAddressOne)
{
    Line line;
    const auto writes = line.Run({Status(5)}, [&] { line.point.PollStatus(); });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], Bytes({0x01, '0', '1', '4', 0x02}) + std::string(16, '0') + Bytes({0x03, 0x34}));
    EXPECT_EQ(line.point.State(), 5);
    // RTS up 3 ms before the frame and down 1.5 ms after it.
    EXPECT_EQ(line.timing.busyWaits, (std::vector<std::int64_t>{3000, 1500}));
    EXPECT_EQ(line.port.rtsRaised, 1);
    EXPECT_EQ(line.port.rtsDropped, 1);
}

// Each kind of bad answer ends the poll with its own message and code: 4 when bytes are missing, 3
// when the content is not what was expected, 1 for a check error, whether found here or reported
// by the dispenser.
TEST(IskraPointTest, AnswersThatFailTheExchange)
{
    std::string badCheck = Status(5);
    badCheck[22] = static_cast<char>(badCheck[22] ^ 1);
    std::string noStx = Status(5);
    noStx[4] = 'x';
    std::string noEtx = Status(5);
    noEtx[21] = 'x';
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::string message;
        int code;
        int writes;
    };
    // Only a refusal, a well-formed answer with code 03, makes the request go out again, up to
    // three times in all; the other cases write once. The bracketed numbers are the command
    // characters in hex, so '4' shows as 34.
    const Case cases[] = {
        {"silence", {""}, "Нет ответа от устройства", 4, 1},
        {"another address answers", {Status(5, 0, "00", 2)}, "На запрос к ТРК1 получен ответ от ТРК2", 3, 1},
        {"another command answered", {Answer(1, '5', 0, 0, "00", 0, 5)}, "На запрос [34] получен ответ [35]", 3, 1},
        {"noise before the frame", {"\x7f" + Status(5)}, "Вместо SOH получено 7F", 3, 1},
        {"cut frame", {Status(5).substr(0, 15)}, "Получено 15 из 23 байт пакета", 4, 1},
        {"no STX", {noStx}, "Вместо STX получено 78", 3, 1},
        {"no ETX", {noEtx}, "Вместо ETX получено 78", 3, 1},
        {"check byte", {badCheck}, "Ошибка CRC", 1, 1},
        {"three refusals", {Status(5, 0, "03"), Status(5, 0, "03"), Status(5, 0, "03")},
         "ТРК не удалось принять запрос -  Ошибка CRC.", 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        int writes = 0;
        try {
            writes = static_cast<int>(line.Run(c.replies, [&] { line.point.PollStatus(); }).size());
            ADD_FAILURE() << "no error";
        } catch (const EIskraConnectionError& e) {
            EXPECT_EQ(std::string(e.what()), ": " + c.message);
            EXPECT_EQ(e.ErrorCode(), c.code);
            // The exception skipped the assignment above, so the requests are counted from the
            // port itself.
            writes = static_cast<int>(line.port.writes.size());
        }
        EXPECT_EQ(writes, c.writes);
        // Three refused tries are still one failed poll and count once.
        EXPECT_EQ(line.connection.ErrorCount(), 1);
    }
}

TEST(IskraPointTest, AnswersThatPass)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        int writes;
    };
    // The refusals carry state 5 and the final answer state 3, so the state checked below can come
    // only from the answer that was accepted. Refusals that end in an answer add nothing to the
    // failure count.
    const Case cases[] = {
        {"two refusals then the answer", {Status(5, 0, "03"), Status(5, 0, "03"), Status(3, 0, "00")}, 3},
        {"answer at once", {Status(3)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        EXPECT_EQ(static_cast<int>(line.Run(c.replies, [&] { line.point.PollStatus(); }).size()), c.writes);
        EXPECT_EQ(line.point.State(), 3);
        EXPECT_EQ(line.connection.ErrorCount(), 0);
    }
}

TEST(IskraPointTest, AddressZeroTakesAnyAnswer)
{
    // Line is fixed to address 1, so the parts are put together by hand here. An answer from
    // address 7 passes, whereas a point with address 1 fails on one from address 2.
    FakeLineTiming timing;
    IskraPort port;
    TIskraConnection connection(&port, "", 0, false);
    TIskraFuellingPoint point(connection, 0, false, "");
    port.replies.push_back(Status(4, 0, "00", 7));
    point.PollStatus();
    EXPECT_EQ(point.State(), 4);
}

TEST(IskraPointTest, FailuresInARowReopenThePortAtTheFifth)
{
    Line line;
    // Swallows the expected error so that the polls can go on; the count of 12 checked below
    // proves that every one of them failed.
    const auto fail = [&] {
        try {
            line.Run({""}, [&] { line.point.PollStatus(); });
        } catch (const EIskraConnectionError&) {
        }
    };
    for (int i = 1; i <= 4; ++i) fail();
    EXPECT_EQ(line.port.reopens, 0);
    fail();
    EXPECT_EQ(line.port.reopens, 1);
    for (int i = 6; i <= 12; ++i) fail();
    EXPECT_EQ(line.port.reopens, 1) << "only once in a row";
    EXPECT_EQ(line.connection.ErrorCount(), 12);
    // A single good answer clears the whole count, which starts the row of failures anew.
    line.Run({Status(5)}, [&] { line.point.PollStatus(); });
    EXPECT_EQ(line.connection.ErrorCount(), 0);
}

TEST(IskraPointTest, VolumeDivisor)
{
    // With dd:10 volumes are divided by ten on the way out and multiplied on the way in: 12340 ml
    // is sent as 001234, and a reading of 1234 becomes 12340 ml. The price stays 4850 in its
    // field.
    Line line("dd:10");
    const auto writes = line.Run({Answer(1, '1', 4850, 1234, "00", 0, 1)}, [&] { line.point.SetDose(4850, 12340); });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].substr(5, 12), "004850001234");
    line.Run({Status(3, 1234)}, [&] { line.point.PollStatus(); });
    EXPECT_EQ(line.point.Volume(), 12340);
}

TEST(IskraPointTest, DoseOrders)
{
    struct Case {
        const char* name;
        std::function<void(TIskraFuellingPoint&)> order;
        std::string fields;  // command, P and V
        bool fillUp;
    };
    // Command '1' carries a plain dose; the other three orders use '9'. Only a dose of zero volume
    // marks a fill-up: a price with 500000 ml goes out under the same command but leaves the mark
    // off.
    const Case cases[] = {
        {"10 L", [](TIskraFuellingPoint& p) { p.SetDose(4850, 10000); }, "1004850010000", false},
        {"fill-up", [](TIskraFuellingPoint& p) { p.SetDose(4850, 0); }, "9004850000000", true},
        {"price and volume", [](TIskraFuellingPoint& p) { p.SetPriceAndVolume(4850, 500000); }, "9004850500000", false},
        {"volume", [](TIskraFuellingPoint& p) { p.SetVolume(2000); }, "9000000002000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        const std::string cmd(1, c.fields[0]);
        // The answer repeats the command of the request, since one with another command would fail
        // the exchange.
        const auto writes = line.Run({Answer(1, c.fields[0], 0, 0, "00", 0, 1)}, [&] { c.order(line.point); });
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].substr(3, 1) + writes[0].substr(5, 12), c.fields);
        EXPECT_EQ(line.point.FillUp(), c.fillUp);
    }
}

TEST(IskraPointTest, ErrorCodeIsLatchedUntilConfirmed)
{
    Line line;
    // The code is hex, so 0C reads as 12. A later answer with code 00 does not clear it; it is
    // gone only at the poll that follows Confirm.
    line.Run({Status(3, 0, "0C")}, [&] { line.point.PollStatus(); });
    EXPECT_EQ(line.point.ErrorCode(), 12);
    line.Run({Status(3, 0, "00")}, [&] { line.point.PollStatus(); });
    EXPECT_EQ(line.point.ErrorCode(), 12);
    line.point.Confirm();
    line.Run({Status(3, 0, "00")}, [&] { line.point.PollStatus(); });
    EXPECT_EQ(line.point.ErrorCode(), 0);

    // The ams parameter excuses code 6 in state 7 only; the same code in state 4 is still an
    // error.
    Line ams("ams");
    ams.Run({Status(7, 0, "06")}, [&] { ams.point.PollStatus(); });
    EXPECT_EQ(ams.point.ErrorCode(), 0) << "code 6 in state 7 is no error with ams";
    ams.Run({Status(4, 0, "06")}, [&] { ams.point.PollStatus(); });
    EXPECT_EQ(ams.point.ErrorCode(), 6);
}

TEST(IskraPointTest, UzsgHoldsTheVolumeForThreePolls)
{
    Line line("", kVariantUzsg, true);
    line.Run({Status(5, 500, "00")}, [&] { line.point.PollStatus(); });
    EXPECT_EQ(line.point.Volume(), 500);
    std::vector<std::int64_t> volumes;
    // Entering state 3 starts the hold: three polls report 0, not the 500 read before, and the
    // fourth takes its reading of 1100 as it stands.
    for (int v : {800, 900, 1000, 1100, 1200}) {
        line.Run({Status(3, v, "00")}, [&] { line.point.PollStatus(); });
        volumes.push_back(line.point.Volume());
    }
    EXPECT_EQ(volumes, (std::vector<std::int64_t>{0, 0, 0, 1100, 1200}));
}

TEST(IskraPointTest, UzsgPriceCountsAsSentOnlyAfterCodeSixAndBackToZero)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;  // after the price order, which gets none
        bool sent;
    };
    std::vector<std::string> ignored(22, Status(5, 0, "00"));
    std::vector<std::string> stuck(11, Status(5, 0, "00"));
    // The '6' goes in front of the eleven '0' answers, so the price is seen as taken first; the
    // ten answers appended next still show '6' to command '6', so the return to '0' never comes.
    stuck.insert(stuck.begin(), Status(5, 0, "60"));
    for (int i = 0; i < 10; ++i) stuck.push_back(Answer(1, '6', 0, 0, "60", 0, 5));
    const Case cases[] = {
        {"taken: '6', then '0' after the stop", {Status(5, 0, "00"), Status(5, 0, "60"), Answer(1, '6', 0, 0, "60", 0, 5),
                                                Answer(1, '6', 0, 0, "00", 0, 5)}, true},
        {"never '6': the order was lost", ignored, false},
        {"'6' but never back to '0'", stuck, false},
        {"silent line", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line("", kVariantUzsg, true);
        line.port.replyAtByte = -1;
        // The price order gets no answer: an empty reply keeps the order.
        std::vector<std::string> replies{""};
        replies.insert(replies.end(), c.replies.begin(), c.replies.end());
        // Starts as true so that a false result must come from the call. Even a silent line has to
        // end in false and not in an exception, which nothing here catches.
        bool sent = true;
        const auto writes = line.Run(replies, [&] { sent = line.point.SetUnitPrice(5000); });
        EXPECT_EQ(sent, c.sent);
        ASSERT_FALSE(writes.empty());
        // The price order is command '8' with 15 in P and the price in V: 5000 goes out as 005000.
        EXPECT_EQ(writes[0].substr(3, 1) + writes[0].substr(5, 12), "8000015005000");
        EXPECT_EQ(line.timing.sleeps.front(), 2500);
    }
}

TEST(IskraPointTest, Totals)
{
    struct Case {
        const char* name;
        int variant;
        int version;
        std::string params;
        std::vector<std::string> replies;
        bool ok;
        std::int64_t ml;
    };
    // For Искра, x is 123450 tenths, or 12345 litres, and y is 20 tenths, or 2, each worth 50000
    // litres: 112345 litres in all. For УЗСГ, P 12 and V 345678 join into 12345678 units of 10 ml,
    // believed only with ':' as the code. Version 3.01 passes over a status without that code and
    // then wants two equal readings.
    const Case cases[] = {
        {"Искра: x and y in tenths of litres", 0, 0, "",
         {Answer(1, '8', 18, 123450, "00", 0, 5), Answer(1, '8', 19, 20, "00", 0, 5)}, true, (12345LL + 2 * 50000) * 1000},
        {"УЗСГ 3.01: two equal readings", kVariantUzsg, 0x301, "",
         {Answer(1, '8', 11, 0, "00", 0, 5), Status(5, 0, "00"), Answer(1, '4', 12, 345678, ":0", 0, 5),
          Answer(1, '4', 12, 345678, ":0", 0, 5), Answer(1, '7', 0, 0, "00", 0, 5)},
         true, 12345678LL * 10},
        {"УЗСГ 3.01: readings that differ give none", kVariantUzsg, 0x301, "",
         {Answer(1, '8', 11, 0, "00", 0, 5), Answer(1, '4', 12, 345678, ":0", 0, 5), Answer(1, '4', 12, 345679, ":0", 0, 5)},
         false, 0},
        {"УЗСГ 3.03: the answer to the order", kVariantUzsg, 0x303, "",
         {Answer(1, '7', 0, 0, "00", 0, 5), Answer(1, '8', 12, 345678, ":0", 0, 5), Answer(1, '7', 0, 0, "00", 0, 5)},
         true, 12345678LL * 10},
        {"УЗСГ 3.03: not the totals code", kVariantUzsg, 0x303, "",
         {Answer(1, '7', 0, 0, "00", 0, 5), Answer(1, '8', 12, 345678, "00", 0, 5), Answer(1, '7', 0, 0, "00", 0, 5)},
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params, c.variant, c.variant == kVariantUzsg);
        std::int64_t ml = 0;
        bool ok = false;
        // No total may show as a false result or as a connection error once the replies run out;
        // both count as not read.
        try {
            line.Run(c.replies, [&] { ok = line.point.ReadTotals(c.version, ml); });
        } catch (const EIskraConnectionError&) {
            ok = false;
        }
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(ml, c.ml);
        }
    }
}

TEST(IskraPointTest, KeyTableHoldsTheOneSetOfDefaults)
{
    EXPECT_EQ(IskraKeyDefault("fs"), "0");
    EXPECT_EQ(IskraKeyDefault("pt"), "0");
    int count = 0;
    const TIskraKey* keys = IskraKeys(count);
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        // Held as a string so that the comparisons below match the text and not the pointer.
        const std::string key = keys[i].key;
        if (key == "fs") {
            EXPECT_STREQ(keys[i].caption, "Принудительный пуск:");
            ++seen;
        }
        if (key == "pt") {
            EXPECT_STREQ(keys[i].caption, "Таймаут опроса, мс:");
            ++seen;
        }
    }
    // One row for each of the two keys makes 2; a further fs row would make it 3.
    EXPECT_EQ(seen, 2) << "each key once";
}

}  // namespace
}  // namespace pumps::iskra
