// Bank cards through the processing terminal against the simulated
// terminal: support questions that send nothing, a pre-authorisation whose
// stored block a completion reads back, refunds and cancels with their
// references, a bank refusal, the block's hidden PAN digits and the receipt
// lines.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "drivers/proccard/proccard_blocks.h"
#include "drivers/proccard/proccard_term.h"
#include "drivers/proccard/tests/proccard_station_p.h"
#include "platform/rtl/codec.h"

namespace proccard::bank_test {
namespace {

using testing::ProccardStation;
using testing::PurseLine;

// Drives TTermRecord::CashCardTransaction with host requests and compares what reaches the
// simulated terminal, the error codes, the stored blocks and the receipt lines. The tests with a
// terminal make a station folder, build a BankTerm on it, fill a request with Request and read
// st.sim.Requests(), where Body drops the packet number so that whole texts can be compared.
// Follow-up operations use the block that an earlier payment or pre-authorisation left in its
// result, so that step has to succeed first. ReceiptLines needs no station and calls MpsCheckLines
// directly.
constexpr int kDiesel = 95;
// Fills a field of 20 characters: 16 digits behind four zeros. The tests cut it by index, so
// another length would shift their offsets.
const std::string kPan = "00004276123456789012";
// Fills two neighbouring fields of a request that has no earlier operation to name: 12 characters
// for the reference and 10 for the one after it. The completion below sends "REF000000042" and
// "TREF000001" in the same places.
const std::string kZeros22(22, '0');

struct BankTerm {
    TTermRecord term{5};
    explicit BankTerm(ProccardStation& st)
    {
        // Opened for appending, so the station's own sections stay. A test that builds several
        // BankTerm objects on one station adds the same section again each time.
        std::ofstream(st.dir + "/proccard.cfg", std::ios::binary | std::ios::app)
            << "\r\n[term_5_mps_card_types]\r\n2=VISA\r\n";
        core::TIniSections ini;
        EXPECT_TRUE(core::TIniSections::LoadFile(st.dir + "/proccard.cfg", ini));
        term.ReadConfig(ini);
        term.OpenDriver(nullptr);
        // The driver's pauses return at once, so the tests don't wait in real time.
        term.commandDriver->Sleep = [](std::int32_t) {};
        term.panSecret = "the station's own secret";
    }
};

NrCashCardRequest Request(int operation, int tranId, NrCardTranResult* result, int quantity, double sum,
                          int flags = 0)
{
    // Value initialisation clears the fields not set below, such as origTranId, which a test fills
    // in itself when it needs it.
    NrCashCardRequest r{};
    r.operation = operation;
    r.tranId = tranId;
    r.flags = flags;
    r.result = result;
    r.productCode = kDiesel;
    // The sums in the tests agree with this price. Quantity is in thousandths, so 20000 is 20
    // units and 20 * 52.40 = 1048.0.
    r.price = 52.40;
    r.quantity = quantity;
    r.sum = sum;
    return r;
}

// Zero means only that nothing was thrown: the value f's call returns is dropped. An exception of
// another type passes through and fails the test.
std::int32_t CodeOf(const std::function<void()>& f, std::string* text = nullptr)
{
    try {
        f();
    } catch (const ETermError& e) {
        if (text) *text = e.what();
        return e.Code;
    }
    return 0;
}

// Text of a request without its packet number.
std::string Body(const std::string& request) { return request.substr(0, 1) + request.substr(5); }

// With the check-only flag an unsupported operation is answered by the returned code -15, not by
// an exception. The table shows what decides: 0 and 2 are supported without flag 2, 1 only with
// it, and 3 and 4 only with the "edm" option.
TEST(ProccardBank, SupportQuestionsAnswerWithoutAskingTheTerminal)
{
    struct Case {
        int operation;
        int flags;  // besides the question bit
        const char* params;
        std::int32_t code;
    };
    const Case cases[] = {
        {0, 0, "", 0},     {0, 2, "", -15},   {2, 0, "", 0},      {5, 2, "", -15},
        {1, 2, "", 0},     {1, 0, "", -15},   {3, 0, "", -15},    {4, 0, "", -15},
        {3, 0, "edm", 0},  {4, 0, "edm", 0},  {4, 2, "edm", -15}, {6, 0, "edm", -15},
    };
    ProccardStation st("proccard_bank_ask", 5, "", {PurseLine(kDiesel, 1, 1, "ДТ")});
    for (const Case& c : cases) {
        BankTerm t(st);
        // Replaces the options read from the station's file, so one station serves all the cases.
        t.term.options = ParseOptions(c.params);
        NrCashCardRequest r = Request(c.operation, 1, nullptr, 0, 0, NR_CASH_CARD_CHECK_ONLY | c.flags);
        EXPECT_EQ(t.term.CashCardTransaction(r), c.code) << c.operation << " " << c.flags << " " << c.params;
    }
    EXPECT_TRUE(st.sim.Requests().empty());
}

TEST(ProccardBank, CompletionReadsThePreAuthorisationsBlock)
{
    ProccardStation st("proccard_bank_preauth", 5, "", {PurseLine(kDiesel, 1, 4, "ДТ")});
    BankTerm t(st);
    NrCardTranResult pre;
    NrInitCardTranResult(&pre);
    NrCashCardRequest r = Request(0, 31, &pre, 20000, 1048.0);
    ASSERT_EQ(t.term.CashCardTransaction(r), 0);
    // An assertion that ends the test, since the next line indexes the first request.
    ASSERT_EQ(st.sim.Requests().size(), 1u);
    // The amount goes out in hundredths (1048.0 as 0000104800) and so does the volume (20000
    // thousandths as 00002000). The "04" is the purse line's terminal code, not the host's product
    // code 95.
    EXPECT_EQ(Body(st.sim.Requests()[0]),
              "i" "3" "01" "000" + std::string(20, '0') + "0000104800" "00002000" "04" "810" + kZeros22 + "00");
    // The block is 71 fixed bytes followed by the client name, here 11 characters, so its length
    // varies with the name.
    ASSERT_EQ(pre.dataLength, 71 + 11);  // "IVANOV/IVAN"
    const auto* b = static_cast<const std::uint8_t*>(pre.data);
    // The card number takes 20 bytes from offset 22. Counted from zero, characters 0 to 6 and 13
    // to 19 are stored plain and 7 to 12 ("612345") are changed.
    const std::string stored(reinterpret_cast<const char*>(b + 22), 20);
    EXPECT_EQ(stored.substr(0, 7), kPan.substr(0, 7));
    EXPECT_EQ(stored.substr(13), kPan.substr(13));
    EXPECT_NE(stored.substr(7, 6), kPan.substr(7, 6)) << "digits 7 to 12 are hidden in the block";
    // The shown number masks its own range, characters 6 to 11, so it can't be used to check which
    // digits the block hides.
    EXPECT_STREQ(pre.cardNumber, " 0000 42** **** 5678 9012");
    std::int32_t id = 0;
    const TMpsTranData back = DecodeMpsBlock(pre.data, pre.dataLength, t.term.panSecret, &id);
    EXPECT_EQ(back.pan, kPan);
    EXPECT_EQ(id, 31);
    EXPECT_EQ(back.product, 4);
    EXPECT_EQ(back.authCode, "AUTH01");
    EXPECT_EQ(back.referenceNumber, "REF000000042");
    EXPECT_EQ(back.clientName, "IVANOV/IVAN");
    // A wrong secret raises no error; decoding simply gives other digits. Changing a station's
    // secret would therefore turn up as a wrong card number, not as a failure.
    EXPECT_NE(DecodeMpsBlock(pre.data, pre.dataLength, "another station").pan, kPan)
        << "without the secret the digits stay hidden";

    // The host keeps the block (cctran.dat) and hands a copy back.
    std::vector<std::uint8_t> kept(b, b + pre.dataLength);
    st.sim.ClearRequests();
    NrCardTranResult done;
    NrInitCardTranResult(&done);
    // The result is an input here: the host passes the earlier block in through data and
    // dataLength, and the vector has to live through the call.
    done.data = kept.data();
    done.dataLength = static_cast<std::int32_t>(kept.size());
    NrCashCardRequest c = Request(1, 32, &done, 15000, 786.0);
    // The same number as the pre-authorisation's tranId, which was also read back from the block
    // above.
    c.origTranId = 31;
    ASSERT_EQ(t.term.CashCardTransaction(c), 0);
    ASSERT_EQ(st.sim.Requests().size(), 1u);
    // The card number is sent whole again, recovered from the block with the secret. The amounts
    // are the completion's own, 786.00 for 15 units, not those of the pre-authorisation.
    EXPECT_EQ(Body(st.sim.Requests()[0]),
              "i" "0" "02" "002" + kPan + "0000078600" "00001500" "04" "810" "REF000000042" "TREF000001" "00");
    // The completion worked on the copy in kept, so a change it made there would show against the
    // bytes still held in pre.
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + pre.dataLength), kept) << "the host's block is left as it was";
    EXPECT_EQ(rtl::codec::ToUtf8(t.term.CheckLines(32)),
              "------------------------\r\nЗаверш пре-авт.\r\nОперация выполнена\r\nТип карты: VISA\r\n"
              "Номер карты:  0000 42** **** 5678 9012\r\nКлиент: IVANOV/IVAN\r\nСумма: 786,00\r\n"
              "------------------------");
}

// A refund (4) follows a payment and sends its reference and amounts; "mrbc" changes only the
// operation, from 04 to 05. The cancels (2 and 5) send 05 with the authorisation code filled up
// with zeros to 12 characters, and zero amounts.
TEST(ProccardBank, RefundsAndCancelsNameTheirReference)
{
    struct Case {
        const char* params;
        int operation;
        const char* sent;  // operation and reference
        const char* amounts;
    };
    const Case cases[] = {
        {"", 4, "04" "REF000000042", "0000052400" "00001000"},
        {"mrbc", 4, "05" "REF000000042", "0000052400" "00001000"},
        {"", 2, "05" "AUTH01000000", "0000000000" "00000000"},
        {"mrbc", 5, "05" "AUTH01000000", "0000000000" "00000000"},
    };
    for (const Case& c : cases) {
        ProccardStation st("proccard_bank_refund", 5, c.params, {PurseLine(kDiesel, 1, 4, "ДТ")});
        BankTerm t(st);
        NrCardTranResult pay;
        NrInitCardTranResult(&pay);
        // Operation 2 is given the block of a pre-authorisation (0), the others that of a payment
        // (3).
        NrCashCardRequest p = Request(c.operation == 2 ? 0 : 3, 41, &pay, 10000, 524.0);
        ASSERT_EQ(t.term.CashCardTransaction(p), 0);
        st.sim.ClearRequests();
        NrCardTranResult back;
        NrInitCardTranResult(&back);
        // Borrows the payment's block without copying it, so pay has to outlive the transaction
        // below.
        back.data = pay.data;
        back.dataLength = pay.dataLength;
        NrCashCardRequest r = Request(c.operation, 42, &back, 10000, 524.0);
        ASSERT_EQ(t.term.CashCardTransaction(r), 0) << c.params << c.operation;
        const std::string sent = Body(st.sim.Requests().at(0));
        // Offsets in Body's text: operation at 2, card number at 7 for 20 characters, amount and
        // volume at 27 for 10 + 8, then product and "810" in five, which puts the reference at 50.
        EXPECT_EQ(sent.substr(2, 2), std::string(c.sent).substr(0, 2)) << c.params << c.operation;
        EXPECT_EQ(sent.substr(4, 3), "002");
        EXPECT_EQ(sent.substr(7, 20), kPan);
        EXPECT_EQ(sent.substr(27, 18), c.amounts) << c.params << c.operation;
        EXPECT_EQ(sent.substr(50, 12), std::string(c.sent).substr(2)) << c.params << c.operation;
    }
}

// Either refusal ends in ETermError with -21, but the receipt lines are stored before it is
// thrown, so CheckLines still finds them under the transaction's number.
TEST(ProccardBank, HostRefusalStoresItsLinesAndFails)
{
    struct Case {
        std::string host;
        int terminal;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"0116", 0, "Ошибка хоста №116: 'Отказ: Недостаточно средств - повторить'", "Ошибка хоста: '0116'\r\n"},
        {"0000", 7, "Ошибка терминала №7: 'Ошибка чтения карты'", "Ошибка ТУ: 7\r\n"},
    };
    for (const Case& c : cases) {
        ProccardStation st("proccard_bank_refused", 5, "", {PurseLine(kDiesel, 1, 4, "ДТ")});
        sim::TSimBank bank;
        bank.hostCode = c.host;
        bank.terminalResult = c.terminal;
        st.sim.SetBank(bank);
        BankTerm t(st);
        NrCardTranResult pay;
        NrInitCardTranResult(&pay);
        NrCashCardRequest p = Request(3, 51, &pay, 10000, 524.0);
        std::string text;
        EXPECT_EQ(CodeOf([&] { t.term.CashCardTransaction(p); }, &text), -21);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(pay.data, nullptr) << "a refused payment leaves no block";
        // Checked before the conversion to UTF-8, which is given this pointer.
        ASSERT_NE(t.term.CheckLines(51), nullptr);
        const std::string lines = rtl::codec::ToUtf8(t.term.CheckLines(51));
        EXPECT_NE(lines.find("Оплата\r\nОперация не выполнена\r\n" + std::string(c.line)), std::string::npos) << lines;
    }
}

// An unknown operation throws -15 here, where a check-only question would return it. Damaged
// blocks are refused with -21 before anything is sent.
TEST(ProccardBank, UnknownKindsAndDamagedBlocksSendNothing)
{
    ProccardStation st("proccard_bank_bad", 5, "", {PurseLine(kDiesel, 1, 4, "ДТ")});
    BankTerm t(st);
    NrCashCardRequest r = Request(9, 61, nullptr, 0, 0);
    std::string text;
    EXPECT_EQ(CodeOf([&] { t.term.CashCardTransaction(r); }, &text), -15);
    EXPECT_EQ(text, "Неизвестный код операции по кредитной карте: 9");
    std::uint8_t block[80] = {};
    struct Case {
        std::int32_t length;
        std::uint8_t nameLength;
    };
    // No block; one byte short of the fixed 71; a name of 1 where the length leaves no room for
    // it; a name of 9 where 71 + 9 = 80 exceeds 75. Even that last name ends inside the 80 byte
    // array.
    for (const Case& c : {Case{0, 0}, Case{70, 0}, Case{71, 1}, Case{75, 9}}) {
        block[70] = c.nameLength;
        NrCardTranResult back;
        NrInitCardTranResult(&back);
        back.data = c.length > 0 ? block : nullptr;
        back.dataLength = c.length;
        NrCashCardRequest b = Request(1, 62, &back, 1000, 10.0);
        EXPECT_EQ(CodeOf([&] { t.term.CashCardTransaction(b); }), -21) << c.length;
    }
    EXPECT_TRUE(st.sim.Requests().empty());
}

TEST(ProccardBank, ReceiptLines)
{
    struct Case {
        // Numbered as on the line to the terminal, not as in the host's request: a
        // pre-authorisation is 1 here and "01" in the request text, but 0 in NrCashCardRequest.
        int operation;
        const char* host;
        int terminal;
        int cardType;
        const char* name;
        const char* lines;
    };
    // Host code "0020" counts as success like "0000", and a terminal result other than zero fails
    // the operation even with host code "0000". A card type without a name is printed by number,
    // and an empty client name drops its line.
    const Case cases[] = {
        {1, "0000", 0, 2, "IVANOV", "Пре-авт.\r\nОперация выполнена\r\nТип карты: VISA\r\n"
                                    "Номер карты:  0000 42** **** 5678 9012\r\nКлиент: IVANOV\r\n"},
        {3, "0020", 0, 9, "", "Оплата\r\nОперация выполнена\r\nТип карты: Тип 9\r\nНомер карты:  0000 42** **** 5678 9012\r\n"},
        {4, "0116", 0, 2, "", "Возврат\r\nОперация не выполнена\r\nОшибка хоста: '0116'\r\nТип карты: VISA\r\n"
                              "Номер карты:  0000 42** **** 5678 9012\r\n"},
        {5, "0000", 26, 2, "", "Отмена\r\nОперация не выполнена\r\nОшибка ТУ: 26\r\nТип карты: VISA\r\n"
                               "Номер карты:  0000 42** **** 5678 9012\r\n"},
    };
    for (const Case& c : cases) {
        TMpsTranData d;
        d.hostResult = c.host;
        d.terminalResult = c.terminal;
        d.cardType = c.cardType;
        d.pan = kPan;
        d.clientName = c.name;
        d.amount = 52400;
        EXPECT_EQ(MpsCheckLines(c.operation, d, {{2, "VISA"}}),
                  "------------------------\r\n" + std::string(c.lines) + "Сумма: 524,00\r\n------------------------");
    }
}

}  // namespace
}  // namespace proccard::bank_test
