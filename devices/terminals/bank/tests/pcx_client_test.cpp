// The loyalty client against the scripted stand-in control: start-up, the
// card queries and the five bonus transactions, checked by what reached the
// control, what came back and what the log shows.
#include "devices/terminals/bank/pcx_client.h"

#include <dlfcn.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/format_settings.h"
#include "devices/terminals/bank/pilot_term.h"
#include "devices/terminals/bank/tests/bank_test_support.h"
#include "devices/terminals/bank/tests/pcx_test_support.h"
#include "devices/terminals/base/term.h"
#include "platform/os/tests/test_folder.h"

namespace terminals {
namespace {

using testing::CapturedBoxes;
using testing::FakeControl;
using testing::LogCapture;

// Each test gets a driver record with the bonus programme configured but no client yet; a test
// that needs one calls Start. The scripted control is steered by key and value through fake_ and
// reports its calls in a journal.
class PcxClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_.reset();
        SetPcxControlLibrary(TEST_PCX_LIB);
        driver_.config = std::make_unique<TPilotPcxConfig>();
        driver_.config->SupportsBonusesSB = true;  // a terminal with the bank's bonus programme
        driver_.config->ConnectionString = "conn";
        driver_.config->SertSubjectName = "cert";
        driver_.config->TerminalID = "T77";
        driver_.config->LocateID = "L1";
        driver_.config->PartnerID = "P9";
        driver_.loyalty = true;
    }
    void TearDown() override
    {
        // The client is stopped first, since the count of live objects below is meant to include
        // whatever it held.
        StopLoyaltyClient(driver_);
        SetPcxControlLibrary({});
        EXPECT_EQ(fake_.live(), 0) << "every object of the control is given back";
    }
    // Clears the journal after a successful start, so that tests see the calls they make
    // themselves and not the start-up sequence.
    void Start()
    {
        StartLoyaltyClient(driver_);
        ASSERT_TRUE(driver_.pcx);
        fake_.reset();
    }
    std::string Journal() const { return fake_.journal(); }

    // The sums are 2 x 5.00 = 1000 and 1 x 50.50 = 5050 in hundredths, 6050 together; the journal
    // shows the wares as W12:2:1000 and W7:1:5050.
    static TPcxSale TwoWares()
    {
        TPcxSale s;
        s.wares = true;
        s.wareList = {{12, "Кофе", rtl::Currency::FromDouble(5.00), 2}, {7, "Вода", rtl::Currency::FromDouble(50.50), 1}};
        return s;
    }
    // The quantity is in thousandths: 10500 is 10.5 litres, which at 50.00 makes 525.00, in the
    // journal F95:10.5:52500.
    static TPcxSale Fuel()
    {
        TPcxSale s;
        s.productCode = 95;
        s.quantity = 10500;
        s.price = 50.00;
        return s;
    }

    FakeControl fake_;
    CapturedBoxes boxes_;
    TTermRecord driver_{nullptr};
};

// Expected texts take the separator from the format settings, so they hold whichever one is in
// force.
std::string Separator() { return rtl::DefaultFormatSettings().decimalSeparator; }

// What the control receives for card tail 1234, operation op-1 and transaction 77. The tail goes
// to PAN4 behind twelve asterisks, the operation to RECEIPT and the transaction number to
// CHEQUE_NUM.
constexpr const char* kExtensions =
    "CHEQUE_MSG_REQ/1{MSG_REQ=Y};PURCHASE_EXT_PARAMS/1{PAN4=************1234,RECEIPT=op-1,CHEQUE_NUM=77}";

// A start that fails must leave no client, switch loyalty off and show exactly one message box; a
// start that works shows none.
TEST_F(PcxClientTest, StartUp)
{
    struct Case {
        const char* name;
        const char* library;  // nullptr: the stand-in
        const char* key;
        const char* value;
        bool started;
        const char* boxReason;  // the line between the box's fixed lines
    };
    const Case cases[] = {
        {"settings in order, then Init", nullptr, "", "", true, nullptr},
        {"no control registered", "", "", "", false, "Элемент управления PCX не зарегистрирован"},
        {"library missing", "/nonexistent/pcx.so", "", "", false, nullptr},
        {"control cannot be made", nullptr, "create", "fail", false, "Не удалось создать элемент управления PCX"},
        {"Init refuses", nullptr, "init", "3", false, "Ошибка 3\r\nТекст 3\r\nПодробности 3"},
        {"a setting call fails", nullptr, "fail", "Put", false, "Сбой вызова Put"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back the failure scripted by the case before; the boxes and the loyalty flag,
        // which a failed start clears, are restored for the same reason.
        fake_.reset();
        boxes_.boxes.clear();
        driver_.loyalty = true;
        if (*c.key) fake_.set(c.key, c.value);
        // A null library and an empty one differ: null selects the scripted control, while the
        // empty name means that none is registered.
        SetPcxControlLibrary(c.library ? c.library : TEST_PCX_LIB);
        LogCapture log(core::kLogLevelLog);
        StartLoyaltyClient(driver_);
        EXPECT_EQ(static_cast<bool>(driver_.pcx), c.started);
        EXPECT_EQ(driver_.loyalty, c.started);
        if (c.started) {
            // The whole journal is compared, so the order of the settings counts as well as their
            // values, and Init has to come after the last of them.
            EXPECT_EQ(Journal(),
                      "Create\nPut 1=conn\nPut 5=cert\nPut 7=5\nPut 8=30\nPut 6=300\nPut 2=T77\nPut 3=L1\nPut 4=P9\nInit\n");
            EXPECT_NE(log.Text().find("Версия PCX: 2.0.1"), std::string::npos);
            EXPECT_TRUE(boxes_.boxes.empty());
            StopLoyaltyClient(driver_);
            // Finish has to reach the control before it is destroyed.
            EXPECT_NE(Journal().find("Init\nFinish\nDestroy\n"), std::string::npos);
        } else {
            ASSERT_EQ(boxes_.boxes.size(), 1u);
            const std::string& box = boxes_.boxes[0];
            // rfind with position 0 looks at the start of the text alone, so this is a "begins
            // with" check.
            EXPECT_EQ(box.rfind("Ошибка|Ошибка загрузки библиотеки PCX\r\n", 0), 0u) << box;
            EXPECT_NE(box.find("\r\nПоддержка программы \"Спасибо от Сбербанка\" отключена"), std::string::npos);
            // A case without a reason checks just the fixed first and last lines of the box.
            if (c.boxReason) {
                EXPECT_NE(box.find(std::string("\r\n") + c.boxReason + "\r\n"), std::string::npos) << box;
            }
        }
    }
}

// Runs both queries on the same card: the bonus information, which sends the sale, and the card
// description, which does not. A card item reads name, value, type, relation, and items are parted
// by semicolons.
TEST_F(PcxClientTest, CardQueries)
{
    struct Case {
        const char* name;
        const char* cardinfo;
        const char* maxpoints;
        bool restricted;
        std::int32_t maxPoints;
        const char* html;
        const char* plain;
    };
    // The value of CS picks the status line and its colour: A green, R maroon, B red. Only R with
    // relation N sets the restricted flag; with relation X the item is passed over and the status
    // line stays empty. The points limit comes through whatever the status, 10 even for the
    // inactive card.
    const Case cases[] = {
        {"active card", "CS,A,S,N;BNS,120,C,N", "500", false, 500,
         "<font color=\"green\">Карта активна</font><br><font color=\"black\">Баланс</font>", "Карта активна\r\nБаланс"},
        {"restricted card", "CS,R,S,N", "0", true, 0,
         "<font color=\"maroon\">Карта ограничена</font><br><font color=\"black\">Баланс</font>",
         "Карта ограничена\r\nБаланс"},
        {"inactive card", "CS,B,S,N", "10", false, 10,
         "<font color=\"red\">КАРТА НЕ АКТИВНА</font><br><font color=\"black\">Баланс</font>",
         "КАРТА НЕ АКТИВНА\r\nБаланс"},
        {"status item of another relation", "CS,R,S,X", "0", false, 0, "<br><font color=\"black\">Баланс</font>",
         "\r\nБаланс"},
        {"no status item", "", "0", false, 0, "<br><font color=\"black\">Баланс</font>", "\r\nБаланс"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        fake_.set("cardinfo", c.cardinfo);
        fake_.set("maxpoints", c.maxpoints);
        fake_.set("cheque", "Баланс");
        TReadSBCardBonusesInfoParams p;
        p.Record = &driver_;
        p.TranId = 77;
        p.OperationId = "op-1";
        p.Sale = TwoWares();
        p.CardTail = "1234";
        p.CardHash = "HASH";
        // Starts at a value no case expects, so that a limit of 0 proves the field was written.
        p.MaxPoints = -1;
        ReadSBCardBonusesInfo(p);
        EXPECT_EQ(p.Restricted, c.restricted);
        EXPECT_EQ(p.MaxPoints, c.maxPoints);
        LoyaltyCardInfo(driver_, "1234", "HASH");
        EXPECT_EQ(driver_.cardInfo, c.html);
        EXPECT_EQ(driver_.cardInfoLines, c.plain);
        // The second GetInfo has an empty goods part, and its extensions carry neither RECEIPT nor
        // CHEQUE_NUM, as there is no operation behind it.
        EXPECT_EQ(Journal(), std::string("GetInfo HASH|6||||W12:2:1000,W7:1:5050|") + kExtensions +
                                 "\nGetInfo HASH|6||||" + "|CHEQUE_MSG_REQ/1{MSG_REQ=Y};PURCHASE_EXT_PARAMS/1{PAN4=************1234}\n");
        // The next case calls Start again and needs a driver without a client.
        StopLoyaltyClient(driver_);
    }
}

// Tells the failures apart by code: -16 without a control, -15 with the programme off, -6 when the
// control returns a refusal. A call that itself fails surfaces as EPcxCallError.
TEST_F(PcxClientTest, QueryFailures)
{
    // Without a control the description is refused; loyalty off in the
    // settings refuses the bonus information.
    try {
        LoyaltyCardInfo(driver_, "1234", "HASH");
        // Reached when nothing was thrown, which would otherwise pass unnoticed.
        ADD_FAILURE();
    } catch (const ETermError& e) {
        EXPECT_EQ(e.ErrorCode, -16);
        EXPECT_STREQ(e.what(), "Библиотека PCX не зарегистрирована");
    }
    Start();
    TReadSBCardBonusesInfoParams p;
    p.Record = &driver_;
    p.Sale = Fuel();
    driver_.config->SupportsBonusesSB = false;
    try {
        ReadSBCardBonusesInfo(p);
        ADD_FAILURE();
    } catch (const ETermError& e) {
        EXPECT_EQ(e.ErrorCode, -15);
    }
    // The refusal came from the settings alone: the control was not asked.
    EXPECT_EQ(Journal(), "");
    driver_.config->SupportsBonusesSB = true;
    fake_.set("getinfo", "1");
    try {
        ReadSBCardBonusesInfo(p);
        ADD_FAILURE();
    } catch (const ETermError& e) {
        EXPECT_EQ(e.ErrorCode, -6);
        EXPECT_STREQ(e.what(), "Ошибка 1\r\nТекст 1\r\nПодробности 1");
    }
    // Back to a good result code, so that the failing call is the one cause left.
    fake_.set("getinfo", "0");
    fake_.set("fail", "GetInfo");
    EXPECT_THROW(ReadSBCardBonusesInfo(p), EPcxCallError);
}

// Runs each transaction once and compares the full request in the journal: card hash, amounts,
// means of payment, goods and extensions, and for refunds the original transaction too.
TEST_F(PcxClientTest, BonusTransactionsSendTheirRequests)
{
    Start();
    // The removal of accrued bonuses sends this total as its amount (60000), while its own 1000
    // appears under the means C.
    driver_.refundData.total = 60000;
    // In order: card tail, card hash, then the transaction, terminal, location, partner and time
    // of the original operation. The tails and hashes differ between the two records, so a refund
    // that used the wrong one would show in the journal.
    driver_.refundData.bonusTran = {"5678", "BHASH", "B1", "BT", "BL", "BP", "20240305140709"};
    driver_.refundData.accrualTran = {"9012", "AHASH", "A1", "AT", "AL", "AP", "20240305140710"};
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* journal;
    };
    const Case cases[] = {
        {"bonus payment of fuel 10.5 l at 50.00",
         [&] {
             TPayBySBCardBonusesParams p;
             p.Record = &driver_;
             p.CardTail = "1234";
             p.CardHash = "HASH";
             p.TranId = 77;
             p.OperationId = "op-1";
             p.Sale = Fuel();
             p.BonusAmount = 15000;
             PayBySBCardBonuses(p);
         },
         "AuthPoints HASH|6|15000|643|P:15000|F95:10.5:52500|"},
        {"accrual paid by card with a rest: I then O",
         [&] {
             TAddBonusesToSBCardParams p;
             p.Record = &driver_;
             p.CardTail = "1234";
             p.CardHash = "HASH";
             p.TranId = 77;
             p.OperationId = "op-1";
             p.Sale = Fuel();
             p.Amount = 51500;
             p.AmountI = 50000;
             p.AmountO = 1500;
             AddBonusesToSBCard(p);
         },
         "AuthPoints HASH|6|51500|643|I:50000,O:1500|F95:10.5:51500|"},
        {"return of spent bonuses",
         [&] {
             TRefundPayedBonusesToSBCardParams p;
             p.Record = &driver_;
             p.TranId = 77;
             p.OperationId = "op-1";
             p.BonusPart = 2500;
             RefundPayedBonusesToSBCard(p);
         },
         "Refund BHASH|6|2500|643|B1,BT,BL,BP|P:2500||CHEQUE_MSG_REQ/1{MSG_REQ=Y};PURCHASE_EXT_PARAMS/1{PAN4=************5678,RECEIPT=op-1,CHEQUE_NUM=77}"},
        {"removal of accrued bonuses of two wares, one returned as -2",
         [&] {
             TRemoveAddedBonusesFromSBCardParams p;
             p.Record = &driver_;
             p.TranId = 77;
             p.OperationId = "op-1";
             p.Amount = 1000;
             p.AmountC = 1000;
             p.Sale.wares = true;
             // A returned ware has a negative quantity here but goes out positive: -2 at 5.00 is
             // sent as W12:2:1000.
             p.Sale.wareList = {{12, "Кофе", rtl::Currency::FromDouble(5.00), -2}};
             RemoveAddedBonusesFromSBCard(p);
         },
         "Refund AHASH|6|60000||A1,AT,AL,AP|C:1000|W12:2:1000|CHEQUE_MSG_REQ/1{MSG_REQ=Y};PURCHASE_EXT_PARAMS/1{PAN4=************9012,RECEIPT=op-1,CHEQUE_NUM=77}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.reset();
        c.run();
        std::string expected = std::string(c.journal);
        // Journals ending in a bar are those of card 1234 and get the shared extensions; the
        // refunds spell out their own, since their PAN4 comes from the original transaction.
        if (expected.back() == '|') expected += kExtensions;
        EXPECT_EQ(Journal(), expected + "\n");
        // Checked inside the loop, so that an object left behind is reported under the transaction
        // that left it.
        EXPECT_EQ(fake_.live(), 0);
    }
}

// The operations differ in what they accept: a payment passes on 0 and fails on 1, while accrual
// and refund pass on 1 as well. They also differ in what becomes of the points when the answer has
// no usable BNS item.
TEST_F(PcxClientTest, ResultCodesAndOutputs)
{
    Start();
    driver_.refundData.bonusTran = {"5678", "BHASH", "B1", "BT", "BL", "BP", "20240305140709"};
    auto pay = [&](TPcxTranOutput& out) {
        TPayBySBCardBonusesParams p;
        p.Record = &driver_;
        p.CardTail = "1234";
        p.CardHash = "HASH";
        p.Sale = TwoWares();
        p.BonusAmount = 100;
        // A marker that no answer contains: finding 9 afterwards means the payment left the field
        // alone, whereas an accrual resets it to 0.
        p.Out.Points = 9;
        try {
            PayBySBCardBonuses(p);
        } catch (...) {
            out = p.Out;
            throw;
        }
        out = p.Out;
    };
    auto accrue = [&](TPcxTranOutput& out) {
        TAddBonusesToSBCardParams p;
        p.Record = &driver_;
        p.CardHash = "HASH";
        p.Sale = TwoWares();
        p.Amount = 6050;
        // The whole sum of TwoWares, 1000 + 5050, under a single means.
        p.AmountC = 6050;
        p.Out.Points = 9;
        AddBonusesToSBCard(p);
        out = p.Out;
    };
    auto refund = [&](TPcxTranOutput& out) {
        TRefundPayedBonusesToSBCardParams p;
        p.Record = &driver_;
        p.BonusPart = 100;
        p.Out.Points = 9;
        RefundPayedBonusesToSBCard(p);
        out = p.Out;
    };
    struct Case {
        const char* name;
        std::function<void(TPcxTranOutput&)> run;
        const char* key;
        const char* code;
        bool passes;
        const char* cardinfo;
        std::int32_t points;  // -1: none expected back
    };
    // In the first case the BNS item of type S is passed over and -300 of type C is returned as
    // 300. A BNS value that is no number counts as 0.
    const Case cases[] = {
        {"payment passes on 0, BNS of type C counted as positive", pay, "authpoints", "0", true,
         "BNS,10,S,N;BNS,-300,C,N", 300},
        {"payment fails on 1", pay, "authpoints", "1", false, "", -1},
        {"payment keeps the points without a BNS item", pay, "authpoints", "0", true, "CS,A,S,N", 9},
        {"accrual passes on 1 and starts its points at 0", accrue, "authpoints", "1", true, "CS,A,S,N", 0},
        {"accrual fails on 2", accrue, "authpoints", "2", false, "", -1},
        {"BNS value that is no number", accrue, "authpoints", "0", true, "BNS,x,C,N", 0},
        {"refund passes on 1", refund, "refund", "1", true, "BNS,40,C,N", 40},
        {"refund fails on 5", refund, "refund", "5", false, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.reset();
        fake_.set(c.key, c.code);
        fake_.set("cardinfo", c.cardinfo);
        fake_.set("cheque", "Слип");
        fake_.set("text", "Ответ");
        fake_.set("tran", "X1,XT,XL,XP,20240101120000");
        TPcxTranOutput out;
        if (c.passes) {
            c.run(out);
            EXPECT_EQ(out.ReceiptText, "Слип");
            EXPECT_EQ(out.ResponseText, "Ответ");
            EXPECT_EQ(out.Points, c.points);
            // The transaction's identifying fields are compared for payments and accruals; the
            // refund cases check the texts and points alone.
            if (std::string(c.key) == "authpoints") {
                // Joined into one string so that a single comparison covers all five fields and
                // their order.
                EXPECT_EQ(out.TranID + out.Terminal + out.Location + out.PartnerID + out.DateTime,
                          "X1XTXLXP20240101120000");
            }
        } else {
            try {
                c.run(out);
                ADD_FAILURE();
            } catch (const ETermError& e) {
                EXPECT_EQ(e.ErrorCode, -6);
                // The message is built from the control's own texts for the code, on three lines:
                // error, text, details.
                EXPECT_EQ(std::string(e.what()), std::string("Ошибка ") + c.code + "\r\nТекст " + c.code +
                                                     "\r\nПодробности " + c.code);
            }
        }
        EXPECT_EQ(fake_.live(), 0);
    }
}

// A cancellation passes on 0 and on 1. Its receipt is put together from the parameters and the
// terminal's settings.
TEST_F(PcxClientTest, CancelOfABonusPayment)
{
    Start();
    struct Case {
        const char* name;
        const char* code;
        const char* amount;
        int errorCode;  // 0: passes
    };
    const Case cases[] = {
        {"passes on 0", "0", "15000", 0},
        {"passes on 1", "1", "15000", 0},
        {"refused", "4", "15000", -6},
        {"amount that is no number", "0", "15x", -21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns the control to its defaults, so that each case depends on its own result code.
        fake_.reset();
        fake_.set("reverse", c.code);
        TCancelSBCardBonusTransactionParams p;
        p.TranId = 77;
        p.OperationId = "op-1";
        // The amount arrives as text in hundredths: "15000" is printed as 150 with two decimals,
        // and "15x" ends in error -21 even though the control would have accepted the request.
        p.AmountText = c.amount;
        p.TranID = "B1";
        p.Terminal = "BT";
        p.Location = "BL";
        p.PartnerID = "BP";
        p.CardTail = "1234";
        p.CardHash = "HASH";
        p.DateTime = "20240305140709";
        if (c.errorCode == 0) {
            CancelSBCardBonusTransaction(driver_, p);
            // The request names the original transaction by its four identifiers, the hash and the
            // time. Unlike the other transactions, it does not ask for a cheque message.
            EXPECT_EQ(Journal(), "Reverse B1,BT,BL,BP,HASH,6,20240305140709|PURCHASE_EXT_PARAMS/1{PAN4=************1234,"
                                 "RECEIPT=op-1,CHEQUE_NUM=77}\n");
            // The terminal printed is T77 from the driver's configuration, not BT of the original
            // transaction. The time 20240305140709 is laid out as 05.03.2024 14:07:09.
            EXPECT_EQ(p.ReceiptText, "ОТМЕНА ТРАНЗАКЦИИ\r\nКАРТА ************1234\r\nТерминал T77\r\n"
                                     "Дата и время отмененной операции:\r\n05.03.2024 14:07:09\r\n"
                                     "Сумма отмененной операции: 150" + Separator() + "00 р.");
        } else {
            try {
                CancelSBCardBonusTransaction(driver_, p);
                ADD_FAILURE();
            } catch (const ETermError& e) {
                EXPECT_EQ(e.ErrorCode, c.errorCode);
            }
        }
        EXPECT_EQ(fake_.live(), 0);
    }
}

// The log must show enough of the request and answer to follow an operation while the card's hash
// and tail stay masked.
TEST_F(PcxClientTest, DumpsKeepTheCardOutOfTheLog)
{
    Start();
    fake_.set("cardinfo", "CS,A,S,N");
    LogCapture log(core::kLogLevelLog);
    TPayBySBCardBonusesParams p;
    p.Record = &driver_;
    p.CardTail = "1234";
    p.CardHash = "SECRETHASH";
    p.TranId = 77;
    p.OperationId = "op-1";
    p.Sale = TwoWares();
    p.BonusAmount = 100;
    PayBySBCardBonuses(p);
    const std::string text = log.Text();
    EXPECT_EQ(text.find("SECRETHASH"), std::string::npos);
    // The bare digits are searched for, so nothing else that is logged here may contain 1234.
    EXPECT_EQ(text.find("1234"), std::string::npos);
    // Fragments are looked for one by one, so other lines may stand between them; only the line
    // breaks inside a fragment are fixed.
    for (const std::string& line : std::vector<std::string>{"Оплата бонусами", "PCX.AuthPoints_V1...", "PCX.AuthPoints_V1=0", "ClientID:     ***",
                             "  [1]\r\n  Product:  W12\r\n  Quantity: 2" + Separator() + "00\r\n  Amount:   1000",
                             "  [2]\r\n  Product:  W7", "  Means:  \"P\"", "    \"PAN4\"=\"***\"",
                             "    \"RECEIPT\"=\"op-1\"", "  Ctitical: 1", "CardInfoItems\r\n  [1]\r\n  Name:     CS"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // The refund's dumps: plain means in the request, quoted in the answer,
    // card information always headed.
    driver_.refundData.bonusTran = {"5678", "SECRETBONUS", "B1", "BT", "BL", "BP", "20240305140709"};
    LogCapture refundLog(core::kLogLevelLog);
    TRefundPayedBonusesToSBCardParams r;
    r.Record = &driver_;
    r.BonusPart = 100;
    RefundPayedBonusesToSBCard(r);
    const std::string refundText = refundLog.Text();
    // The refund takes its hash from the stored original transaction instead of the parameters, a
    // separate route by which it could reach the log.
    EXPECT_EQ(refundText.find("SECRETBONUS"), std::string::npos);
    for (const std::string& line : std::vector<std::string>{
             "Возврат списанных бонусов", "PCX.Refund_V1...", "PCX.Refund_V1 = 0", "RefundRequest:\r\nClientID:      ***",
             "OrigID:        B1", "PaymentItems:\r\n  [1]\r\n  Means: P\r\n  Amount: 100", "Cheque:\r\nExtensions:",
             "RefundResponse:\r\nTransactionID: T-1\r\nTransaction:\r\nPaymentItems:\r\nCardInfoItems:\r\n [1]\r\n Name:     CS\r\n Type:     S"})
        EXPECT_NE(refundText.find(line), std::string::npos) << line;
}

// Both functions take the control's text as it comes and must not throw. Points lose their sign
// and fall back to 0 when they are no number or do not fit 32 bits; a text that is not a 14-digit
// time is shown unchanged.
TEST(PcxAnswers, MalformedTexts)
{
    struct Case {
        const char* name;
        const char* text;
        std::int32_t points;
        const char* shown;  // PcxDateTimeText
    };
    // The limits matter because the sign is dropped: -2147483648 would become 2147483648, one more
    // than 32 bits hold, so it gives 0, while -2147483647 still gives 2147483647. The lowest
    // 64-bit value cannot be negated even in 64 bits.
    const Case cases[] = {
        {"date and time", "20240305140709", 0, "05.03.2024 14:07:09"},
        {"negative count", "-300", 300, "-300"},
        {"lowest 32-bit value", "-2147483648", 0, "-2147483648"},
        {"beyond 64 bits", "99999999999999999999", 0, "99999999999999999999"},
        {"lowest 64-bit value has no positive counterpart", "-9223372036854775808", 0, "-9223372036854775808"},
        {"lowest 64-bit value in hexadecimal", "$8000000000000000", 0, "$8000000000000000"},
        {"highest 64-bit value", "9223372036854775807", 0, "9223372036854775807"},
        {"lowest 64-bit value plus one", "-9223372036854775807", 0, "-9223372036854775807"},
        {"highest 32-bit value", "2147483647", 2147483647, "2147483647"},
        {"negated highest 32-bit value", "-2147483647", 2147483647, "-2147483647"},
        {"one digit short", "2024030514070", 0, "2024030514070"},
        {"letters among digits", "2024030514070x", 0, "2024030514070x"},
        {"number with letters", "12x", 0, "12x"},
        {"empty", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PcxPointsValue(c.text), c.points);
        EXPECT_EQ(PcxDateTimeText(c.text), c.shown);
    }
}

// The echo request of the second level, and a library of the first level:
// still loaded for everything else, its missing echo told in words.
TEST(PcxControl, EchoByTheLibrarysLevel)
{
    // The slash is added here because the file names below are appended directly.
    const std::string folder = os::testing::FreshTestFolder("pcx_echo_levels") + "/";
    // Only a library nobody else may write is loaded.
    std::filesystem::permissions(folder, std::filesystem::perms(0755), std::filesystem::perm_options::replace);
    const struct {
        const char* name;
        const char* level;
        bool echo;
    } cases[] = {{"second level", "2", true}, {"first level", "1", false}};
    for (const auto& c : cases) {
        // A library of its own file: the table is read once a path.
        const std::string path = folder + "libpcx_" + c.level + ".so";
        std::filesystem::copy_file(TEST_PCX_LIB, path, std::filesystem::copy_options::overwrite_existing);
        // Set on the copy as well, so that its mode does not depend on that of the file it was
        // copied from.
        std::filesystem::permissions(path, std::filesystem::perms(0755), std::filesystem::perm_options::replace);
        // Opened ahead of the client under the same path: the loader keeps one instance per file,
        // so what TestPcxSet stores here is what the control sees later.
        void* module = dlopen(path.c_str(), RTLD_NOW);
        ASSERT_NE(module, nullptr) << c.name;
        // Sets the level before the control is created, so that it is in place whenever the
        // library is asked for it.
        reinterpret_cast<void (*)(const char*, const char*)>(dlsym(module, "TestPcxSet"))("level", c.level);
        reinterpret_cast<void (*)(const char*, const char*)>(dlsym(module, "TestPcxSet"))("echo", "0");
        SetPcxControlLibrary(path);
        {
            // The inner block destroys the control before the library is released; its destructor
            // would otherwise run code that may already be unloaded.
            std::unique_ptr<TPcxControl> control = TPcxControl::Create();
            EXPECT_EQ(control->Init(), 0) << c.name;
            if (c.echo) {
                EXPECT_EQ(control->Echo(), 0) << c.name;
            } else {
                try {
                    control->Echo();
                    ADD_FAILURE() << c.name << ": no echo at the first level";
                } catch (const EPcxCallError& e) {
                    // The missing echo must end in this message, after Init has already worked at
                    // the same level.
                    EXPECT_STREQ(e.what(), "Элемент управления PCX не поддерживает эхо-запрос") << c.name;
                }
            }
        }
        // The client lets go of the path first, then the test drops its own handle.
        SetPcxControlLibrary({});
        dlclose(module);
    }
}

}  // namespace
}  // namespace terminals
