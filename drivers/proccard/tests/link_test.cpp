// The link layer and the command set against a scripted line in memory:
// frame bytes, the check byte, every fault of the handshake, answer checks
// and the readers of each answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "drivers/proccard/proccard_driver.h"
#include "drivers/proccard/proccard_log.h"
#include "drivers/proccard/proccard_texts.h"
#include "drivers/proccard/simulator/memory_line.h"

namespace proccard {
namespace {

using sim::TMemoryLine;

// The length is passed because the block ends in a zero byte: built from the bare literal the
// string would stop after three bytes, and every search for the block would match a shorter run.
const std::string kEnqBlock("\x05\x7F\x7F\x00", 4);
// Twenty characters with leading zeros, the width of the card field in the "A", "R" and "a"
// exchanges below. As a number it is 1234567890, so tests can tell the text kept in CardId from
// the value kept in CardNumber.
const std::string kCard = "00000000001234567890";

// Puts a real driver on a scripted line. A test fills the replies of the line, calls one driver
// command, then looks at three things: the returned fields or the exception, the bytes collected
// in line.written, and the log lines caught by the hook.
struct LinkFixture : ::testing::Test {
    TMemoryLine line;
    TProccardCardReaderDriver driver;
    std::vector<std::string> log;
    LogHook previous;

    void SetUp() override
    {
        // Tests search the log for single protocol events, so the level is raised before the
        // driver does anything.
        SetLogLevel(3);
        // The hook captures this fixture, so it must not outlive it. TearDown puts the earlier
        // hook back while the log vector still exists.
        previous = SetLogHook([this](int, std::string_view, std::string_view text) { log.emplace_back(text); });
        // Clock and Sleep work on the same counter: a wait in the driver moves line.now forward,
        // and timeouts run out at once without real time passing. Replacing one of them without
        // the other would break that link.
        driver.Clock = [this] { return line.now; };
        driver.Sleep = [this](std::int32_t ms) { line.now += ms; };
        driver.Open(&line, 0, 0, 4, 7, 9600);
        // Scripted answers carry the packet number they reply to, and the driver refuses a
        // different one. Starting from 1 lets the first answer of each test say "0001".
        driver.SetPacketNumber(1);
    }
    void TearDown() override { SetLogHook(previous); }

    // Counts overlapping matches too, since the search resumes one byte after the last hit: "AA"
    // in "AAA" counts as 2. The strings hold zero bytes, which std::string::find treats like any
    // others.
    int Count(const std::string& bytes) const
    {
        int n = 0;
        for (std::size_t p = line.written.find(bytes); p != std::string::npos; p = line.written.find(bytes, p + 1)) ++n;
        return n;
    }
    bool Logged(const std::string& text) const
    {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Runs the status command as the probe for link faults and turns its outcome into a number, so
    // that a table row can hold it. Success gives -1. An exception that is not an EDriverError
    // passes through and fails the test.
    std::int32_t ErrorCode()
    {
        try {
            driver.ReadStatus();
        } catch (const core::EDriverError& e) {
            return e.ErrorCode();
        }
        return -1;
    }
};

TEST(ProccardFrame, EnquiryBlockFrameAndCheckByte)
{
    EXPECT_EQ(std::string(kEnquiryBlock, 4), std::string("\x05\x7F\x7F\x00", 4));
    // The check byte is the XOR of the text and the closing 0x03; the opening 0x02 stays out. For
    // "W0001001" the five zeros leave 0x30 and the two ones cancel, so 0x57 ^ 0x30 ^ 0x03 = 0x64.
    EXPECT_EQ(Lrc(std::string("W0001001") + '\x03'), 0x64);
    const std::string frame = BuildFrame("W0001001");
    // Eleven bytes: 0x02, eight characters of text, 0x03 and the check byte.
    EXPECT_EQ(frame, std::string("\x02W0001001\x03\x64", 11));
}

TEST(ProccardFrame, WireUnitsRoundHalvesToEven)
{
    struct Case {
        std::int64_t ml;
        std::int64_t centilitres;
    };
    // 1005 ml is 100.5 centilitres and goes down to the even 100, while 1015 ml is 101.5 and goes
    // up to the even 102. Plain rounding up of halves would give 101 for the first, so the pair
    // tells the two rules apart. 1014 is no half and simply goes to the nearest.
    for (const Case& c : {Case{1000, 100}, Case{1005, 100}, Case{1015, 102}, Case{1014, 101}, Case{0, 0}})
        EXPECT_EQ(CentilitresOf(c.ml), c.centilitres) << c.ml;
    // A raw Currency unit is a ten-thousandth, so 12350 is 1.2350. The next line holds the other
    // half case: 122.5 kopecks stay at 122, where rounding halves up would give 123.
    EXPECT_EQ(KopecksOf(rtl::Currency::FromRaw(12350)), 124);  // 123.5 kopecks
    EXPECT_EQ(KopecksOf(rtl::Currency::FromRaw(12250)), 122);
}

TEST_F(LinkFixture, StatusExchangeWritesTheFramesAndReadsTheFields)
{
    // The literals are split at field borders. "0001" is the packet number, "001" the network
    // address, "80" the printer status in hexadecimal, and "06" the length of the version that
    // follows. What remains after the version is the identification, which has no length of its
    // own.
    line.Answer("Z0001000" "020" "001" "80" "06" "PP-1.7" "SIM0001");
    const TProccardCardReaderStatus st = driver.ReadStatus();
    EXPECT_EQ(st.networkAddress, 1);
    EXPECT_EQ(st.printerStatus, 0x80);
    EXPECT_EQ(st.version, "PP-1.7");
    EXPECT_EQ(st.identification, "SIM0001");
    EXPECT_EQ(PrinterStatusStr(st.printerStatus), "80: не установлен или не отвечает");
    // Enquiry, frame, EOT; then ACK to the answer's enquiry and to its frame.
    const std::string expected =
        kEnqBlock + BuildFrame("W0001001") + "\x04" + "\x06" + "\x06";
    EXPECT_EQ(line.written, expected);
    // The number moves on once the exchange is over, so the next request goes out as 0002.
    EXPECT_EQ(driver.PacketNumber(), 2);
    // The line is claimed once for the entire exchange, not once per frame, and handed back at its
    // end.
    EXPECT_EQ(line.claims, 1);
    EXPECT_EQ(line.releases, 1);
}

// Callers count purses from 1 and the wire counts from 0, in two digits: purse 1 goes out as "00"
// and purse 10 as "09". The mode character stands between the packet number and the purse.
TEST_F(LinkFixture, PurseRequestCarriesThePurseMinusOne)
{
    struct Case {
        int purse;
        std::string request;
    };
    for (const Case& c : {Case{1, "K00013" "00"}, Case{10, "K00023" "09"}}) {
        // Both resets are needed between cases. Without the first, the search could find the frame
        // of the earlier case; the second makes the line start again from the first scripted
        // answer.
        line.written.clear();
        line.answerFramesSent = 0;
        // The packet number is taken from the driver because it grows with each case: the first
        // answer must say 0001 and the second 0002, or it would be refused as the reply to another
        // packet.
        line.Answer("L" + rtl::Format("%.4d", {driver.PacketNumber()}) + "0000" + "1234567890" + std::string(12, '0'));
        const TPurseInfo info = driver.GetPurseInfo(c.purse, '3');
        EXPECT_NE(line.written.find(BuildFrame(c.request)), std::string::npos) << c.purse;
        EXPECT_FALSE(info.open);  // the answer ends after the skipped block
        // The ten digits are cut after the fourth: "1234" and "567890".
        EXPECT_EQ(info.cardPart1, 1234);
        EXPECT_EQ(info.cardPart2, 567890);
    }
}

TEST_F(LinkFixture, OpenPurseReadsItsFourAmounts)
{
    // Each amount is eleven digits in hundredths. "00000012345" reads as 123.45, and "00000001000"
    // becomes the lower bound with its sign turned, -10.00. The third amount is zero and is not
    // checked; the fourth, 5000, is the daily limit of 50.00.
    line.Answer("L00010000" "1234567890" + std::string(12, '0') + "00000012345" + "00000001000" + "00000000000" +
                "00000005000");
    const TPurseInfo info = driver.GetPurseInfo(1, '1');
    // The purse counts as open because amounts follow the skipped block. The answers of the
    // previous test stop before them.
    EXPECT_TRUE(info.open);
    EXPECT_DOUBLE_EQ(info.balance, 123.45);
    EXPECT_DOUBLE_EQ(info.lowerBound, -10.0);
    EXPECT_DOUBLE_EQ(info.dailyLimit, 50.0);
    EXPECT_EQ(driver.CardId, "1234567890");
    EXPECT_EQ(driver.CardNumber, 1234567890);
}

TEST_F(LinkFixture, DebitSendsAmountQuantityAndProduct)
{
    // A "B" answer has its status right after the letter and no packet number. The card follows,
    // then twenty skipped characters, then the balance in hundredths: 9000 is 90.00.
    line.Answer("B0" + kCard + std::string(20, '0') + "00000009000");
    const double balance = driver.DebitCard(3, 1005, '2', rtl::Currency::FromRaw(523000));
    EXPECT_DOUBLE_EQ(balance, 90.0);
    // Raw 523000 is 52.30 and goes out as 5230 kopecks in eleven digits. 1005 ml goes out as 100
    // centilitres, the half rounded to even, in eight digits. Product 3 closes the request as
    // "03".
    EXPECT_NE(line.written.find(BuildFrame("A0001012" "00000005230" "00000100" "03")), std::string::npos);
    // CardId keeps the field as received, leading zeros included; CardNumber is its numeric value.
    EXPECT_EQ(driver.CardId, kCard);
    EXPECT_EQ(driver.CardNumber, 1234567890);
}

// Link faults: what the terminal does, the code the station fails with,
// and what the station sent before failing.
struct LinkFault {
    // Also used as the suffix of the test name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // Replies to successive enquiries. When attempts outnumber the entries the last one is given
    // again, so a single NAK or ENQ stands for a terminal that repeats it. An empty string is
    // silence. frameReply works the same way.
    std::vector<std::string> enqReply;
    std::vector<std::string> frameReply;
    // What the terminal sends to announce its answer; empty means that it took the request and
    // then stays silent.
    std::string answerEnquiry;
    // Successive sendings of the answer. An empty list stands for one good status answer, which
    // the test body fills in.
    std::vector<std::string> answerFrame;
    std::string answerTail;
    // The rows keep two codes apart. Code 4 is for silence, an answer cut off in mid-frame, and
    // sending attempts used up. Code 3 is for bytes that do not belong there, and also for an
    // answer whose check byte is wrong three times.
    std::int32_t code;   // -1: success
    int enquiries;       // enquiry blocks written
    int frames;          // request frames written
    const char* logged;  // a line the station logs
};

class ProccardLinkFaults : public LinkFixture, public ::testing::WithParamInterface<LinkFault> {};

TEST_P(ProccardLinkFaults, EndAsTheProtocolSays)
{
    const LinkFault& f = GetParam();
    const std::string answer = "Z0001000" "020" "001" "00" "06" "PP-1.7" "SIM0001";
    line.enqReply = f.enqReply;
    line.frameReply = f.frameReply;
    line.answerEnquiry = f.answerEnquiry;
    // Replaces the empty list of a row by the good answer, so that rows about the earlier phases
    // need not spell it out.
    line.answerFrame = f.answerFrame.empty() ? std::vector<std::string>{TMemoryLine::Frame(answer)} : f.answerFrame;
    line.answerTail = f.answerTail;
    // This call runs the exchange, so it has to come before the counts and the log search, which
    // look at what it left behind.
    EXPECT_EQ(ErrorCode(), f.code);
    EXPECT_EQ(Count(kEnqBlock), f.enquiries);
    EXPECT_EQ(Count(BuildFrame("W0001001")), f.frames);
    // An empty text means that the row makes no statement about the log.
    if (f.logged[0] != 0) {
        EXPECT_TRUE(Logged(f.logged)) << f.logged;
    }
    // A fault at any stage must still hand the line back. The numbers are compared with each other
    // because the table is about balance, not about how often the line is taken.
    EXPECT_EQ(line.claims, line.releases);
}

const std::string kAck = "\x06", kNakS = "\x15", kEnqS = "\x05", kEotS = "\x04";
const std::string kAnswerEnq("\x05\x7F\x7F\x00", 4);
const std::string kGood = TMemoryLine::Frame("Z0001000" "020" "001" "00" "06" "PP-1.7" "SIM0001");
// The second argument spoils the check byte and leaves the text good, so a row using it can fail
// only on the check.
const std::string kBadLrc = TMemoryLine::Frame("Z0001000" "020" "001" "00" "06" "PP-1.7" "SIM0001", true);

// The rows follow the exchange from the first enquiry to the closing EOT. Refusals are retried up
// to three times in each phase, silence is not: a NAK to each frame gives three frames, no reply
// gives one. A bad check byte makes the terminal repeat its answer while the station's request
// still goes out once. A row that fails at the enquiry must show zero frames.
INSTANTIATE_TEST_SUITE_P(
    Table, ProccardLinkFaults,
    ::testing::Values(
        LinkFault{"ok", {kAck}, {kAck}, kAnswerEnq, {}, kEotS, -1, 1, 1, "<< Z0001"},
        LinkFault{"enq_answered_enq_thrice", {kEnqS}, {kAck}, kAnswerEnq, {}, kEotS, 4, 3, 0,
                  "Исчерпано максимальное количество попыток передачи ENQ"},
        LinkFault{"enq_nak_then_ack", {kNakS, kAck}, {kAck}, kAnswerEnq, {}, kEotS, -1, 2, 1,
                  "В ответ на ENQ получен NAK"},
        LinkFault{"enq_silent", {""}, {kAck}, kAnswerEnq, {}, kEotS, 4, 1, 0, "Нет ответа на ENQ"},
        LinkFault{"enq_other", {"A"}, {kAck}, kAnswerEnq, {}, kEotS, 3, 1, 0, "неизвестный символ: [41]"},
        LinkFault{"frame_nak_once", {kAck}, {kNakS, kAck}, kAnswerEnq, {}, kEotS, -1, 1, 2, ""},
        LinkFault{"frame_nak_thrice", {kAck}, {kNakS}, kAnswerEnq, {}, kEotS, 4, 1, 3,
                  "Исчерпано максимальное количество попыток передачи сообщения"},
        LinkFault{"frame_silent", {kAck}, {""}, kAnswerEnq, {}, kEotS, 4, 1, 1, "Нет ответа на ETX"},
        LinkFault{"frame_other", {kAck}, {"x"}, kAnswerEnq, {}, kEotS, 3, 1, 1, "получен неизвестный символ: [78]"},
        LinkFault{"answer_enq_wrong", {kAck}, {kAck}, std::string("\x05\x7F\x7F\x01", 4), {}, kEotS, 3, 1, 1,
                  "Вместо ENQ получено: 05 7F 7F 01"},
        LinkFault{"answer_enq_short", {kAck}, {kAck}, std::string("\x05\x7F", 2), {}, kEotS, 3, 1, 1,
                  "Вместо ENQ получено: 05 7F"},
        LinkFault{"no_answer", {kAck}, {kAck}, "", {}, kEotS, 4, 1, 1, "Таймаут ожидания ENQ"},
        LinkFault{"bad_lrc_once", {kAck}, {kAck}, kAnswerEnq, {kBadLrc, kGood}, kEotS, -1, 1, 1, "Несоответствие LRC"},
        LinkFault{"bad_lrc_thrice", {kAck}, {kAck}, kAnswerEnq, {kBadLrc}, kEotS, 3, 1, 1,
                  "Исчерпано максимальное количество попыток приема сообщения"},
        LinkFault{"not_stx", {kAck}, {kAck}, kAnswerEnq, {"Q"}, kEotS, 3, 1, 1, "Вместо STX получено: [51]"},
        LinkFault{"cut_before_etx", {kAck}, {kAck}, kAnswerEnq, {"\x02Z0001"}, kEotS, 4, 1, 1,
                  "Не принят очередной байт сообщения"},
        LinkFault{"no_lrc", {kAck}, {kAck}, kAnswerEnq, {"\x02Z0001\x03"}, kEotS, 4, 1, 1, "Не принят LRC"},
        LinkFault{"no_eot", {kAck}, {kAck}, kAnswerEnq, {}, "\x06", 3, 1, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers run from 1 to 9999 and then start again at 1, so 0 is not used after the wrap. The
// second half checks that a broken-off exchange uses up its number as well.
TEST_F(LinkFixture, PacketNumberWrapsAndAdvancesAfterAnAbort)
{
    driver.SetPacketNumber(9999);
    line.Answer("Z9999000" "020" "001" "00" "06" "PP-1.7" "SIM0001");
    driver.ReadStatus();
    EXPECT_EQ(driver.PacketNumber(), 1);

    // The request is still accepted, but no enquiry announces an answer, so the driver stays in
    // its waiting phase, where the abort has to reach it.
    line.answerEnquiry.clear();  // the terminal thinks
    line.answerFramesSent = 0;
    driver.Sleep = [this](std::int32_t ms) {
        line.now += ms;
    };
    // The abort is seen after the first read of the waiting phase.
    driver.Clock = [this] {
        // The driver reads the clock while it waits, which makes the clock a handy place to raise
        // the abort from inside a blocking call. The limit of 1000 on the simulated time lets the
        // request go out first.
        if (line.now > 1000) driver.AbortTransaction();
        return line.now;
    };
    EXPECT_THROW(driver.ReadStatus(), EAbortedError);
    // The aborted request had number 1. Moving on to 2 means that a late answer to it no longer
    // matches the next request.
    EXPECT_EQ(driver.PacketNumber(), 2);
    EXPECT_TRUE(Logged("transaction aborted"));
}

// Answer checks: the request, the answer text, the error text.
struct AnswerCase {
    char request;
    std::string answer;
    std::string error;  // empty: accepted
};

TEST(ProccardAnswers, LettersStatusesAndLengths)
{
    const std::string card = kCard;
    // The rows group by the check that stops them: too short to hold a status, a letter that does
    // not belong to the request, a status other than 0, and a foreign packet number. In
    // "L00012000" the character at index 5 is '2', hence the refusal. "d00010" is the shortest
    // good form: letter, number, status.
    const std::vector<AnswerCase> cases = {
        {'K', "L0001", "Неправильный ответ"},
        {'M', "d0001", "Неправильный ответ"},
        {'M', "d00010", ""},
        {'X', "a0001", "Неправильный ответ"},
        {'K', "B0" + card + std::string(31, '0'), "Неправильный тип ответа"},
        {'A', "S00010" + std::string(50, '0'), "Неправильный тип ответа ТУ"},
        {'A', "U000100", "Неправильный тип ответа ТУ"},
        {'W', "j0001000", "Неправильный тип ответа ТУ"},
        {'W', "d000100", "Неправлиьный тип ответа ТУ"},
        {'W', "Q000100", "Неопознанный ответ: Q"},
        {'A', "B1" + card + std::string(31, '0'), "Платеж отклонен"},
        {'K', "L00012000" + std::string(22, '0'), "Операция отклонена"},
        {'T', "U000130", "Ошибка связи с управляющем устройством"},
        {'M', "d00014", "Введен неправильный PIN-код"},
        {'R', "S00019" + std::string(50, '0'), "Неизвестная ошибка карты: 9"},
        {'W', "Z0001000", ""},
        {'T', "U000100", ""},
        {'A', "B0" + card.substr(0, 10), "Неправильный ответ"},  // card fields cut short
        // An answer to an earlier request, however good, is not this one's.
        {'K', "L00000000" + std::string(22, '0'), "Ответ на другой пакет: 0000 вместо 0001"},
        {'M', "d99990", "Ответ на другой пакет: 9999 вместо 0001"},
        {'W', "Z0002000", "Ответ на другой пакет: 0002 вместо 0001"},
    };
    for (const AnswerCase& c : cases) {
        // A new driver and line for each row, so no packet number or unread byte of one case
        // reaches the next.
        TProccardCardReaderDriver d;
        sim::TMemoryLine line;
        d.Clock = [&line] { return line.now; };
        d.Sleep = [](std::int32_t) {};
        d.Open(&line, 0, 0, 4, 7, 9600);
        line.Answer(c.answer);
        // The request is put together by hand instead of through a command method. Only the checks
        // on the answer as a whole run, and no field reader can add an error of its own.
        d.BeginRequest();
        d.AddChar(c.request);
        d.AddStr("0001");
        std::string error;
        try {
            d.SendRequestAndReceiveAnswer(0);
        } catch (const EProccardCardError& e) {
            error = e.what();
        }
        // A row with an empty error expects no exception. Exceptions of another type are not
        // caught above and fail the test, so a link fault cannot pass for a refused answer.
        EXPECT_EQ(error, c.error) << c.request << " " << c.answer;
    }
}

TEST(ProccardAnswers, LetterTable)
{
    const std::string requests = "AHKNRTWXMi";
    const std::string answers = "BBLOSUZadj";
    // The two strings are paired by index. 'A' and 'H' share the answer letter 'B', and the others
    // have one each.
    for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(AnswerLetterFor(requests[i]), answers[i]);
    EXPECT_EQ(AnswerLetterFor('Q'), 0);
    // In "B" the status follows the letter at once. The other letters with a status have the four
    // digits of the packet number in between, which puts it at index 5. -1 means that there is no
    // single status character to test.
    EXPECT_EQ(StatusPosition('B'), 1);
    EXPECT_EQ(StatusPosition('Z'), -1);
    EXPECT_EQ(StatusPosition('j'), -1);
    for (char c : std::string("LOSUad")) EXPECT_EQ(StatusPosition(c), 5) << c;
    struct P {
        int code;
        const char* text;
    };
    // Codes are shown in hexadecimal, so 129 appears as 81. A code without a text of its own, such
    // as 7, gets the general wording with the number repeated.
    for (const P& p : {P{0, "00: OK"}, P{1, "01: нет бумаги"}, P{129, "81: мало бумаги"}, P{7, "07: ошибка 07"}})
        EXPECT_EQ(PrinterStatusStr(p.code), p.text);
}

// Texts that are not numbers, and answers that end early, reach the
// readers: each read fails cleanly.
TEST(ProccardAnswers, MalformedFieldsFailAsConversions)
{
    struct Malformed {
        const char* name;
        int command;  // 0 purse, 1 debit, 2 card info, 3 status, 4 refund
        std::string answer;
    };
    const std::string card = kCard;
    // Each row passes the checks on letter, status and packet number and breaks in one field only.
    // In purse_amount_letters, for instance, the total length is right for four amounts of eleven
    // digits and just the 'Z' is wrong. Others announce more than they hold: a name of 99
    // characters with two left, or a version of length 50 with two.
    const std::vector<Malformed> cases = {
        {"purse_letters", 0, "L00010000" "12X4567890" + std::string(12, '0')},
        {"purse_cut_amounts", 0, "L00010000" "1234567890" + std::string(12, '0') + "000001"},
        {"purse_amount_letters", 0, "L00010000" "1234567890" + std::string(12, '0') + "0000001234Z" + std::string(33, '0')},
        {"debit_no_balance", 1, "B0" + card + std::string(20, '0') + "0000"},
        {"card_info_bad_hex", 2, "a00010" + card + "00G1"},
        {"card_info_name_past_end", 2, "a00010" + card + "0001" "99" "AB"},
        {"card_info_purse_count", 2, "a00010" + card + "0000" "9"},
        {"card_info_limits_cut", 2, "a00010" + card + "0020" "3" "0"},
        {"status_version_too_long", 3, "Z0001000" "020" "001" "00" "50" "PP"},
        {"status_letters", 3, "Z0001000" "0x0"},
        {"refund_cut", 4, "S00010" "00" + card},
        {"card_number_letters", 1, "B0" "0000000000ABCDEFGHIJ" + std::string(31, '0')},
    };
    for (const Malformed& m : cases) {
        TProccardCardReaderDriver d;
        sim::TMemoryLine line;
        d.Clock = [&line] { return line.now; };
        d.Sleep = [](std::int32_t) {};
        d.Open(&line, 0, 0, 4, 7, 9600);
        // Matches the "0001" in the answers, so the failure comes from the field under test and
        // not from the packet check.
        d.SetPacketNumber(1);
        line.Answer(m.answer);
        // Stays false if a reader quietly fills in a default, which is what the test is there to
        // catch.
        bool failed = false;
        try {
            switch (m.command) {
            case 0:
                d.GetPurseInfo(1, '3');
                break;
            case 1:
                d.DebitCard(1, 1000, '3', rtl::Currency::FromRaw(10000));
                break;
            case 2:
                d.ReadCardInfo('3', 0xFFBF, 0, 255, 0xFFFFFF);
                break;
            case 3:
                d.ReadStatus();
                break;
            default:
                d.Refund(card, '1', '2', rtl::Currency::FromRaw(10000), 0, 1);
                break;
            }
        } catch (const rtl::EConvertError&) {
            failed = true;
        } catch (const EProccardCardError&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << m.name;
    }
}

TEST(ProccardAnswers, CardInformationFieldsByFlags)
{
    TProccardCardReaderDriver d;
    sim::TMemoryLine line;
    d.Clock = [&line] { return line.now; };
    d.Sleep = [](std::int32_t) {};
    d.Open(&line, 0, 0, 4, 7, 9600);
    d.SetPacketNumber(1);
    // Name (switched to the upper half: 0xC8 0xC2 from 'H' 'B'), client
    // type, number, one purse with balance and services.
    const std::string name = std::string("\x1e") + "HB" + "\x1f" + "A";
    // "0007" marks the fields present: name, client type and number. The name length "05" counts
    // the two switch bytes along with the three letters, so a reader that counted visible letters
    // would lose its place in all that follows.
    line.Answer("a00010" + kCard + "0007" + "05" + name + "012" + "0000000042" + "01" + "41" + "00000012345" + "2" +
                "01" + "03" + "07");
    const TCardInfo info = d.ReadCardInfo('3', 0xFFBF, 0, 255, 0xFFFFFF);
    // The arguments go out in hexadecimal in the order of the call: FFBF, then 00 and FF for the
    // range 0 to 255, then FFFFFF.
    EXPECT_NE(line.written.find(BuildFrame("X00013FFBF00FFFFFFFF")), std::string::npos);
    // The literal is split because 'A' is a hexadecimal digit and would otherwise be read as part
    // of the escape before it. The switch bytes are gone: 0x48 and 0x42 gain the top bit, and the
    // last letter is back in the lower half.
    EXPECT_EQ(info.clientName, "\xC8\xC2" "A");
    EXPECT_EQ(info.clientType, 12);
    EXPECT_EQ(info.clientNumber, 42);
    ASSERT_EQ(info.purses.size(), 1u);
    EXPECT_DOUBLE_EQ(info.purses[0].balance, 123.45);
    EXPECT_EQ(info.purses[0].purseNumber, 1);
    EXPECT_EQ(info.purses[0].services, (std::vector<int>{3, 7}));
}

TEST_F(LinkFixture, DiscountCardDebitAndPartialReturn)
{
    // "O": emitter, card number, 3 skipped, quantity, amount, price,
    // discounted price, discount kind 1 and its value.
    const std::string card16 = "7788000012345678";
    // The figures agree with each other: 20.00 litres at 52.40 make 1048.00. The quantity is in
    // centilitres; amount, prices and discount value are in hundredths.
    line.Answer("O00010" "0042" + card16 + "000" + "0000002000" + "0000104800" + "00005240" + "00005000" + "01" +
                "00000250");
    TLnrCardData d;
    driver.DebitLnrCard(false, d, '3', rtl::Currency::FromRaw(10480000), 0, 5, true);
    // A debit by money fills the amount and leaves the quantity zero for the terminal to work out.
    EXPECT_NE(line.written.find(BuildFrame("N00013*" "0000104800" "00000000" "05" "00030000000000000000")),
              std::string::npos);
    EXPECT_EQ(d.emitter, 42);
    EXPECT_EQ(d.cardNumber, card16);
    EXPECT_EQ(d.quantityMl, 20000);
    EXPECT_EQ(d.secondAmount, 10480000);
    EXPECT_EQ(d.price, 524000);
    // 52.40 less 50.00 is 2.40, in raw Currency units 24000.
    EXPECT_EQ(d.priceDifference, 24000);
    EXPECT_DOUBLE_EQ(d.discountValue, 2.5);
    EXPECT_EQ(driver.CardId, "0042" + card16);
    // Back 5 l of 20: all 20 go back, 15 are debited again.
    line.written.clear();
    line.answerFramesSent = 0;
    // Each of the two requests gets the answer of its own packet number.
    const std::string returned = "0042" + card16 + "000" + std::string(10, '0') + "0000078600" + "00005240" +
                                 "00005000" + "00" + "00000000";
    line.answerFrame = {TMemoryLine::Frame("O00020" + returned), TMemoryLine::Frame("O00030" + returned)};
    driver.ReturnLnrCard(d, 5, 5000);
    // The return names the card taken from the stored data, and its quantity is the original 2000
    // centilitres. The debit after it asks for 2000 - 500 = 1500.
    EXPECT_NE(line.written.find(BuildFrame("N00021+" "0000000000" "00002000" "05" "0042" + card16)), std::string::npos);
    EXPECT_NE(line.written.find(BuildFrame("N00032-" "0000000000" "00001500" "05" "00030000000000000000")),
              std::string::npos);
}

TEST_F(LinkFixture, BankCardPaymentAndCancel)
{
    const std::string pan = "00004276123456789012";
    // Builds an answer to the "i" command. With full set it goes on with the authorisation code,
    // the reference and a text of 14 characters; without it the answer stops earlier, and the
    // reader has to accept both.
    auto answer = [&](const std::string& pkt, const std::string& termResult, bool full) {
        std::string a = "j" + pkt + "00" + "1" + "0000" + termResult + "0" + "002" + pan + "00000052400" +
                        "0000000000" + "0000000000" + "00" + "810" + "TREF000001" + "0000000000";
        if (full) a += "AUTH01" + std::string("REF000000042") + "14" + "^IVANOV/IVAN^X" + "00";
        return a;
    };
    line.Answer(answer("0001", "0000", true));
    TMpsTranData data;
    // The call fills data, and the cancel below reads the PAN, the authorisation code and the
    // reference back from it. The two calls therefore have to run in this order on the same
    // object.
    const TMpsCardResponse r = driver.Perform_i_Command(3, 5, data, 10000, rtl::Currency::FromRaw(5240000), 810);
    // For a payment the card fields go out as zeros. 10000 ml becomes 1000 centilitres and raw
    // 5240000 becomes 52400 kopecks.
    EXPECT_NE(line.written.find(BuildFrame("i00013" "03" "000" + std::string(20, '0') + "0000052400" "00001000" "05" "810" +
                                           std::string(22, '0') + "00")),
              std::string::npos);
    EXPECT_EQ(r.terminalResult, 0);
    // Only the part between the two '^' marks of the 14 characters is kept.
    EXPECT_EQ(data.clientName, "IVANOV/IVAN");
    EXPECT_EQ(data.authCode, "AUTH01");
    EXPECT_EQ(data.pan, pan);
    // For bank cards CardId holds the display form with the middle digits hidden, not the PAN
    // itself.
    EXPECT_EQ(driver.CardId, PanToStr(pan));
    // A cancel sends the authorisation code unless the refund goes as a cancel.
    line.written.clear();
    line.answerFramesSent = 0;
    line.Answer(answer("0002", "0007", false));
    const TMpsCardResponse c = driver.Perform_i_Command(5, 5, data, 10000, rtl::Currency::FromRaw(5240000), 810);
    // "AUTH01" is filled with zeros to twelve characters, and the reference takes ten more.
    // Together they occupy the 22 places that were zeros in the payment.
    EXPECT_NE(line.written.find("i00023" "05" "002" + pan + "0000052400" "00001000" "05" "810" "AUTH01000000" "TREF000001" "00"),
              std::string::npos);
    // A terminal result other than 0 is no exception here: it comes back both in the response and
    // in data, and the caller has to look at it.
    EXPECT_EQ(c.terminalResult, 7);
    EXPECT_EQ(data.terminalResult, 7);
    EXPECT_EQ(data.authCode, "AUTH01");  // an operation other than 1 and 3 keeps the stored fields
    // Logs show the PAN masked and no holder's name.
    for (const auto& l : log) {
        EXPECT_EQ(l.find("IVANOV"), std::string::npos) << l;
        EXPECT_EQ(l.find("4276123456789012"), std::string::npos) << l;
    }
}

TEST(ProccardTexts, HostAndTerminalResults)
{
    struct Case {
        const char* field;
        const char* text;
    };
    // The field is read as a number where it can be, so "0107" is shown as 107. An unlisted number
    // is shown without a text, and a field that is no number is quoted as it stands, trailing
    // blank included.
    for (const Case& c : {Case{"0000", "Ошибка хоста №0: 'Выполнено: Операция выполнена'"},
                          Case{"0107", "Ошибка хоста №107: 'Отказ: Свяжитесь с эмитентом'"},
                          Case{"0920", "Ошибка хоста №920: 'Отказ: Ошибка обработки ПИНа'"},
                          Case{"0999", "Ошибка хоста №999"}, Case{"A1 ", "Ошибка хоста: 'A1 '"}})
        EXPECT_EQ(SystemResultStr(c.field), c.text);
    for (int code : {0, 1, 3, 20}) EXPECT_TRUE(IsPositiveSystemResult(code)) << code;
    for (int code : {2, 5, 100}) EXPECT_FALSE(IsPositiveSystemResult(code)) << code;
    EXPECT_EQ(ExtResultStr(7), "Ошибка терминала №7: 'Ошибка чтения карты'");
    EXPECT_EQ(ExtResultStr(10), "Ошибка терминала №10");
}

TEST(ProccardTexts, PanDisplayAndLogMasks)
{
    EXPECT_EQ(PanToStr("1234567890123456"), " 1234 56** **** 3456");
    // The track shape: "===" 17 characters after "*".
    EXPECT_EQ(LogHidePan("t *1234567890123456===99"), "t *123456******3456===99");
    EXPECT_EQ(LogHidePan("t *123456789012345===99"), "t *123456789012345===99");
    EXPECT_EQ(LogHidePan("no star"), "no star");
    EXPECT_EQ(MaskCardField("00000000001234567890"), "000000**********7890");
    // Ten digits show only the last four: keeping six in front as well would leave nothing hidden.
    EXPECT_EQ(MaskCardField("1234567890"), "******7890");
    // Requests and answers with card fields keep their length.
    const std::string refund = "R000121R" + kCard + "0000001000" "00000000" "01";
    // The flag tells requests (true) from answers (false), as the same kind of field stands at
    // different places in the two.
    const std::string masked = MaskPacket(true, refund);
    EXPECT_EQ(masked.size(), refund.size());
    EXPECT_EQ(masked.find("1234567890"), std::string::npos);
    const std::string nameAnswer = "a00010" + kCard + "0001" "05" "IVANO" "00";
    const std::string m2 = MaskPacket(false, nameAnswer);
    EXPECT_EQ(m2.find("IVANO"), std::string::npos);
    EXPECT_EQ(m2.find("123456"), std::string::npos);
}

TEST_F(LinkFixture, NoLogLineHoldsTheCardInClear)
{
    line.Answer("B0" + kCard + std::string(20, '0') + "00000009000");
    driver.DebitCard(3, 1000, '2', rtl::Currency::FromRaw(523000));
    line.written.clear();
    line.answerFramesSent = 0;
    line.Answer("S00020" "00" + kCard + "000" + "00000009000" + "00000010000");
    driver.Refund(kCard, '1', '2', rtl::Currency::FromRaw(10000), 0, 3);
    // Guards the loop: with an empty log its checks would hold without testing anything.
    ASSERT_FALSE(log.empty());
    for (const auto& l : log) {
        EXPECT_EQ(l.find("1234567890"), std::string::npos) << l;
        // nor in the hexadecimal dump of the frames ("31 32 33 34" is 1234)
        EXPECT_EQ(l.find("31 32 33 34"), std::string::npos) << l;
    }
    // Shows that the packet was logged in masked form and not just left out: the letter, the
    // status, six zeros, ten stars and the last four digits.
    EXPECT_TRUE(Logged("<< B0000000**********7890"));
}

}  // namespace
}  // namespace proccard
