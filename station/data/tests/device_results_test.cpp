#include <gtest/gtest.h>

#include "core/base/runtime/log.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "devices/pumps/product_state.h"
#include "data/events/tank_records.h"
#include "data/events/ware_sale_records.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "station/data/tests/account_fixture.h"

namespace {

using accounttest::AccountStore;
using rtl::Currency;

struct RecordingTakers : station::ICardResultTakers {
    bool selfServiceShows = false;
    bool panelTakes = false;
    std::vector<std::string> calls;
    void SelfService(const station::TTranResult&, bool& shown) override
    {
        if (selfServiceShows)
            shown = true;
    }
    bool PumpPanel(std::int32_t id, bool) override
    {
        calls.push_back("panel " + std::to_string(id));
        return panelTakes;
    }
    void ShowCardReaderError(const station::TTranResult& r) override { calls.push_back("error " + r.errorText); }
    void RegisterFiscalReceipt(std::int32_t terminal, std::int32_t cardTran,
                               const station::TTerminalReceipt* receipt) override
    {
        calls.push_back("receipt " + std::to_string(terminal) + "/" + std::to_string(cardTran) + " " +
                        (receipt ? std::to_string(receipt->documentNumber) : std::string("none")));
    }
    void RemoteEvent(const data::TDataRec& rec) override { calls.push_back("event " + std::to_string(rec.RecType())); }
};

struct Views : station::IAccountViews {
    std::vector<std::int32_t> shown;
    void RefreshAccountShown(std::int32_t number) override { shown.push_back(number); }
    void RefreshListPayment() override {}
};

class DeviceResults : public AccountStore {
protected:
    void SetUp() override
    {
        AccountStore::SetUp();
        D().cardResultTakers = &takers_;
        D().accountViews = &views_;
    }
    void TearDown() override
    {
        D().cardResultTakers = nullptr;
        D().accountViews = nullptr;
        AccountStore::TearDown();
    }
    RecordingTakers takers_;
    Views views_;
};

TEST_F(DeviceResults, ATerminalsErrorIsShownUnlessAlreadyShown)
{
    struct Case {
        const char* name;
        bool selfServiceShows, panelTakes, success;
        std::vector<std::string> calls;
    } cases[] = {
        {"FailureTakenByAPanelStillShowsTheError", false, true, false, {"panel 31", "error Карта не читается"}},
        {"TheSelfServiceTerminalShowedItAlready", true, true, false, {"panel 31"}},
        {"SuccessShowsNothing", false, true, true, {"panel 31"}},
        {"NobodyTakesAFailure", false, false, false, {"panel 31", "error Карта не читается"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takers_.calls.clear();
        takers_.selfServiceShows = c.selfServiceShows;
        takers_.panelTakes = c.panelTakes;
        station::TTranResult r;
        r.id = 31;
        r.success = c.success;
        r.result = c.success ? 0 : 5;
        r.errorText = "Карта не читается";
        D().HandleTranResult(r);
        EXPECT_EQ(takers_.calls, c.calls);
    }
}

devices::TEcrEvent ReturnPrinted(std::int32_t tid, std::int32_t doc, int lines)
{
    devices::TEcrEvent e;
    e.Tid = tid;
    e.Op = core::TEcrOperation::EcrOpReturn;
    e.Result = core::TEcrOperationResult::EorCheckPrinted;
    auto printed = std::make_unique<devices::TEtnCheckPrinted>();
    printed->Op = e.Op;
    printed->Tid = tid;
    printed->DocumentNumber = doc;
    printed->DocTime = rtl::EncodeDate(2026, 12, 16) + 0.5;
    for (int i = 0; i < lines; ++i) {
        devices::TEtnCheckLine l;
        l.Section = 1;
        l.Price = 50;
        l.Quantity = 2;
        l.Amount = 100;
        l.PumpNumber = 1;
        l.ProductCode = 92;
        printed->Lines.push_back(l);
    }
    e.Data = std::move(printed);
    return e;
}

TEST_F(DeviceResults, ReturnReceiptsAndTheReceiptsTerminalsWaitFor)
{
    db_->Exec("INSERT INTO RetChecks (WSID, SeqNo) VALUES (1, 5)");  // another workstation's
    D().HandleEcrEvent(ReturnPrinted(11, 7, 1));
    D().HandleEcrEvent(ReturnPrinted(12, 0, 1));
    const db::TDeskRows rows = db_->Query("SELECT SeqNo, DocNumber, WareCode FROM RetChecks WHERE WSID = 0 ORDER BY 1");
    ASSERT_EQ(rows.Rows.size(), 2u);
    EXPECT_EQ(rtl::VarToInt(rows.Rows[0][0]), 1);
    EXPECT_EQ(rtl::VarToInt(rows.Rows[1][0]), 2);
    EXPECT_TRUE(rows.Rows[1][1].IsNull()) << "no document number";
    EXPECT_TRUE(rows.Rows[0][2].IsNull()) << "no ware";

    D().AddPendingCardOp(3, 900, 21);
    D().AddPendingCardOp(4, 901, 22);
    D().HandleEcrEvent(ReturnPrinted(99, 8, 1));
    EXPECT_EQ(D().PendingCardOps().size(), 2u) << "nobody waits for register transaction 99";
    D().HandleEcrEvent(ReturnPrinted(21, 8, 1));
    ASSERT_EQ(D().PendingCardOps().size(), 1u);
    EXPECT_EQ(D().PendingCardOps()[0].ecrTran, 22);
    devices::TEcrEvent aborted;
    aborted.Tid = 22;
    aborted.Op = core::TEcrOperation::EcrOpRegister;
    aborted.Result = core::TEcrOperationResult::EorCheckAborted;
    D().HandleEcrEvent(aborted);
    EXPECT_TRUE(D().PendingCardOps().empty());
    EXPECT_EQ(takers_.calls, (std::vector<std::string>{"receipt 3/900 8", "receipt 4/901 none"}));
}

TEST_F(DeviceResults, AMoneyPurseCreditBelowZeroIsAReturn)
{
    ASSERT_TRUE(D().RegisterCardMoneyCredit(2, Currency::FromInt(-500), "12345", true));
    ASSERT_EQ(register_.sales.size(), 1u);
    EXPECT_TRUE(register_.sales[0].isReturn);
    EXPECT_EQ(register_.sales[0].sum, Currency::FromInt(500));
    EXPECT_EQ(register_.sales[0].itemName, "Кредитование карты № 12345");
    EXPECT_EQ(D().OwnCash().cardCredit, Currency::FromInt(-500));
}

TEST_F(DeviceResults, RecordsOfOtherWorkstations)
{
    std::vector<std::string> logged;
    auto previous = core::SetOnLogLine([&](const std::string& line) { logged.push_back(line); });
    ASSERT_TRUE(D().StationCash()) << "the main computer keeps the station's cash";
    const Currency shopBefore = D().StationCash()->shopCashSales;

    data::TWareSellRec cardSale;
    cardSale.pid = 0x50000002;
    cardSale.sum = 120;
    D().ApplyRemoteEvent(1, cardSale);
    EXPECT_EQ(D().StationCash()->shopCashSales, shopBefore) << "a card sale leaves the cash alone";
    data::TWareSellRec cashSale;
    cashSale.pid = 0;
    cashSale.sum = 120;
    D().ApplyRemoteEvent(1, cashSale);
    EXPECT_EQ(D().StationCash()->shopCashSales, shopBefore + Currency::FromInt(120));

    data::TOutputRec unknownPump;
    unknownPump.pumpNo = 99;
    unknownPump.tankNo = 1;
    unknownPump.quantity = 1000;
    EXPECT_NO_THROW(D().ApplyRemoteEvent(1, unknownPump));
    data::TTankFuelClassChangeRec unknownTank;
    unknownTank.tn = 77;
    unknownTank.nfc = 5;
    EXPECT_NO_THROW(D().ApplyRemoteEvent(1, unknownTank));
    data::TTankFuelClassChangeRec knownTank;
    knownTank.tn = 1;
    knownTank.nfc = 5;
    D().ApplyRemoteEvent(1, knownTank);
    EXPECT_EQ(D().Forecourt().tanks.Find(1)->FuelClass, 5);
    const double incomingBefore = D().Forecourt().tanks.Find(2)->Incomings;
    data::TEndProductInputOrOutputRec delivery;
    delivery.tn = 2;
    delivery.isinp = true;
    delivery.dqt = 5000000;
    delivery.qty = 4990000;
    D().ApplyRemoteEvent(1, delivery);
    data::TDeleteProductInputOrOutputRec deleted;
    deleted.tn = 2;
    deleted.isinp = true;
    deleted.docqty = 1000000;
    deleted.qty = 1000000;
    D().ApplyRemoteEvent(1, deleted);
    EXPECT_DOUBLE_EQ(D().Forecourt().tanks.Find(2)->Incomings - incomingBefore, 3990);
    core::SetOnLogLine(previous);
    int skipped = 0;
    for (const std::string& l : logged)
        skipped += l.find("пропущено") != std::string::npos;
    EXPECT_EQ(skipped, 2);

    // A payment type change moves the sale between kinds and keeps the total.
    const pumps::TProductState* ai92 = D().Forecourt().products.Find(92);
    ASSERT_TRUE(ai92->MainRealization()) << "the station's realization on the main computer";
    auto volumeOf = [&](std::int32_t kind) {
        const pumps::TRealizationInfo* r =
            ai92->MainRealization()->Find(pumps::TRealizationMap::NormalizeKind(kind));
        return r ? r->volume : 0.0;
    };
    const double cashBefore = volumeOf(0), listBefore = volumeOf(0x20000007);
    data::TPaymentTypeChangeRec change;
    change.pn = 1;
    change.tn = 1;
    change.pc = 92;
    change.prc = Currency::FromInt(50);
    change.oqty = change.nqty = 2000;
    change.ocst = change.ncst = Currency::FromInt(100);
    change.opt = 0;
    change.npt = 0x20000007;
    D().ApplyRemoteEvent(1, change);
    EXPECT_DOUBLE_EQ(volumeOf(0) - cashBefore, -2);
    EXPECT_DOUBLE_EQ(volumeOf(0x20000007) - listBefore, 2);
    change.opt = change.npt = 0;
    D().ApplyRemoteEvent(1, change);
    EXPECT_DOUBLE_EQ(volumeOf(0) - cashBefore, -2) << "the same kind before and after cancels out";

    AddAccount(7, 0, 1000, 0);
    ASSERT_TRUE(Account(7));
    data::TAccountDebitRec debit;
    debit.an = 7;
    debit.cc = 3;
    debit.cst = Currency::FromInt(70);
    D().ApplyRemoteEvent(1, debit);
    EXPECT_EQ(views_.shown, (std::vector<std::int32_t>{7}));
    EXPECT_EQ(takers_.calls.size(), 10u) << "every record goes on to the card reader manager";
}

}  // namespace
