// The bank terminal's debits and refunds end to end: the driver started by
// its InitTerm on the library emulator (answers scripted per dialog), the
// loyalty control played by the scripted stand-in, the business-card server
// by a loopback HTTP server, the host by a callback table of the test.
#include "devices/terminals/bank/pilot_debit.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "devices/terminals/bank/pilot_refund.h"
#include "devices/terminals/bank/pilot_term.h"
#include "devices/terminals/bank/tests/bank_test_support.h"
#include "devices/terminals/bank/tests/local_http_server.h"
#include "devices/terminals/bank/tests/pcx_test_support.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/shared/card_transaction_context.h"
#include "devices/terminals/shared/receipt_objects.h"
#include "platform/os/command_line.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format_settings.h"

namespace terminals {
namespace {

using testing::CapturedBoxes;
using testing::ClockSleeper;
using testing::FakeControl;
using testing::LocalHttpServer;
using testing::Reply;
using testing::ScriptedDialogs;

// ---- the host ----

struct DebitHost {
    // Receipt texts in UTF-8, in the order the driver printed them; waiting and non-waiting prints
    // are both kept.
    std::vector<std::string> printed;
    std::int32_t waitPrintResult = 0;  // answer to a print that waits
    // Makes the number question return 1, which the driver must treat as the operator backing out.
    bool cancelBonusQuestion = false;
    // In whole currency units, while the driver's amounts are in hundredths: 100.0 here becomes
    // 10000 in the refund data.
    double bonusAnswer = 0;
    // The six arguments of the last number question. The tests read the first as the maximum and
    // the second as the minimum, both in hundredths.
    std::vector<std::int32_t> numberArgs;
    std::string numberPrompt;
    // Starts at -1, so a debit that never reports its sub-type cannot be mistaken for one that
    // reported a real value.
    std::int32_t subType = -1;
    // An older host's text input: the texts typed one after another until
    // the driver's check accepts one; what the check answered to each.
    std::vector<std::string> typed;
    // One verdict per typed text: -1 means accepted and ends the input, anything else makes the
    // host try the next text.
    std::vector<std::int32_t> checked;
    std::string initialText;
};
// Global because the host callbacks are plain function pointers and carry no pointer to the
// fixture. SetUp resets it, and tests that run several scenarios reset it again between them where
// old answers would matter.
DebitHost g_debitHost;

std::int32_t DebitHostPrint(NrCardInterface*, const NrTermReceipt* r)
{
    // Recorded before the result is chosen, so a receipt whose print is reported as failed still
    // appears in the list.
    g_debitHost.printed.push_back(rtl::codec::ToUtf8(r->text));
    // Only a print that waits can fail here. A scripted -45 therefore hits the bonus slip, while a
    // receipt printed without waiting still goes through.
    return r->wait ? g_debitHost.waitPrintResult : 0;
}
std::int32_t DebitHostAppMode() { return 0; }
std::int32_t DebitHostUnattended() { return 0; }
// Answers the driver's two kinds of question, free text and number. A return of 0 means answered
// and 1 means cancelled; other feedback codes are just acknowledged with 0.
std::int32_t DebitHostFeedback(NrCardInterface*, std::int32_t code, void* data, std::int32_t)
{
    if (code == NR_UF_INPUT_TEXT) {
        auto* rec = static_cast<NrUfInputText*>(data);
        g_debitHost.initialText = rtl::codec::ToUtf8(rec->initialText);
        for (const std::string& typed : g_debitHost.typed) {
            const std::string text = rtl::codec::FromUtf8(typed);  // the host's code page
            char error[NR_UF_CHECK_ERROR_CAPACITY] = {};
            // The driver's own check decides, as it would in a real host: the text goes in with
            // the driver's checkData, and a rejection leaves its reason in error, which is not
            // examined here.
            const std::int32_t verdict = rec->check(text.c_str(), rec->checkData, error, sizeof error);
            g_debitHost.checked.push_back(verdict);
            if (verdict == -1) {
                std::strncpy(rec->buffer, text.c_str(), static_cast<std::size_t>(rec->capacity - 1));
                return 0;
            }
        }
        // The typed texts ran out without one being accepted. This also covers an empty list, so a
        // test that forgets to script texts gets a cancelled question.
        return 1;
    }
    if (code != NR_UF_INPUT_NUMBER) return 0;
    auto* rec = static_cast<NrUfInputNumber*>(data);
    g_debitHost.numberArgs.assign(rec->args, rec->args + 6);
    g_debitHost.numberPrompt = rtl::codec::ToUtf8(rec->prompt);
    // The arguments and prompt are stored before this return, so they can be inspected for a
    // cancelled question too.
    if (g_debitHost.cancelBonusQuestion) return 1;
    rec->value = g_debitHost.bonusAnswer;
    return 0;
}

class DebitContext : public ICardTransactionContext {
public:
    IntfPtr<IPaymentList> GetInputPaymentList() override { return nullptr; }
    void SetResultPaymentList(const IntfPtr<IPaymentList>&) override {}
    // The host's side of the sub-type report; the tests compare it with the value left in the
    // debit parameters.
    void SetPaymentSubType(std::int32_t subType) override { g_debitHost.subType = subType; }
};

class DebitDatabase : public IPluginHostDatabase {
public:
    std::int32_t Version() override { return 18; }
    std::int32_t WorkstationId() override { return 2; }
    std::vector<data::TDataRow> Query(const std::string& sql) override
    {
        // Matched by the exact statement text. If the driver words its query differently it gets
        // no rows, and product 95 loses its name, VAT and unit.
        if (sql == "select * from products")
            return {data::TDataRow{{"ProductCode", rtl::Variant(95)}, {"ProductName", rtl::Variant("АИ-95")},
                                   {"VAT", rtl::Variant(20.0)}, {"UnitName", rtl::Variant("л")}}};
        return {};
    }
};

// What the emulator answers: the card reading and each payment or refund,
// by the dialog's title; every dialog seen is kept.
struct EmulatorScript {
    bool ownCard = true;
    std::string readHash = "0123456789ABCDEF0123456789ABCDEF01234567";
    bool loyaltyBox = false;  // the first payment answers 4353
    std::string paymentCode = "0";
    std::string refundCode = "0";
};

// Each test gets its own data folder, a host built from the callbacks above and a scripted loyalty
// control. The usual order is Start, then script the control, then Debit and PerformDebit, then
// Stop; several scenarios can run in one test because Start and Stop can be repeated.
class PilotDebitTest : public ::testing::Test {
public:
    void SetUp() override
    {
        g_debitHost = DebitHost{};
        ResetPilotDriverState();
        // The folder carries the test's name, so ini files and stored refunds of one test are not
        // seen by another.
        dataDir_ = std::string(std::getenv("NR_TEST_TMP")) + "/debit-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Removes what an earlier run left behind. The driver keeps postponed refunds across
        // restarts, so stale files could change a result.
        std::system(("rm -rf " + dataDir_ + " && mkdir -p " + dataDir_).c_str());
        ::setenv("NR_DATA_DIR", dataDir_.c_str(), 1);
        SetPilotIniFolder(dataDir_);
        SetPluginHostDatabase(&db_);
        SetPcxControlLibrary(TEST_PCX_LIB);
        fake_.reset();
        os::SetCommandLine(std::vector<std::string>{"forecourt"});
        // Entries not assigned below stay null, so the driver sees a host that offers just these
        // four callbacks.
        std::memset(&callbacks_, 0, sizeof callbacks_);
        // The level in this header tells the driver how new the host is;
        // OlderHostTypesTheBonusAmount lowers it to get the text question instead of the number
        // question.
        callbacks_.header = {sizeof callbacks_, NR_HOST_CALLBACKS_VERSION};
        callbacks_.PrintTermReceipt = &DebitHostPrint;
        callbacks_.GetApplicationMode = &DebitHostAppMode;
        callbacks_.IsUnattendedMode = &DebitHostUnattended;
        callbacks_.UserFeedback = &DebitHostFeedback;
        host_ = {{sizeof host_, NR_HOST_INTERFACE_VERSION}, nullptr, &callbacks_};
        // The source is global to the process, so the previous one is kept and put back in
        // TearDown; otherwise later tests would call into a destroyed fixture.
        previousSource_ = SetCardTransactionContextSource([this](NrCardInterface*) { return &context_; });
        dialogs_.answer = [this](std::vector<TInputState>& states) { return Answer(states); };
    }
    void TearDown() override
    {
        // Must come first: the driver shuts down while its host, database, context source and
        // folders are still in place.
        Stop();
        SetCardTransactionContextSource(previousSource_);
        SetPluginHostDatabase(nullptr);
        SetPilotIniFolder({});
        SetPcxControlLibrary({});
        ::unsetenv("NR_DATA_DIR");
    }

    // Fills in the dialog the emulator has just opened, choosing by its title. The indexes into
    // the states are positions of controls in that dialog, so they change if the emulator's layout
    // does.
    bool Answer(std::vector<TInputState>& s)
    {
        const std::string& title = dialogs_.dialogs.back().title;
        if (title == "Чтение карты") {
            s[0].checked = emu.ownCard;
            s[2].text = emu.readHash;
            return true;
        }
        // A prefix test, because the rest of the title carries the amount, which tests look for
        // separately.
        if (title.rfind("Оплата по карте", 0) == 0) {
            s[0].checked = emu.ownCard;
            // An empty fifth caption means the dialog offers no loyalty box, as on the second
            // payment made by hash. The scripted code is given directly.
            if (dialogs_.dialogs.back().captions[4].empty()) {
                s[5].text = emu.paymentCode;
            } else {
                s[4].checked = emu.loyaltyBox;
                // With the box ticked the code field must stay "0", as the box itself produces the
                // 4353. The scripted paymentCode then applies to the second attempt.
                s[5].text = emu.loyaltyBox ? "0" : emu.paymentCode;
            }
            return true;
        }
        // The prefix also matches the title of a refund without a card.
        if (title.rfind("Возврат", 0) == 0) {
            s[1].text = emu.refundCode;
            return true;
        }
        return true;
    }

    // The driver on the emulator, loyalty on through the stand-in control
    // unless business cards are on.
    TTermRecord& Start(const std::string& extraIni = {}, bool loyalty = true)
    {
        // The stream is a temporary, closed at the end of this statement, so the ini is on disk
        // before PilotInitTerm reads it. The extra text follows [TradeObjEnt], so it has to open
        // its own section unless its keys belong there.
        std::ofstream(dataDir_ + "/pilot7.ini", std::ios::binary)
            << rtl::codec::FromUtf8("[debug]\nForceEMU=1\n[BonusesSB]\nMinBonusPaymentSumm=10\n"
                                    "[TradeObjEnt]\nTerminalID=T77\n" + extraIni);
        std::memset(&record_, 0, sizeof record_);
        record_.header = {sizeof record_, NR_CARD_INTERFACE_VERSION};
        record_.termId = 7;
        // The driver keeps working with this fixture's host, so the record must be shut down
        // before the fixture goes away.
        record_.hostInterface = &host_;
        char error[256] = {};
        // A non-fatal check: on failure the lines below still run, and the driver's error text is
        // in the report.
        EXPECT_EQ(PilotInitTerm(7, &record_, "/nonexistent", error, sizeof error), 0) << error;
        TTermRecord& t = *PilotDriver(&record_);
        if (loyalty) {
            // The emulator runs without loyalty; these tests drive the
            // stand-in control beside it.
            t.loyalty = true;
            // The flag is set first and the interface rebuilt last, since the bonus entries of the
            // record are filled in only while loyalty is on.
            StartLoyaltyClient(t);
            t.SetInterface();
        }
        return t;
    }
    // Can be called twice. The record is zeroed after shutdown, so the next call finds a null
    // ShutDown and does nothing; TearDown relies on this after tests that stop the driver
    // themselves. References obtained from Start are dead afterwards.
    void Stop()
    {
        if (record_.ShutDown) record_.ShutDown(&record_);
        std::memset(&record_, 0, sizeof record_);
    }

    // Builds the parameters of a sale of the given amount in hundredths. Bonus payment for wares
    // gets a one-item list, the other kinds get fuel 95. Call it after Start, because the record
    // is looked up here.
    TDebitParams Debit(std::int32_t kind, std::int32_t amount)
    {
        TDebitParams p;
        p.record = PilotDriver(&record_);
        p.tranId = 501;
        p.kind = kind;
        p.amount = amount;
        if (kind == kDebitBonusWares) {
            p.wares = true;
            p.wareList = {{12, "Кофе", rtl::Currency::FromDouble(amount / 100.0), 1}};
        } else {
            p.productCode = 95;
            p.price = 50.0;
            // For 30000 this gives 30000 * 10 / 50 = 6000 ml, and 6 l at 50.00 is 300.00 again.
            // Amounts that do not divide evenly are cut to whole millilitres.
            p.quantity = amount * 10 / 50;  // millilitres at 50.00 a litre
        }
        return p;
    }
    // Counts the dialogs whose title starts with the text. The list grows over the whole test
    // unless the test clears it, so clear it before counting a single step.
    std::size_t Seen(const std::string& titleStart) const
    {
        std::size_t n = 0;
        for (const auto& d : dialogs_.dialogs) n += d.title.rfind(titleStart, 0) == 0;
        return n;
    }
    std::string Journal() const { return fake_.journal(); }

    EmulatorScript emu;
    ClockSleeper sleeper_;
    ScriptedDialogs dialogs_;
    CapturedBoxes boxes_;
    FakeControl fake_;
    DebitDatabase db_;
    DebitContext context_;
    TCardTransactionContextSource previousSource_;
    NrHostCallbacks callbacks_{};
    NrHostInterface host_{};
    NrCardInterface record_{};
    std::string dataDir_;
};

// Expects an ETermError with this code and a message that starts with the text; an empty text
// accepts any message. Another exception type is not caught here and fails the test through the
// framework.
void ExpectTermError(const std::function<void()>& run, std::int32_t code, const std::string& textStart)
{
    try {
        run();
        ADD_FAILURE() << "no failure";
    } catch (const ETermError& e) {
        EXPECT_EQ(e.ErrorCode, code);
        EXPECT_EQ(std::string(e.what()).rfind(textStart, 0), 0u) << e.what();
    }
}

TEST_F(PilotDebitTest, ControlMissingLeavesLoyaltyOffAndInitTermSucceeds)
{
    // Undoes the library set in SetUp, and must happen before PilotInitTerm, which is where the
    // control is looked for.
    SetPcxControlLibrary({});
    // The ini name carries the terminal number, so terminal 8 gets its own settings. It names a
    // library instead of ForceEMU, because the emulator runs without loyalty and would never look
    // for the control.
    std::ofstream(dataDir_ + "/pilot8.ini") << "[pilot_nt]\nPath=" << TEST_PILOT_LIB_full << "\n";
    NrCardInterface r{};
    r.header = {sizeof r, NR_CARD_INTERFACE_VERSION};
    r.termId = 8;
    r.hostInterface = &host_;
    char error[256] = {};
    EXPECT_EQ(PilotInitTerm(8, &r, "/nonexistent", error, sizeof error), 0) << error;
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0], "Ошибка|Ошибка загрузки библиотеки PCX\r\nЭлемент управления PCX не зарегистрирован\r\n"
                               "Поддержка программы \"Спасибо от Сбербанка\" отключена.");
    EXPECT_FALSE(PilotDriver(&r)->loyalty);
    EXPECT_EQ(r.DebitFuelLnrByQty, nullptr) << "bonus entries only with loyalty";
    // TearDown only knows record_, so a record created locally has to be shut down by its test.
    r.ShutDown(&r);
}

TEST_F(PilotDebitTest, DebitRules)
{
    struct Case {
        const char* name;
        std::int32_t kind;
        std::int32_t amount;
        // Runs after Start and after the control's reset, as it changes the live driver record or
        // scripts the control; either would be lost if done earlier.
        std::function<void(PilotDebitTest&, TTermRecord&)> arrange;
        std::int32_t error;       // 0: the debit succeeds
        std::string errorStart;
        // Bank payments report 16777216 as the base. The cases add 2 when bonuses were spent and 4
        // for a product discount; the business card test sees 1 added.
        std::int32_t subType;     // checked on success
    };
    const Case cases[] = {
        {"bonus payment while loyalty is off", kDebitBonusFuel, 30000,
         [](PilotDebitTest&, TTermRecord& t) { t.loyalty = false; }, -16, "Обслуживание бонусов невозможно.", 0},
        {"card of another bank spending bonuses", kDebitBankWithBonus, 30000,
         [](PilotDebitTest& f, TTermRecord&) { f.emu.ownCard = false; }, -7,
         "Карта выпущена не Сбербанком, операции с бонусами невозможны", 0},
        {"bonuses below the minimum", kDebitBonusWares, 30000,
         [](PilotDebitTest& f, TTermRecord&) { f.fake_.set("maxpoints", "500"); }, -6, "Сумма скидки меньше минимальной",
         0},
        {"bonus question cancelled", kDebitBonusWares, 30000,
         [](PilotDebitTest& f, TTermRecord&) {
             // 50000 points are 500.00, enough to get past the minimum of 10.00, so the question
             // is really asked. With the 500 points of the case above, 5.00, it fails before that.
             f.fake_.set("maxpoints", "50000");
             g_debitHost.cancelBonusQuestion = true;
         },
         -6, "Операция отменена", 0},
        {"bonus amount above the maximum", kDebitBonusWares, 30000,
         [](PilotDebitTest& f, TTermRecord&) {
             f.fake_.set("maxpoints", "50000");
             // One hundredth over the limit: a purchase of 300.00 lets at most 299.00 be paid with
             // bonuses, even though 500.00 are available.
             g_debitHost.bonusAnswer = 299.01;
         },
         -6, "Сумма больше максимальной", 0},
        {"bank payment refused with a code", kDebitBank, 30000,
         [](PilotDebitTest& f, TTermRecord&) { f.emu.paymentCode = "4100"; }, -6,
         "Ошибка 99: Ошибка сервера (" + PilotErrorText(4100) + ")", 0},
        {"plain bank card payment", kDebitBank, 30000, [](PilotDebitTest&, TTermRecord&) {}, 0, "", 16777216},
        {"bonuses paid, then the bank card", kDebitBankWithBonus, 30000,
         [](PilotDebitTest& f, TTermRecord&) {
             f.fake_.set("maxpoints", "50000");
             g_debitHost.bonusAnswer = 100.0;
         },
         0, "", 16777216 + 2},
        {"restricted card: the bank pays it all", kDebitBankWithBonus, 30000,
         [](PilotDebitTest& f, TTermRecord&) { f.fake_.set("cardinfo", "CS,R,S,N"); }, 0, "", 16777216},
        {"product discount", kDebitBank, 30000,
         [](PilotDebitTest&, TTermRecord& t) {
             // Changed on the live configuration, so it holds only until this case's Stop; the
             // next Start reads the ini again.
             t.config->ProdDiscounts = true;
             t.config->AddProdDiscount(95, 1, 1.0);
         },
         0, "", 16777216 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_debitHost = DebitHost{};
        emu = EmulatorScript{};
        fake_.reset();
        TTermRecord& t = Start();
        // A second reset, so that what the driver did with the control while starting does not mix
        // with the case's own script and calls.
        fake_.reset();
        c.arrange(*this, t);
        TDebitParams p = Debit(c.kind, c.amount);
        if (c.error != 0) {
            ExpectTermError([&] { PerformDebit(p); }, c.error, c.errorStart);
        } else {
            PerformDebit(p);
            // Read back from the same parameters, because PerformDebit returns its results by
            // changing p.
            EXPECT_EQ(p.paymentSubType, c.subType);
            EXPECT_EQ(g_debitHost.subType, c.subType) << "the host's context got it";
        }
        Stop();
        // Checked after Stop, in the failing cases too: a debit that ends in an exception must not
        // leave anything of the control alive.
        EXPECT_EQ(fake_.live(), 0);
    }
}

TEST_F(PilotDebitTest, BonusLimitsAndSecondTryWithTheHash)
{
    // 500.00 bonuses on 300.00: at most 299.00 may be spent.
    TTermRecord& t = Start();
    fake_.set("maxpoints", "50000");
    g_debitHost.bonusAnswer = 299.0;
    TDebitParams p = Debit(kDebitBonusWares, 30000);
    PerformDebit(p);
    ASSERT_EQ(g_debitHost.numberArgs.size(), 6u);
    // 300.00 less the 1.00 that has to be paid another way, in hundredths. The 500.00 of available
    // bonuses do not raise it.
    EXPECT_EQ(g_debitHost.numberArgs[0], 29900) << "maximum";
    // MinBonusPaymentSumm=10 from the ini, turned into hundredths.
    EXPECT_EQ(g_debitHost.numberArgs[1], 1000) << "minimum";
    EXPECT_NE(g_debitHost.numberPrompt.find("Макcимальная сумма: "), std::string::npos);
    // The total is in ten-thousandths while amounts are in hundredths, hence the factor: 30000 -
    // 29900 = 100 hundredths, which is 10000.
    EXPECT_EQ(p.total, 100 * 100) << "1.00 (in ten-thousandths) is left to pay otherwise";
    EXPECT_EQ(p.discountType, 4);
    EXPECT_DOUBLE_EQ(p.discountValue, 299.0);
    // A debit of the bonus-only kind never goes to the bank; the remaining 1.00 is left for the
    // host to collect.
    EXPECT_FALSE(p.bankPaid);
    (void)t;
    Stop();

    // The library's 4353 is answered by a second payment with "H" and the
    // hash, without the loyalty box.
    Start({}, false);
    // Ticks the box on the first payment dialog. The second dialog has no box, so Answer gives it
    // the plain success code.
    emu.loyaltyBox = true;
    TDebitParams bank = Debit(kDebitBank, 30000);
    PerformDebit(bank);
    // The dialogs of the first half are still in the list, so a count of two also shows that the
    // bonus-only debit opened no payment dialog.
    EXPECT_EQ(Seen("Оплата по карте"), 2u);
    EXPECT_EQ(dialogs_.dialogs.back().captions[4], "") << "second try is by hash";
    EXPECT_TRUE(bank.bankPaid);
    EXPECT_EQ(bank.bankCardText, "************1234");
}

// Bonuses are taken before the bank card is charged, so any later failure has to give them back.
// The journal shows the order of the control's calls, the printed texts show whether a cancel slip
// came out.
TEST_F(PilotDebitTest, BonusPaymentsUndoneOnFailure)
{
    struct Case {
        const char* name;
        std::function<void(PilotDebitTest&)> arrange;
        std::int32_t error;
        bool reversed;
        bool cancelPrinted;
    };
    const Case cases[] = {
        {"bank payment fails after bonuses", [](PilotDebitTest& f) { f.emu.paymentCode = "4100"; }, -6, true, true},
        {"bonus slip cannot be printed",
         [](PilotDebitTest& f) {
             // Without a slip text there would be nothing to print, and the scripted print failure
             // would not be reached.
             f.fake_.set("cheque", "Слип бонусов");
             g_debitHost.waitPrintResult = -45;
         },
         -45, true, true},
        {"slip not printed and the cancel refused: still the print failure",
         [](PilotDebitTest& f) {
             f.fake_.set("cheque", "Слип бонусов");
             // The control refuses the reversal. It is still attempted and so appears in the
             // journal, but no cancel slip is printed, and the caller must get the first error,
             // -45, not the one from the reversal.
             f.fake_.set("reverse", "4");
             g_debitHost.waitPrintResult = -45;
         },
         -45, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_debitHost = DebitHost{};
        emu = EmulatorScript{};
        boxes_.boxes.clear();
        Start();
        fake_.reset();
        fake_.set("maxpoints", "50000");
        // These identifiers are returned by the bonus payment and must come back unchanged in the
        // Reverse call checked below.
        fake_.set("tran", "B1,BT,BL,BP,20240305140709");
        g_debitHost.bonusAnswer = 100.0;
        c.arrange(*this);
        TDebitParams p = Debit(kDebitBankWithBonus, 30000);
        if (c.error != 0) {
            // The message is compared only for the print failure; for the bank failure the code
            // alone is enough.
            ExpectTermError([&] { PerformDebit(p); }, c.error, c.error == -45 ? "Ошибка печати чека по операции" : "");
        } else {
            PerformDebit(p);
        }
        const std::string journal = Journal();
        EXPECT_EQ(journal.find("Reverse B1,BT,BL,BP,") != std::string::npos, c.reversed) << journal;
        if (c.reversed) {
            // Compares positions in the journal text, which is written in call order.
            EXPECT_LT(journal.find("AuthPoints"), journal.find("Reverse")) << "paid first, cancelled after";
        }
        bool printedCancel = false;
        for (const auto& text : g_debitHost.printed) printedCancel |= text.rfind("ОТМЕНА ТРАНЗАКЦИИ", 0) == 0;
        EXPECT_EQ(printedCancel, c.cancelPrinted);
        Stop();
    }
    // An accrual that the control refuses warns and lets the sale through.
    g_debitHost = DebitHost{};
    emu = EmulatorScript{};
    boxes_.boxes.clear();
    Start({}, true);
    fake_.reset();
    // Set after Start, so only the accrual meets the refusal. The money has already been taken by
    // then, which is why the debit must still succeed.
    fake_.set("authpoints", "2");
    TDebitParams p = Debit(kDebitBank, 30000);
    PerformDebit(p);
    EXPECT_TRUE(p.bankPaid);
    EXPECT_FALSE(p.bonusesAccrued);
    // Exactly one warning; the boxes were cleared above so that earlier cases do not count.
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    EXPECT_EQ(boxes_.boxes[0].rfind("Предупреждение|При попытке начисления бонусов произошла ошибка:\r\nОшибка 2", 0),
              0u)
        << boxes_.boxes[0];
}

// The host's result record of a debit, as the refund gets it back.
struct HostSale {
    NrCardTranResult result{};
    std::string blob;
    std::string card;
    // Copies the driver's data into strings of this struct and points the result at them, so the
    // refund does not depend on memory the driver may reuse. Call it once after a successful
    // debit. Do not copy the struct afterwards: the copy's pointers would still lead to the first
    // one's strings.
    void Keep()
    {
        // The blob is binary, so its length comes from dataLength and not from a terminating zero.
        blob.assign(static_cast<const char*>(result.data), static_cast<std::size_t>(result.dataLength));
        card = result.cardNumber ? result.cardNumber : "";
        result.data = blob.data();
        result.dataLength = static_cast<std::int32_t>(blob.size());
        result.cardNumber = card.data();
    }
};

TEST_F(PilotDebitTest, FourKindsStoreTheirRefundData)
{
    Start();
    fake_.set("tran", "X1,XT,XL,XP,20240305140709");
    fake_.set("maxpoints", "50000");
    fake_.set("cardinfo", "BNS,-100,C,N");
    // Stays in force for the whole test, as g_debitHost is not reset between the blocks. Each
    // block does reset the control and script it anew.
    g_debitHost.bonusAnswer = 100.0;

    // Fuel paid with bonuses through the record's entry, refunded in full.
    {
        fake_.reset();
        fake_.set("tran", "X1,XT,XL,XP,20240305140709");
        fake_.set("maxpoints", "50000");
        HostSale sale;
        double price = 50.0, sum = 0;
        // The quantity is in millilitres: 6000 at 50.00 a litre is 300.00. The sum comes back as
        // what the host still has to charge.
        ASSERT_EQ(record_.DebitFuelLnrByQty(&record_, 601, 95, 1, 6000, &sale.result, &price, &sum, 0), 0);
        EXPECT_DOUBLE_EQ(sum, 200.0) << "300.00 less 100.00 of bonuses";
        sale.Keep();
        EXPECT_STREQ(sale.card.c_str(), "************1234");
        TRefundData stored;
        stored.Load(sale.blob.data(), sale.blob.size());
        EXPECT_TRUE(stored.bonusPaid);
        EXPECT_EQ(stored.bonusAmount, 10000) << "the bonuses actually paid are kept";
        // The stored total is the whole sale, bonuses included, so that a refund can work out the
        // share of each part.
        EXPECT_EQ(stored.total, 30000);
        EXPECT_EQ(stored.bonusTran.id1, "X1");
        // Empties the journal, so the line found below can only come from the refund.
        fake_.reset();
        ASSERT_EQ(record_.RefundFuelLnr(&record_, 602, 601, 6000, &sale.result, &price), 0);
        // The refund must use the hash of the card, the 10000 hundredths really paid in bonuses
        // and the four identifiers of the sale's bonus transaction, all taken from the stored
        // data.
        EXPECT_NE(Journal().find("Refund 0123456789ABCDEF0123456789ABCDEF01234567|6|10000|643|X1,XT,XL,XP|P:10000|"),
                  std::string::npos)
            << Journal();
    }
    // Bank card with bonuses spent first: the refund splits by the bonuses'
    // share and never sends bonus money to the card.
    {
        fake_.reset();
        fake_.set("tran", "X2,XT,XL,XP,20240305140709");
        fake_.set("maxpoints", "50000");
        NrCashCardRequest debit{};
        HostSale sale;
        debit.header = {sizeof debit, NR_CARD_INTERFACE_VERSION};
        // Operation 3 is a payment and 4, used below, a refund.
        debit.operation = 3;
        debit.tranId = 701;
        debit.productCode = 95;
        debit.price = 50.0;
        debit.quantity = 6000;
        debit.sum = 300.0;
        debit.cashCardFlag = 1;
        debit.result = &sale.result;
        ASSERT_EQ(record_.DoCashCardTransaction(&record_, &debit), 0) << PilotDriver(&record_)->lastError;
        // The sum goes in as the full 300.00 and comes back as the card's part after 100.00 of
        // bonuses.
        EXPECT_DOUBLE_EQ(debit.sum, 200.0);
        EXPECT_NE(std::find(boxes_.boxes.begin(), boxes_.boxes.end(), "Оплата по карте|Вставте карту для оплаты."),
                  boxes_.boxes.end())
            << "the operator is asked for the card after the bonuses";
        sale.Keep();
        dialogs_.dialogs.clear();
        fake_.reset();
        NrCashCardRequest refund{};
        refund.header = debit.header;
        refund.operation = 4;
        refund.origTranId = 701;
        refund.tranId = 702;
        refund.productCode = 95;
        refund.price = 50.0;
        refund.quantity = 6000;
        // The host passes the full value of the goods. Bonuses were 10000 of 30000, so 100.00
        // returns as bonuses and 200.00 goes to the card.
        refund.sum = 300.0;
        refund.result = &sale.result;
        ASSERT_EQ(record_.DoCashCardTransaction(&record_, &refund), 0) << PilotDriver(&record_)->lastError;
        EXPECT_DOUBLE_EQ(refund.sum, 200.0) << "the card gets back what it paid";
        ASSERT_EQ(Seen("Возврат"), 1u);
        EXPECT_NE(dialogs_.dialogs.back().title.find("200"), std::string::npos) << dialogs_.dialogs.back().title;
        EXPECT_NE(Journal().find("|X2,XT,XL,XP|P:10000|"), std::string::npos) << Journal();
    }
    // A plain bank card payment: the refund goes to the card by the RRN.
    {
        TDebitParams p = Debit(kDebitBank, 30000);
        PerformDebit(p);
        TRefundData stored;
        stored.Load(p.refundBlob.data(), p.refundBlob.size());
        EXPECT_TRUE(stored.bankPaid);
        EXPECT_EQ(stored.rrn, "123456789012");
        EXPECT_FALSE(stored.bonusPaid);
        TRefundParams r;
        r.record = PilotDriver(&record_);
        r.tranId = 802;
        r.kind = kDebitBank;
        // Deliberately more than the 300.00 that was sold, to show that the stored total caps the
        // refund.
        r.amount = 40000;
        r.blob = p.refundBlob;
        r.cardText = p.bankCardText;
        // A refund without the card needs the RRN kept in the blob; RefundRules covers the case
        // where it is absent.
        r.withoutCard = true;
        dialogs_.dialogs.clear();
        PerformRefund(r);
        EXPECT_EQ(r.amount, 30000) << "never more than the sale";
        EXPECT_EQ(r.bankCardText, "************1234");
        ASSERT_EQ(Seen("Возврат без карты"), 1u);
    }
}

TEST_F(PilotDebitTest, RefundRules)
{
    TTermRecord& t = Start();
    fake_.set("tran", "X1,XT,XL,XP,20240305140709");
    fake_.set("maxpoints", "50000");
    g_debitHost.bonusAnswer = 100.0;
    TDebitParams bonus = Debit(kDebitBonusWares, 30000);
    PerformDebit(bonus);
    TDebitParams bank = Debit(kDebitBank, 30000);
    PerformDebit(bank);
    // Refund data built by hand, since a debit on the emulator stores an RRN and could not produce
    // this case.
    TRefundData noRrn;
    noRrn.bankPaid = true;
    noRrn.total = 30000;
    const std::string noRrnBlob = noRrn.Save();
    struct Case {
        const char* name;
        std::string blob;
        std::int32_t kind;
        bool withoutCard;
        std::string readHash;  // the card presented
        std::string cardText;
        std::int32_t error;
        std::string errorStart;
        // Expected split of 300.00 after the refund, in hundredths: 20000 to the card and 10000
        // back as bonuses.
        std::int32_t cardPart, bonusPart;
    };
    // The same value as the emulator's default readHash, so it is the card both debits above were
    // made with.
    const std::string bonusHash = "0123456789ABCDEF0123456789ABCDEF01234567";
    const Case cases[] = {
        {"bonus refund with the bonus card", bonus.refundBlob, kDebitBonusWares, false, bonusHash, "", 0, "", 20000,
         10000},
        {"bonus refund with another card", bonus.refundBlob, kDebitBonusWares, false, "FFFF", "", -26,
         "Предъявлена не та карта", 0, 0},
        {"no hash: the masked number decides", bonus.refundBlob, kDebitBonusWares, false, "", "************9999", -26,
         "Предъявлена не та карта", 0, 0},
        {"no hash, the same masked number", bonus.refundBlob, kDebitBonusWares, false, "", "************1234", 0, "",
         20000, 10000},
        {"without card and no RRN", noRrnBlob, kDebitBank, true, bonusHash, "", -27, "Нет РРН для возврата без карты", 0,
         0},
        {"bank refund refused", bank.refundBlob, kDebitBank, false, bonusHash, "", -6, "Ошибка 99\r\nОшибка сервера", 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu = EmulatorScript{};
        // The emulator's card reading is what the driver compares with the stored sale, so this
        // line chooses which card is presented.
        emu.readHash = c.readHash;
        // The library's refusal is scripted only for the case that expects it; the others fail or
        // succeed before or without it.
        if (c.error == -6) emu.refundCode = "5";
        dialogs_.dialogs.clear();
        fake_.reset();
        TRefundParams r;
        r.record = &t;
        r.tranId = 900;
        r.kind = c.kind;
        r.wares = c.kind == kDebitBonusWares;
        r.amount = 30000;
        r.blob = c.blob;
        r.cardText = c.cardText;
        r.withoutCard = c.withoutCard;
        if (c.error != 0) {
            ExpectTermError([&] { PerformRefund(r); }, c.error, c.errorStart);
            // The journal was emptied just before, so an empty one proves that no bonuses moved
            // when the refund failed, whether on the wrong card or on the bank's refusal.
            EXPECT_EQ(Journal(), "") << "no bonus operation after a failure";
            if (c.error == -27) {
                // The missing RRN has to be noticed before the card is read or a refund dialog
                // opens.
                EXPECT_EQ(dialogs_.dialogs.size(), 0u) << "nothing asked of the library";
            }
        } else {
            PerformRefund(r);
            // The amount is also an output: it went in as 30000 and now holds the card's part
            // alone.
            EXPECT_EQ(r.amount, c.cardPart);
            EXPECT_EQ(r.bonusPart, c.bonusPart);
            EXPECT_EQ(r.bonusCardText, "************1234");
            EXPECT_EQ(r.discountType, 4);
        }
    }
}

TEST_F(PilotDebitTest, CashCardEntryRules)
{
    Start();
    struct Case {
        const char* name;
        std::int32_t operation;
        std::int32_t flags;
        // Zero makes the request a shop sale. Such a sale has no price and quantity to fall back
        // on, so a zero sum is an error there, unlike for fuel.
        std::int32_t productCode;
        double sum;
        std::int32_t result;
        const char* lastError;  // nullptr: not checked
        // Payment dialogs expected. A check-only request must answer without opening one, even
        // when it says the operation is served.
        std::size_t payments;
    };
    const Case cases[] = {
        {"ask only: pre-authorisation is not served", 1, NR_CASH_CARD_CHECK_ONLY, 95, 100.0, -15, nullptr, 0},
        {"ask only: payment cancel is served", 5, NR_CASH_CARD_CHECK_ONLY, 95, 100.0, 0, nullptr, 0},
        {"ask only: payment is served", 3, NR_CASH_CARD_CHECK_ONLY, 95, 100.0, 0, nullptr, 0},
        {"shop payment without a sum", 3, 0, 0, 0.0, -21, "no sum provided for shop payment", 0},
        {"fuel payment without a sum: quantity at price", 3, 0, 95, 0.0, 0, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.dialogs.clear();
        NrCardTranResult result{};
        NrCashCardRequest r{};
        r.header = {sizeof r, NR_CARD_INTERFACE_VERSION};
        r.operation = c.operation;
        r.flags = c.flags;
        r.tranId = 44;
        r.productCode = c.productCode;
        r.price = 50.0;
        // 2000 ml at 50.00 gives the 100.00 that the last case expects in the dialog title.
        r.quantity = 2000;
        r.sum = c.sum;
        r.result = &result;
        EXPECT_EQ(record_.DoCashCardTransaction(&record_, &r), c.result);
        if (c.lastError) {
            EXPECT_EQ(PilotDriver(&record_)->lastError, c.lastError);
        }
        EXPECT_EQ(Seen("Оплата по карте"), c.payments);
        if (c.payments) {
            EXPECT_NE(dialogs_.dialogs.back().title.find("100"), std::string::npos) << "2 l at 50.00";
            EXPECT_STREQ(result.cardNumber, "************1234");
            EXPECT_GT(result.dataLength, 0);
        }
    }
}

TEST_F(PilotDebitTest, CardDescriptionFromTheLoyaltyControl)
{
    Start();
    fake_.set("cardinfo", "CS,R,S,N");
    fake_.set("cheque", "Баланс 10");
    const char* text = nullptr;
    // An arbitrary value that shows whether the call writes to it.
    std::int32_t value = 5;
    ASSERT_EQ(record_.QueryCardInfo(&record_, &text, &value), 0);
    // The restriction comes from the control's card information and the balance from its slip
    // text. The same two parts come back without markup from QueryCardInfoCheckLines below.
    EXPECT_EQ(rtl::codec::ToUtf8(text), "<font color=\"maroon\">Карта ограничена</font><br><font color=\"black\">Баланс 10</font>");
    EXPECT_EQ(value, 5) << "left as the host passed it";
    ASSERT_EQ(record_.QueryCardInfoCheckLines(&record_, 0, &text), 0);
    EXPECT_EQ(rtl::codec::ToUtf8(text), "Карта ограничена\r\nБаланс 10");
    std::uint8_t formatted = 0;
    ASSERT_EQ(record_.QueryTermInfo(&record_, &text, &formatted), 0);
    const std::string info = rtl::codec::ToUtf8(text);
    EXPECT_NE(info.find("Включена поддержка программы \"Спасибо от Сбербанка\"\r\nВерсия PCX: 2.0.1\r\n"
                        "Начисление бонусов \"Спасибо от Сбербанка\" Включено"),
              std::string::npos)
        << info;
}

TEST_F(PilotDebitTest, RefusalWithoutTheBanksTexts)
{
    // The stand-in library refuses without a response code or message.
    std::ofstream(dataDir_ + "/pilot9.ini") << "[pilot_nt]\nPath=" << TEST_PILOT_LIB_full << "\n";
    NrCardInterface r{};
    r.header = {sizeof r, NR_CARD_INTERFACE_VERSION};
    r.termId = 9;
    r.hostInterface = &host_;
    char error[256] = {};
    ASSERT_EQ(PilotInitTerm(9, &r, "/nonexistent", error, sizeof error), 0) << error;
    EXPECT_TRUE(PilotDriver(&r)->loyalty) << "the library with the control registered: loyalty on";
    // With RTLD_NOLOAD this only finds a library that is already loaded, so the handle refers to
    // the very copy the driver uses. It must therefore come after PilotInitTerm; the reference it
    // takes is returned by dlclose.
    void* lib = dlopen(TEST_PILOT_LIB_full, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    *static_cast<std::int32_t*>(dlsym(lib, "TestPilotResult")) = 4100;
    TDebitParams p = Debit(kDebitBank, 30000);
    // Debit looks up the fixture's record, which was never started in this test, so the driver of
    // the local record is put in its place.
    p.record = PilotDriver(&r);
    // With no response code or message from the bank, the text is built from the driver's own
    // wording for result 4100.
    ExpectTermError([&] { PerformDebit(p); }, -6, "Ошибка " + PilotErrorText(4100));
    *static_cast<std::int32_t*>(dlsym(lib, "TestPilotResult")) = 0;
    // The scripted result lives in the library, so it is set back to 0 before the handle is given
    // up; later users of the same loaded copy would otherwise be refused as well.
    dlclose(lib);
    r.ShutDown(&r);
}

TEST_F(PilotDebitTest, OlderHostTypesTheBonusAmount)
{
    // Lowered before Start so that the driver sees an older host from its initialisation on. It
    // stays lowered for the second Start as well.
    callbacks_.header.level = 21;
    Start();
    fake_.set("maxpoints", "50000");
    // Not a number, below 10.00, above 299.00, then 150.5 with a dot.
    g_debitHost.typed = {"сто", "5", "299,01", "150.5"};
    TDebitParams p = Debit(kDebitBonusWares, 30000);
    PerformDebit(p);
    // The first three texts are turned down and the fourth ends the input.
    EXPECT_EQ(g_debitHost.checked, (std::vector<std::int32_t>{0, 0, 0, -1}));
    // The minimum of 10.00 is offered as the starting text, written with the decimal separator of
    // the current settings.
    EXPECT_EQ(g_debitHost.initialText, "10" + rtl::DefaultFormatSettings().decimalSeparator + "00");
    // The typed 150.5 must reach the control as 15050 hundredths, with the dot accepted whatever
    // the local separator is.
    EXPECT_NE(Journal().find("AuthPoints 0123456789ABCDEF0123456789ABCDEF01234567|6|15050|643|P:15050|"),
              std::string::npos)
        << Journal();
    // 30000 - 15050 = 14950 hundredths are left, times 100 for ten-thousandths.
    EXPECT_EQ(p.total, 14950 * 100);
    Stop();

    // Nothing acceptable typed: the question counts as cancelled.
    g_debitHost = DebitHost{};
    g_debitHost.typed = {"x"};
    Start();
    fake_.set("maxpoints", "50000");
    TDebitParams cancelled = Debit(kDebitBonusWares, 30000);
    ExpectTermError([&] { PerformDebit(cancelled); }, -6, "Операция отменена");
}

TEST_F(PilotDebitTest, EmulatedHangWaitsOnTheClock)
{
    Start({}, false);
    // Set on the live configuration after Start, so starting the driver is not affected.
    PilotDriver(&record_)->config->ETH = true;
    // Drops the pauses made while starting, so that only those of the payment are counted.
    sleeper_.pauses.clear();
    TDebitParams p = Debit(kDebitBank, 30000);
    PerformDebit(p);
    std::size_t seconds = 0;
    // Counts the one-second pauses and ignores other lengths. Six hundred of them make ten
    // minutes, which pass on the replaced clock and are followed by a normal payment.
    for (auto ms : sleeper_.pauses) seconds += ms == 1000;
    EXPECT_EQ(seconds, 600u);
    EXPECT_TRUE(p.bankPaid);
}

TEST_F(PilotDebitTest, BusinessCardOrdersAndRefunds)
{
    LocalHttpServer server;
    const std::string dnb = "[DNB]\nSupported=1\nHostID=AZS-1\nMaxResponseSeconds=5\nPrimaryEndpoint=" + server.Url() + "\n";
    // The server's new price for the fuel: 20000 ml at 49.90 is 998.00, given as 99800 hundredths.
    // The product index is the fuel code with a minus sign, whereas the shop sale below uses the
    // plain ware code.
    const std::string prepared =
        R"({"Method":"PaymentPrepareResponse","ErrorCode":0,"Transaction":{"TransactionNumber":501,"Items":[)"
        R"({"Index":0,"ProductIndex":"-95","Price":{"Price":4990,"Quantity":20000,"Amount":99800}}]}})";
    const std::string paid = R"({"Method":"PaymentResponse","ErrorCode":0})";
    const std::string refused = R"({"Method":"PaymentResponse","ErrorCode":7,"ErrorDescription":"Нет связи"})";
    const std::string cancelled = R"({"Method":"PaymentCancelResponse","ErrorCode":0})";
    const std::string notCancelled = R"({"Method":"PaymentCancelResponse","ErrorCode":7,"ErrorDescription":"Нет"})";
    // The replies are used up in order, one per request: prepare, payment refused, payment taken,
    // cancel refused, cancel taken. An additional request anywhere would shift the rest.
    server.Script({{Reply::Answer, 200, "application/json", prepared}, {Reply::Answer, 200, "application/json", refused},
                   {Reply::Answer, 200, "application/json", paid}, {Reply::Answer, 200, "application/json", notCancelled},
                   {Reply::Answer, 200, "application/json", cancelled}});
    // Business cards run with loyalty off. The reference t is valid until the Stop further down.
    TTermRecord& t = Start(dnb, false);
    ASSERT_TRUE(t.bridge);
    ASSERT_NE(record_.RegisterFiscalReceipts, nullptr);
    emu.loyaltyBox = true;

    // A fuel payment that the business card lowers from 1000.00 to 998.00:
    // the second authorisation charges 998.00.
    TDebitParams p = Debit(kDebitBank, 100000);
    PerformDebit(p);
    EXPECT_TRUE(p.businessCard);
    EXPECT_EQ(p.paymentSubType, 16777216 + 1);
    EXPECT_EQ(p.total, 99800 * 100);
    EXPECT_EQ(p.discountType, 4);
    // The difference between the 1000.00 of the sale and the 998.00 charged, in whole currency
    // units.
    EXPECT_DOUBLE_EQ(p.discountValue, 2.0);
    ASSERT_EQ(Seen("Оплата по карте"), 2u);
    EXPECT_NE(dialogs_.dialogs.back().title.find("998"), std::string::npos) << dialogs_.dialogs.back().title;
    // Orders are filed under the debit's transaction number, which is what RegisterFiscalReceipts
    // is later called with.
    ASSERT_EQ(t.orders.count(501), 1u) << "kept until the order's receipts come";

    auto receipts = TReceiptFactory::NewReceiptList();
    receipts->Add(TReceiptFactory::NewReceiptData(0, 0, rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), 998.0, 0,
                                                  TReceiptFactory::NewReceiptPositionList(), 123456789, 9999, 1, 77));
    // The server refuses the payment: the host hears of it and the order stays.
    EXPECT_EQ(record_.RegisterFiscalReceipts(&record_, 501, 1, receipts.Get()), -6);
    EXPECT_EQ(t.orders.count(501), 1u);
    EXPECT_EQ(record_.RegisterFiscalReceipts(&record_, 501, 1, receipts.Get()), 0) << "registered again";
    EXPECT_EQ(t.orders.count(501), 0u);
    // Index 2 is the accepted payment: 0 was the prepare request and 1 the refused payment.
    const auto payment = rtl::codec::ToUtf8(server.Requests()[2].body);
    EXPECT_NE(payment.find(R"("FiscalFeature":"123456789")"), std::string::npos) << payment;

    // Refunded after the receipts: the cancel waits for the refund's own
    // receipts, also across a restart, and stays until the server takes it.
    TRefundParams r;
    r.record = &t;
    r.debitTranId = 501;
    r.tranId = 502;
    r.kind = kDebitBank;
    r.productCode = 95;
    r.quantity = 20000;
    r.price = 50.0;
    r.amount = 99800;
    r.blob = p.refundBlob;
    r.cardText = p.bankCardText;
    PerformRefund(r);
    EXPECT_EQ(r.paymentSubType, 16777216 + 1);
    // Filed under the refund's own number 502, not the debit's 501, because the refund's receipts
    // arrive under that number.
    EXPECT_TRUE(t.bridge->HasPostponedRefund(502));
    // Taken before the restart, so the later comparison also shows that starting again sends
    // nothing by itself.
    const std::size_t before = server.Requests().size();
    Stop();
    // Start rewrites the ini but does not clear the folder, which lets the new driver find the
    // postponed refund. From here on restarted must be used instead of t.
    TTermRecord& restarted = Start(dnb, false);
    ASSERT_TRUE(restarted.bridge->HasPostponedRefund(502));
    EXPECT_EQ(record_.RegisterFiscalReceipts(&record_, 502, 1, receipts.Get()), -6);
    EXPECT_TRUE(restarted.bridge->HasPostponedRefund(502)) << "kept for a retry";
    EXPECT_EQ(record_.RegisterFiscalReceipts(&record_, 502, 1, receipts.Get()), 0);
    EXPECT_FALSE(restarted.bridge->HasPostponedRefund(502));
    // Exactly the two cancel attempts, the refused one and the accepted one.
    ASSERT_EQ(server.Requests().size(), before + 2);
    EXPECT_NE(rtl::codec::ToUtf8(server.Requests().back().body).find(R"("Method":"PaymentCancelRequest")"),
              std::string::npos);

    // Refunded before the order's receipts: nothing goes to the server, the
    // kept transaction is dropped.
    server.Script({{Reply::Answer, 200, "application/json", prepared}});
    emu.loyaltyBox = true;
    TDebitParams early = Debit(kDebitBank, 100000);
    // Debit gives every sale number 501, so a new number keeps this order apart from the earlier
    // one.
    early.tranId = 511;
    PerformDebit(early);
    ASSERT_EQ(restarted.orders.count(511), 1u);
    const std::size_t sent = server.Requests().size();
    TRefundParams back = r;
    // The copied parameters still point at the driver that was stopped, so the record has to be
    // replaced before use.
    back.record = &restarted;
    back.debitTranId = 511;
    back.tranId = 512;
    back.blob = early.refundBlob;
    PerformRefund(back);
    // The order was never registered, so dropping it is enough: there is no payment on the server
    // to cancel, hence no postponed refund and no request.
    EXPECT_EQ(restarted.orders.count(511), 0u);
    EXPECT_FALSE(restarted.bridge->HasPostponedRefund(512));
    EXPECT_EQ(server.Requests().size(), sent);
}

TEST_F(PilotDebitTest, ShopSaleSecondAuthorisationAfterTheBusinessCard)
{
    LocalHttpServer server;
    // The two wares come back as 100.00 and 134.00, so the business card takes 1.00 off the second
    // one. This reply has no ErrorCode and must still count as success.
    const std::string ok = R"({"Method":"PaymentPrepareResponse","Transaction":{"Items":[{"ProductIndex":"12",)"
                           R"("Price":{"Amount":10000}},{"ProductIndex":"13","Price":{"Amount":13400}}]}})";
    server.Script({{Reply::Answer, 200, "application/json", ok}});
    Start("[DNB]\nSupported=1\nHostID=AZS-1\nMaxResponseSeconds=5\nPrimaryEndpoint=" + server.Url() + "\n", false);
    emu.loyaltyBox = true;
    TDebitParams p = Debit(kDebitBank, 23500);
    // Debit builds a fuel sale for a bank payment; these lines turn it into a shop sale with a
    // ware list and no product code.
    p.wares = true;
    p.productCode = 0;
    // Raw currency is in ten-thousandths: 50.00 times 2 is 100.00 and 100.00 times 1.35 is 135.00,
    // together the 235.00 passed above.
    p.wareList = {{12, "Вода", rtl::Currency::FromRaw(500000), 2.0}, {13, "Сахар", rtl::Currency::FromRaw(1000000), 1.35}};
    PerformDebit(p);
    ASSERT_EQ(Seen("Оплата по карте"), 2u);
    // The first dialog asks for the full price, before the business card is known; only the second
    // one has the lowered amount.
    EXPECT_NE(dialogs_.dialogs[0].title.find("235"), std::string::npos) << dialogs_.dialogs[0].title;
    EXPECT_NE(dialogs_.dialogs[1].title.find("234"), std::string::npos) << "the card pays what the business card left";
    EXPECT_EQ(p.total, 23400 * 100);
    EXPECT_EQ(p.discountType, 4);
    EXPECT_DOUBLE_EQ(p.discountValue, 1.0);
}

}  // namespace
}  // namespace terminals
