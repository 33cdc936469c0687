// The driver base against host records of chosen levels: which entries a
// level gets, the error rules, what a failed call leaves alone, the
// receipt-line cache, the host's debit record by level, and an abort from
// another thread while a request runs.
#include "devices/terminals/base/term.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "devices/terminals/base/term_callback_client.h"
#include "platform/rtl/codec.h"

namespace terminals {
namespace {

using Op = TTermOperation;

// A driver whose request and abort behaviour is supplied as lambdas. A test sets Handler to fill
// Result, to throw or to refuse, then calls the record's entries the way a host does and looks at
// what comes back.
class TScriptedTerm : public TTerm {
public:
    TScriptedTerm(NrCardInterface* pci, std::set<Op> supported) : TTerm(pci, 7), Supported(std::move(supported))
    {
        // Runs in the constructor body, when Supported, Handler and OnAbort are already
        // initialised.
        Open();
    }

    bool SupportsOperation(Op op) const override { return Supported.count(op) != 0; }
    // Kind 3 alone is supported, whatever the second argument is; CashCardQueryOnlyAsksTheDriver
    // relies on kind 4 being refused.
    bool SupportsCashCardTransaction(std::int32_t kind, std::int32_t) const override { return kind == 3; }

    std::set<Op> Supported;
    // Returns false to leave the request to the default handler.
    std::function<bool(TScriptedTerm&)> Handler = [](TScriptedTerm&) { return false; };
    std::function<std::int32_t()> OnAbort = [] { return 0; };
    int Performed = 0;

protected:
    bool DoPerformRequest() override
    {
        // Counted before the handler runs, so a request whose handler throws is counted too. Tests
        // read it to show that a call never got as far as the driver.
        ++Performed;
        return Handler(*this);
    }
    std::int32_t DoAbortOperation() override { return OnAbort(); }
};

std::set<Op> AllOperations()
{
    std::set<Op> all;
    // Walks the enumerator values from 0 and stops at opQueryMaxDebitFuelLnr. An operation added
    // after that one would be left out of the set, and the driver would report it as unsupported.
    for (int i = 0; i <= static_cast<int>(Op::opQueryMaxDebitFuelLnr); ++i) all.insert(static_cast<Op>(i));
    return all;
}

// A zeroed host record of the given level with a driver attached. pci is declared before term, so
// the driver is destroyed first, while the record it detaches from still exists. The driver refers
// to this very pci, so a Fixture must stay where it was built.
struct Fixture {
    explicit Fixture(std::uint32_t level, std::set<Op> ops = AllOperations())
    {
        std::memset(&pci, 0, sizeof pci);
        pci.header.size = sizeof pci;
        pci.header.level = level;
        pci.termId = 7;
        term = std::make_unique<TScriptedTerm>(&pci, std::move(ops));
        // Has to follow construction: the entries offered depend on SupportsOperation, and a
        // virtual call made while the TTerm constructor runs would not reach the override in
        // TScriptedTerm.
        term->InitPci();
    }
    NrCardInterface pci;
    std::unique_ptr<TScriptedTerm> term;
};

// Only its address is used: a non-null value that no other function shares, so an untouched slot
// can be told from a cleared or a filled one.
void Sentinel() {}

TEST(Term, EntriesFollowTheRecordLevel)
{
    // Later entries are pre-set to a sentinel: a level without them must
    // leave them as the host wrote them.
    const auto sentinel = &Sentinel;
    struct Row {
        const char* name;
        std::uint32_t level;
        std::set<Op> ops;
        std::function<void(const NrCardInterface&)> check;
    };
    // An entry beyond the level keeps the sentinel, even if the driver supports the operation; one
    // within the level but unsupported becomes null. So QueryMaxDebitFuelLnr must still be the
    // sentinel at 296, while PresentNrAC, which that level does have, must not be null.
    const Row rows[] = {
        {"level 258 gets the purse credit by money and nothing later", 258, AllOperations(),
         [&](const NrCardInterface& p) {
             EXPECT_NE(p.CreditFuelPurseByMoney, nullptr);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.SetProductPrices), sentinel);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.QueryTermInfo), sentinel);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.DoCashCardTransaction), sentinel);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.QueryMaxDebit), sentinel);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.Credit), sentinel);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.OrderFinished), sentinel);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.BonusCardTransaction), sentinel);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.PresentNrAC), sentinel);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.QueryMaxDebitFuelLnr), sentinel);
             EXPECT_NE(p.DebitFuelByQty, nullptr);
         }},
        {"level 304 with everything supported fills every entry", 304, AllOperations(),
         [](const NrCardInterface& p) {
             EXPECT_NE(p.SetProductPrices, nullptr);
             EXPECT_NE(p.DoCashCardTransaction, nullptr);
             EXPECT_NE(p.BonusCardTransaction, nullptr);
             EXPECT_NE(p.PresentNrAC, nullptr);
             EXPECT_NE(p.QueryMaxDebitFuelLnr, nullptr);
             EXPECT_NE(p.Credit, nullptr);
             EXPECT_NE(p.AbortOperation, nullptr);
             EXPECT_EQ(p.ManualRefund, nullptr);  // cleared, never offered by the base
         }},
        {"bonus entry needs the refund as well as the sale", 304, {Op::opSaleWithBonusCard},
         [](const NrCardInterface& p) { EXPECT_EQ(p.BonusCardTransaction, nullptr); }},
        {"nothing supported still gets the three fixed entries", 304, {},
         [](const NrCardInterface& p) {
             EXPECT_NE(p.GetLastErrorDescription, nullptr);
             EXPECT_NE(p.QueryCheckLines, nullptr);
             EXPECT_NE(p.FinalizeTermTran, nullptr);
             EXPECT_EQ(p.DebitFuelByQty, nullptr);
             EXPECT_EQ(p.Start, nullptr);
         }},
        {"level 296 lacks the discount-card maximum", 296, AllOperations(),
         [&](const NrCardInterface& p) {
             EXPECT_NE(p.PresentNrAC, nullptr);
             EXPECT_EQ(reinterpret_cast<void (*)()>(p.QueryMaxDebitFuelLnr), sentinel);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NrCardInterface pci;
        std::memset(&pci, 0, sizeof pci);
        pci.header.level = row.level;
        // Views the record from Start to its end as one array of function pointers, so the loop
        // can mark the slots without naming them. This holds only while everything from Start on
        // is a pointer of the same size.
        auto** slots = reinterpret_cast<void (**)()>(&pci.Start);
        const std::size_t count = (sizeof pci - offsetof(NrCardInterface, Start)) / sizeof(void*);
        for (std::size_t i = 0; i < count; ++i) slots[i] = sentinel;
        // Declared after pci, so it is destroyed before the record it points to. The slots are
        // marked earlier, since InitPci is what replaces them.
        TScriptedTerm term(&pci, row.ops);
        term.InitPci();
        EXPECT_EQ(pci.driverTerm, &term);
        EXPECT_EQ(PciTerm(&pci), &term);
        row.check(pci);
    }
}

TEST(Term, ErrorRules)
{
    struct Row {
        const char* name;
        std::function<bool(TScriptedTerm&)> handler;
        std::int32_t code;
        const char* message;
    };
    // A handler that returns true must set Result.Code itself; if it does not, the host gets 1,
    // not 0. Returning false hands OpenShift to the default handler, which answers -15. Lambdas
    // that only throw spell out "-> bool", because they would otherwise return void and not fit
    // the std::function.
    const Row rows[] = {
        {"terminal error gives its code and text",
         [](TScriptedTerm&) -> bool { throw ETermError(-6, "Карта в стоп-листе"); }, -6, "Карта в стоп-листе"},
        {"terminal error without a text gets the standard one",
         [](TScriptedTerm&) -> bool { SignalTermError(-8, {}); }, -8,
         "Ошибка: Операция отменена (Код ошибки: -8)"},
        {"other exception gives -21 with its message",
         [](TScriptedTerm&) -> bool { throw rtl::Exception("нет связи с ридером"); }, -21, "нет связи с ридером"},
        {"standard library exception gives -21", [](TScriptedTerm&) -> bool { throw std::runtime_error("bad"); },
         -21, "bad"},
        {"nothing set the code", [](TScriptedTerm&) { return true; }, 1, ""},
        {"default handler refuses other operations", [](TScriptedTerm&) { return false; }, -15,
         "Ошибка: Операция не поддерживается (Код ошибки: -15)"},
        {"driver sets success", [](TScriptedTerm& t) { t.Result.Code = 0; return true; }, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(304);
        f.term->Handler = row.handler;
        const char* lines = nullptr;
        EXPECT_EQ(f.pci.OpenShift(&f.pci, 3, nullptr, 0, &lines), row.code);
        char buf[200] = "untouched";
        EXPECT_EQ(f.pci.GetLastErrorDescription(&f.pci, buf, sizeof buf), 0);
        // With no message stored, GetLastErrorDescription still returns 0 but does not write to
        // the buffer, not even an empty string. Otherwise the text arrives converted from UTF-8,
        // hence the conversion of the expected value.
        EXPECT_STREQ(buf, *row.message ? rtl::codec::FromUtf8(row.message).c_str() : "untouched");
    }
}

TEST(Term, FailureOutsideTheRequestKeepsTheLastError)
{
    Fixture f(304);
    f.term->Handler = [](TScriptedTerm&) -> bool { throw ETermError(-6, "отказ"); };
    double price = 50, amount = 0;
    NrCardTranResult params;
    NrInitCardTranResult(&params);
    // Leaves a stored message behind, which the failing calls below must not replace.
    ASSERT_EQ(f.pci.DebitFuelByQty(&f.pci, 1, 95, 1, 10000, &params, &price, &amount, 0), -6);
    // A price that cannot be a currency fails while the arguments are read.
    double bad = std::numeric_limits<double>::quiet_NaN();
    // The NaN price is rejected with -21 before any request is made, so Performed must not move
    // and the text from the -6 above must still be there.
    const int before = f.term->Performed;
    EXPECT_EQ(f.pci.DebitFuelByQty(&f.pci, 2, 95, 1, 10000, &params, &bad, &amount, 0), -21);
    EXPECT_EQ(f.term->Performed, before);
    char buf[64] = {};
    f.pci.GetLastErrorDescription(&f.pci, buf, sizeof buf);
    EXPECT_STREQ(buf, rtl::codec::FromUtf8("отказ").c_str());

    // The entry finds its driver through the record passed to it, not through the one the pointer
    // was read from. A zeroed record has no driver, and the call must answer -21.
    NrCardInterface orphan;
    std::memset(&orphan, 0, sizeof orphan);
    orphan.header.level = 304;
    EXPECT_EQ(f.pci.DebitFuelByQty(&orphan, 3, 95, 1, 10000, &params, &price, &amount, 0), -21);
}

TEST(Term, EntriesAfterTheDriverIsGoneFail)
{
    Fixture f(304);
    // The pointers are copied first, so the test does not depend on what the slots hold once the
    // driver is destroyed.
    auto debit = f.pci.DebitFuelByQty;
    auto error = f.pci.GetLastErrorDescription;
    // Destroying the driver clears driverTerm in the record. That null is how an entry called
    // later can tell that nobody is there and return -21 without writing to the host's buffer.
    f.term.reset();
    EXPECT_EQ(f.pci.driverTerm, nullptr);
    double price = 50, amount = 0;
    NrCardTranResult params;
    NrInitCardTranResult(&params);
    EXPECT_EQ(debit(&f.pci, 1, 95, 1, 1000, &params, &price, &amount, 0), -21);
    char buf[8] = "kept";
    EXPECT_EQ(error(&f.pci, buf, sizeof buf), -21);
    EXPECT_STREQ(buf, "kept");
}

TEST(Term, LastErrorDescriptionIsHandedOutOnce)
{
    Fixture f(304);
    // One handler serves both calls: the card query succeeds, anything else fails with -6. The
    // debit therefore stores a message, and the query then shows that success does not erase it.
    f.term->Handler = [](TScriptedTerm& t) {
        if (t.Request.Operation == Op::opQueryCardNumber) {
            t.Result.Code = 0;
            t.Result.CardNo = "7788";
            return true;
        }
        throw ETermError(-6, "Дебет отклонён");
    };
    double price = 50, amount = 0;
    NrCardTranResult params;
    NrInitCardTranResult(&params);
    ASSERT_EQ(f.pci.DebitFuelByQty(&f.pci, 1, 95, 1, 1000, &params, &price, &amount, 0), -6);
    const char* card = nullptr;
    ASSERT_EQ(f.pci.QueryCardNumber(&f.pci, &card), 0);  // a later success keeps the message
    EXPECT_STREQ(card, "7788");

    // Reading clears the message even when the buffer is too small for any of it. A host that
    // passes one byte gets the terminator and loses the text, so the next read leaves its buffer
    // alone.
    char one[1] = {'x'};
    EXPECT_EQ(f.pci.GetLastErrorDescription(&f.pci, one, 1), 0);
    EXPECT_EQ(one[0], 0);  // only the terminating zero fits
    char again[32] = "as it was";
    EXPECT_EQ(f.pci.GetLastErrorDescription(&f.pci, again, sizeof again), 0);
    EXPECT_STREQ(again, "as it was");  // the size-1 call cleared it
}

TEST(Term, RefusedDebitLeavesEveryOutput)
{
    Fixture f(304, {Op::opDebitFuelByQty, Op::opDebitFuelByMoney});
    // The handler fills Result and then refuses, so there are values that could leak out. The
    // host's variables and record may be written only after success; here the price must stay 52.5
    // and not become 1.
    f.term->Handler = [](TScriptedTerm& t) {
        t.Result.Price = 1;
        t.Result.Amount = 2;
        t.Result.CardNo = "9999";
        return false;  // default handler: -15
    };
    double price = 52.5, amount = 11;
    std::int32_t qty = 123;
    NrCardTranResult params;
    NrInitCardTranResult(&params);
    char card[] = "12345";
    params.cardNumber = card;
    params.purseValue = 77;
    EXPECT_EQ(f.pci.DebitFuelByQty(&f.pci, 1, 95, 2, 10000, &params, &price, &amount, 0), -15);
    EXPECT_EQ(f.pci.DebitFuelByMoney(&f.pci, 2, 95, 2, 0, &params, &price, &amount, &qty, 0), -15);
    EXPECT_EQ(price, 52.5);
    EXPECT_EQ(amount, 11);
    EXPECT_EQ(qty, 123);
    // Compares the pointer, not the text: the host's own card number buffer must still be in
    // place.
    EXPECT_EQ(params.cardNumber, card);
    EXPECT_EQ(params.purseValue, 77);
    EXPECT_EQ(params.data, nullptr);
}

TEST(Term, RequestsCarryTheArguments)
{
    Fixture f(304);
    TTermRequestData seen;
    // Copies the request out, then echoes price, amount and quantity, so the values the host gets
    // back are those the base computed for the request.
    f.term->Handler = [&](TScriptedTerm& t) {
        seen = t.Request;
        t.Result.Code = 0;
        t.Result.Price = t.Request.Price;
        t.Result.Amount = t.Request.Amount;
        t.Result.Quantity = t.Request.Quantity;
        return true;
    };
    // The third field is the day of the week: 4 is Thursday, and 17 is the day of the month, as
    // the log text below shows.
    NrSystemTime open{2026, 12, 4, 17, 8, 0, 0, 0};
    const char* lines = nullptr;
    ASSERT_EQ(f.pci.OpenShift(&f.pci, 41, &open, 99, &lines), 0);
    EXPECT_EQ(seen.ShiftNo, 41);
    // The request holds the address of the host's time, not a copy, so AsText must be called while
    // that variable is still alive.
    EXPECT_EQ(seen.OpenTime, &open);
    EXPECT_EQ(seen.CloseTime, &open);  // open time stands for both
    EXPECT_EQ(seen.AsText(), "OpenShift sht=41 odt=17.12.26 08:00:00 cdt=17.12.26 08:00:00");

    double price = 50, amount = 0;
    NrCardTranResult params;
    NrInitCardTranResult(&params);
    char card[] = "1234567890";
    params.cardNumber = card;
    ASSERT_EQ(f.pci.DebitFuelByQty(&f.pci, 5, 95, 3, 12340, &params, &price, &amount, 8), 0);
    EXPECT_EQ(seen.Operation, Op::opDebitFuelByQty);
    EXPECT_EQ(seen.CardNo, "1234567890");
    // Quantities are in thousandths of a litre: 12340 is 12.34 l, and 12.34 * 50 = 617. The amount
    // is worked out by the base, since the host passed 0.
    EXPECT_DOUBLE_EQ(seen.Amount, 617.0);  // 12.34 l at 50
    EXPECT_EQ(seen.HostParam, 8);
    EXPECT_EQ(amount, 617.0);
    // Card numbers stay out of log lines.
    EXPECT_EQ(seen.AsText().find("1234567890"), std::string::npos);
    // Just the last four characters are shown: ten digits become six asterisks and 7890.
    EXPECT_NE(seen.AsText().find("card=******7890"), std::string::npos);

    std::int32_t qty = 0;
    // Price and amount are both input and output, so they are set again after the previous call.
    // Here the quantity is derived: 500 / 50 = 10 l, that is 10000.
    price = 50;
    amount = 500;
    ASSERT_EQ(f.pci.DebitFuelByMoney(&f.pci, 6, 95, 3, 0, &params, &price, &amount, &qty, 0), 0);
    EXPECT_TRUE(seen.ByMoney);
    EXPECT_EQ(seen.Quantity, 10000);
    EXPECT_EQ(qty, 10000);
}

TEST(Term, DebitRecordFieldsFollowTheLevel)
{
    struct Row {
        const char* name;
        std::uint32_t level;
        bool lnr;
        bool discount, holder, scheme, account, bonus, partly, client;
    };
    // Fields are added as the level rises, and below its level a field must stay unwritten,
    // because an older host does not expect it there. Bonus points need two things, the level and
    // a discount-card debit: the two rows at 289 differ only in the entry called.
    const Row rows[] = {
        {"266 gets only the card data", 266, false, false, false, false, false, false, false, false},
        {"267 adds the discount", 267, false, true, false, false, false, false, false, false},
        {"278 adds holder, scheme and account", 278, false, true, true, true, true, false, false, false},
        {"289 plain debit has no bonus points", 289, false, true, true, true, true, false, false, false},
        {"289 discount-card debit has bonus points", 289, true, true, true, true, true, true, false, false},
        {"298 has everything", 298, true, true, true, true, true, true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(row.level);
        // Static so that the lambda can use it without a capture. The record gets this address
        // itself, not a copy of the four bytes.
        static std::uint8_t block[4] = {1, 2, 3, 4};
        f.term->Handler = [](TScriptedTerm& t) {
            auto& r = t.Result;
            r.Code = 0;
            r.CardDataBlock = block;
            r.CardDataBlockSize = 4;
            r.CardNo = "555";
            r.DiscountType = 2;
            r.DiscountValue = 1.5;
            r.HolderText = "Иванов";
            r.BonusSchemeRef = 11;
            r.AccountNumber = 12;
            r.BonusCredited = 13;
            r.BonusDebited = 14;
            r.BonusCreditedNow = true;
            r.PaidByBonusesPartly = true;
            r.ClientCode = 15;
            return true;
        };
        NrCardTranResult p;
        NrInitCardTranResult(&p);
        double price = 50, amount = 0;
        auto entry = row.lnr ? f.pci.DebitFuelLnrByQty : f.pci.DebitFuelByQty;
        ASSERT_EQ(entry(&f.pci, 1, 95, 1, 1000, &p, &price, &amount, 0), 0);
        EXPECT_EQ(p.data, block);
        EXPECT_EQ(p.dataLength, 4);
        EXPECT_STREQ(p.cardNumber, "555");
        double dv = 0;
        // The discount value travels as the raw bytes of a double inside purseData, with its type
        // in purseValue. Copying the bytes out avoids reading them through a pointer of another
        // type.
        std::memcpy(&dv, p.purseData, sizeof dv);
        EXPECT_EQ(p.purseValue == 2 && dv == 1.5, row.discount);
        EXPECT_EQ(p.text2 != nullptr, row.holder);
        if (p.text2) {
            EXPECT_STREQ(p.text2, rtl::codec::FromUtf8("Иванов").c_str());
        }
        // Each comparison is checked against the row's flag, so a value that appears below its
        // level fails just like one that is missing above it.
        EXPECT_EQ(p.resultValue1 == 11, row.scheme);
        EXPECT_EQ(p.resultValue2 == 12, row.account);
        EXPECT_EQ(p.lnrValues[0] == 13 && p.lnrValues[1] == 14, row.bonus);
        EXPECT_EQ(p.resultFlag2 == 1, row.partly);
        EXPECT_EQ(p.resultValue3 == 15, row.client);
    }
}

TEST(Term, CheckLineCacheReplacesTheSmallestTransaction)
{
    Fixture f(304);
    f.term->Handler = [](TScriptedTerm& t) {
        if (t.Request.Operation != Op::opCreditFuelCardByMoney) return false;
        t.Result.Code = 0;
        t.Result.CheckLines = "чек " + std::to_string(t.Request.TranId);
        return true;
    };
    const char* card = nullptr;
    // Sixteen transactions fill the cache. Storing 103 again must reuse its slot: if it took a new
    // one, 101 would go then and 102 would go when 200 arrives, and the row for 102 would find no
    // lines.
    for (int tran = 101; tran <= 116; ++tran) ASSERT_EQ(f.pci.CreditFuelCardByMoney(&f.pci, tran, 10.0, &card), 0);
    ASSERT_EQ(f.pci.CreditFuelCardByMoney(&f.pci, 103, 10.0, &card), 0);  // same id: replaced in place
    ASSERT_EQ(f.pci.CreditFuelCardByMoney(&f.pci, 200, 10.0, &card), 0);  // seventeenth distinct id

    struct Row {
        const char* name;
        std::int32_t tran;
        const char* lines;
    } rows[] = {
        {"smallest id was replaced", 101, ""},
        {"second smallest kept", 102, "чек 102"},
        {"seventeenth kept", 200, "чек 200"},
        {"unknown transaction answers with no lines", 999, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const char* lines = "x";
        // The handler refuses everything but the credit, yet this must return 0: the lines come
        // from the base's cache. An evicted or unknown transaction gives an empty string, not an
        // error, and "x" shows that the pointer was really set.
        ASSERT_EQ(f.pci.QueryCheckLines(&f.pci, row.tran, 0, &lines), 0);
        EXPECT_STREQ(lines, rtl::codec::FromUtf8(row.lines).c_str());
    }
}

TEST(Term, CashCardQueryOnlyAsksTheDriver)
{
    Fixture f(304);
    f.term->Result.CardNo = "kept";
    f.term->StoreCheckLines(5, "earlier");
    NrCashCardRequest r{};
    r.tranId = 5;
    // With this flag the call only asks whether the kind is supported. It must not run a request,
    // reset Result or touch the lines cached for the same transaction 5, all of which is checked
    // after the loop.
    r.flags = NR_CASH_CARD_CHECK_ONLY;
    struct Row {
        const char* name;
        std::int32_t kind;
        std::int32_t code;
    } rows[] = {{"supported kind", 3, 0}, {"unsupported kind", 4, -15}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        r.operation = row.kind;
        EXPECT_EQ(f.pci.DoCashCardTransaction(&f.pci, &r), row.code);
    }
    EXPECT_EQ(f.term->Performed, 0);
    EXPECT_EQ(f.term->Result.CardNo, "kept");
    std::string lines;
    EXPECT_TRUE(f.term->GetCheckLines(5, lines));
    EXPECT_EQ(lines, "earlier");

    // A real transaction caches its lines even when it fails.
    f.term->Handler = [](TScriptedTerm& t) -> bool {
        // Set before the throw, because the lines of a declined payment must reach the cache as
        // well; the -6 still goes to the host.
        t.Result.CheckLines = "отказ банка";
        throw ETermError(-6, "");
    };
    r.flags = 0;
    r.tranId = 6;
    EXPECT_EQ(f.pci.DoCashCardTransaction(&f.pci, &r), -6);
    EXPECT_TRUE(f.term->GetCheckLines(6, lines));
    EXPECT_EQ(lines, "отказ банка");
}

TEST(Term, AbortFromAnotherThreadWhileARequestRuns)
{
    Fixture f(304);
    std::mutex m;
    std::condition_variable cv;
    bool started = false, aborted = false;
    // Blocks inside the request until the abort arrives. The wait releases the mutex, which lets
    // OnAbort take it, and the predicate covers a wake-up that comes early or for the other
    // waiter.
    f.term->Handler = [&](TScriptedTerm&) -> bool {
        std::unique_lock<std::mutex> lock(m);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return aborted; });
        throw ETermError(-8, "");
    };
    f.term->OnAbort = [&] {
        std::lock_guard<std::mutex> lock(m);
        aborted = true;
        cv.notify_all();
        return 0;
    };
    std::int32_t code = 0;
    std::thread worker([&] {
        double price = 50, amount = 0;
        NrCardTranResult p;
        NrInitCardTranResult(&p);
        code = f.pci.DebitFuelByQty(&f.pci, 1, 95, 1, 1000, &p, &price, &amount, 0);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // Abort is sent only once the handler is known to be running; otherwise it could come
        // before the request and test nothing.
        cv.wait(lock, [&] { return started; });
    }
    // AbortOperation must not wait for the running request. If both took the same lock, neither
    // could finish and the test would hang. EXPECT is used before the join because leaving the
    // function with an unjoined thread ends the program.
    EXPECT_EQ(f.pci.AbortOperation(&f.pci), 0);
    worker.join();
    // Read without a lock: join guarantees that the worker's write is visible here.
    EXPECT_EQ(code, -8);

    // An exception from the abort itself must become -21 too and not cross into the host.
    f.term->OnAbort = []() -> std::int32_t { throw std::runtime_error("abort failed"); };
    EXPECT_EQ(f.pci.AbortOperation(&f.pci), -21);
}

}  // namespace
}  // namespace terminals
