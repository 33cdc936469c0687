// Whole scenarios on the demo station as the workstation runs them: its
// data module started over the station database, the demo register printing
// to its tape, the station's own statement accounts and the event log. A
// fuelling sold for cash on a demo pump is changed in the fuel journal to a
// statement account and back; a shop receipt likewise in the ware journal;
// a shop sale is paid from an account chosen by client with a waybill.
// Only the operator's answers are scripted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <set>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/drivers/observable_model.h"
#include "data/db/station_demo.h"
#include "data/events/event_enumeration.h"
#include "data/events/payment_types.h"
#include "data/events/pump_correction_records.h"
#include "data/events/rud_event_log.h"
#include "devices/terminals/bank/tests/bank_test_support.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/plugin_host_db.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "devices/station/fiscal/tests/ecr_worker_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/tests/card_test_doubles.h"
#include "station/cards/tests/started_card_manager.h"
#include "station/data/accounts.h"
#include "station/data/evts.h"
#include "station/data/payment_type_change.h"
#include "station/data/statement_windows.h"
#include "station/data/station_data.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/shop/fuel_sell_journal.h"
#include "station/shop/return_source.h"
#include "station/shop/shop_card_manager.h"
#include "station/shop/shop_open_sales.h"
#include "station/shop/shop_sale_finisher.h"
#include "station/shop/shop_statement_account.h"
#include "station/shop/ware_entry.h"
#include "station/shop/ware_sell_journal.h"

namespace station {
namespace {

using rtl::Currency;
using rtl::Variant;

constexpr std::int32_t kAccount12 = 0x20000000 + 12;
constexpr std::uint32_t kOptShowClient = 0x52000000;  // "Показывать клиента в журнале отпуска нефтепродуктов"
constexpr std::uint32_t kOptListSales = 0x00000200;  // "Разрешить отпуск по ведомостям"
constexpr std::uint32_t kOptListWares = 0x30004000;  // "Разрешить оплату по ведомости"
constexpr std::uint32_t kOptCorrectionReceipts = 0x20000002;  // "Печатать чеки при коррекции типа оплаты"

// The operator's answer in the payment change window.
class TAnsweringChanger final : public IPaymentTypeChanger {
public:
    bool ChangePaymentType(TPaymentChangeArgs& args) override
    {
        asked.push_back(args.code);
        if (answers.empty()) return false;
        args.code = answers.front().first;
        args.waybill = answers.front().second;
        answers.pop_front();
        return true;
    }
    void ShowPaymentTypeDisplay(std::int32_t, bool, bool) override {}
    std::int32_t SelectStatementPayment(std::int32_t, std::int32_t, std::string&) override { return -1; }
    void RefreshPaymentTypeChange() override {}
    std::deque<std::pair<std::int32_t, std::string>> answers;
    std::vector<std::int32_t> asked;
};

// Every box noted; questions answered yes.
class TNotedBoxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        texts.push_back(r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> texts;
};

// The statement windows' questions: the waybill typed, every question yes.
class TTypedWaybill final : public IStatementDialogs {
public:
    void Bell() override { ++bells; }
    void Error(const std::string& text) override { errors.push_back(text); }
    bool Confirm(const std::string&, const std::string&, bool) override { return true; }
    int bells = 0;
    std::vector<std::string> errors;
    std::vector<std::int32_t> receipts;  // the register's transactions
};

class ShopDemoScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::ResetProgramOptions();
        previousDialogs = core::SetDialogService(&boxes);
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        station = data::stationdb::BuildDemoStation(folder + "/station", options);
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        // An organization with a money account of its driver.
        connection->Exec("INSERT INTO clients (ClientCode, ClientName, InStopList, INN) VALUES (3, 'ООО Ромашка', 0, "
                         "'7701234567')");
        connection->Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, ProductCode, AccountName, "
                         "Credit, Debit, IsBlocked, CarNumber) VALUES (12, 3, 0, 0, 'Иванов', 5000, 0, 0, 'А123ВС')");
        evts = std::make_unique<TEvts>();
        data = std::make_unique<TData>(*connection);
        testing::StartDemoData(*data);
        data::TRudEventLogSettings logSettings;
        logSettings.wsid = 0;
        logSettings.isMainComputer = true;
        logSettings.dataDir = logSettings.dbDir = station.StationFolder;
        log = std::make_unique<data::TRudEventLog>(logSettings);
        ASSERT_TRUE(log->Open());
        data->Forecourt().services.eventLog = log.get();
        testing::PostFirstPumpActivations(data->Forecourt());
        for (int i = 0; i < 5; ++i) Turn();

        devices::FreeEcrDriverRegistry();
        devices::RegisterEcrDrivers();
        devices::TEcrServices services;
        services.events = &ecrEvents;
        services.database = connection.get();
        services.dataDir = folder;
        services.eventLog = log.get();
        ecr = std::make_unique<devices::TEcr>(services);
        ecr->Start(1, devices::kDemoEcrKind, "", 0, 0);
        ASSERT_TRUE(ecr->IsPresent()) << ecr->LastError();

        storage = std::make_unique<data::TShopStorage>(
            [this] { return std::make_unique<data::TDeskShopStorageAdapter>(*connection); }, nullptr);
        std::string error;
        ASSERT_TRUE(storage->Init(true, error)) << error;
        data::SetWareSellLogFolder(folder);
    }
    void TearDown() override
    {
        finisher.reset();
        entry.reset();
        ecr->Stop();
        ecr->WaitForThread(10000);
        ecr.reset();
        devices::FreeEcrDriverRegistry();
        data::SetWareSellLogFolder("");
        data->Forecourt().services.eventLog = nullptr;
        testing::DetachPollers();
        data.reset();
        log.reset();
        connection.reset();
        evts.reset();
        core::SetDialogService(previousDialogs);
        core::ResetProgramOptions();
    }
    void Turn()
    {
        for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->RunOnce();
        pumps::testing::FakeTime::AdvanceMs(100);
        data->PollPumps();
    }
    // A cash fuelling of the dose in ml on the pump, run to its end.
    void SellFuel(pumps::TPump& pump, std::int64_t ml)
    {
        pumps::TJobOrder order;
        order.dose = ml;
        order.prepaid = true;
        const std::int64_t before = pump.LastJob.JobId;
        std::int32_t code = -1;
        ASSERT_TRUE(pump.StartByTerminal(order, &code)) << code;
        for (int i = 0; i < 3000; ++i) {
            Turn();
            if (pump.LastJob.JobId != before && !pump.HasJob() && pump.GetCtlState() == pumps::psIdle) return;
        }
        FAIL() << "the fuelling did not end";
    }
    std::vector<std::string> Tape()
    {
        auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
        return demo ? demo->Tape()->RingEntries() : std::vector<std::string>{};
    }
    // The tape printed since it had tapeBefore entries, once a receipt with
    // the heading and the receipts after it were cut there (or after 20 s):
    // the printer works on its own thread, and a test that looked at the
    // tape after the first cut missed the second receipt under load.
    std::string Printed(const std::string& heading, std::size_t tapeBefore, int receipts = 1)
    {
        std::string text;
        dispatcher->WaitUntil(
            [&] {
                text.clear();
                const std::vector<std::string> tape = Tape();
                for (std::size_t i = tapeBefore; i < tape.size(); ++i) text += tape[i] + "\n";
                const std::size_t at = text.find(heading);
                return at != std::string::npos && Count(text.substr(at), "отрезка чека") >= receipts;
            },
            20000);
        return text;
    }
    static int Count(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }
    double Num(const std::string& sql, std::vector<Variant> params = {})
    {
        return rtl::VarToDouble(connection->Query(sql, params).Rows.at(0).at(0));
    }
    double AccountDebit() { return Num("SELECT Debit FROM accounts WHERE AccountNumber = 12"); }
    int Records(int type)
    {
        int n = 0;
        auto records = log->Enumeration();
        std::unique_ptr<data::TDataRec> rec;
        while (records && records->Next(rec))
            if (rec && rec->RecType() == type) ++n;
        return n;
    }

    // The sale window's finisher over the shop, the register and the cash.
    void MakeFinisher()
    {
        context.storage = storage.get();
        context.ecr = ecr.get();
        context.showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
        context.confirm = [](const std::string&, const std::string&) { return true; };
        pending = std::make_unique<TShopPendingRecords>(folder + "/pending");
        TShopRecordServices rs;
        rs.eventLog = log.get();
        rs.cash = &data->OwnCash();
        rs.pending = pending.get();
        rs.tell = [this](const std::string& text, const std::string&) { errors.push_back(text); };
        finisher = std::make_unique<TShopSaleFinisher>(context, rs);
        TWareEntryServices es;
        es.beep = [this](const std::string& text) { errors.push_back(text); };
        es.showError = context.showError;
        es.confirm = context.confirm;
        entry = std::make_unique<TWareEntry>(*storage, es);
    }
    // The sale of the entered lines to its record, through the register.
    bool FinishSale()
    {
        finisher->Accept(entry->Lines());
        return DeliverReceipts();
    }
    // The register's receipts handed to the chain as the window does, to
    // the chain's end.
    bool DeliverReceipts()
    {
        for (int i = 0; i < 4 && finisher->Busy(); ++i)
            if (!DeliverReceipt()) return false;
        return !finisher->Busy();
    }
    bool DeliverReceipt()
    {
        auto* receipt = dynamic_cast<TReceiptStateHandler*>(finisher->Current());
        if (!receipt || receipt->EcrTranId() < 0) return false;
        const std::int32_t tid = receipt->EcrTranId();
        dispatcher->WaitUntil([&] { return ecrEvents.Find(tid) != nullptr; }, 20000);
        const devices::TEcrEventRef e = ecrEvents.Find(tid);
        return e && finisher->HandleEcrEvent(*e);
    }
    // The ware journal's ports as the workstation gives them.
    TWareSellJournalLogic WareJournal()
    {
        TWareJournalServices s;
        s.option = [this](std::uint32_t code) { return optionsOn.count(code) != 0; };
        s.shiftOpen = [this] { return data->IsRelayInProgress(); };
        s.adminMode = [] { return false; };
        s.paymentDisplayName = [this](std::int32_t c) {
            std::string text = std::to_string(c);
            data->GetPaymentTypeName(c, false, text);
            return text;
        };
        s.changer = &changer;
        wareAccounts = StationJournalAccounts(*data);
        s.accounts = wareAccounts.get();
        s.cash = &data->OwnCash();
        s.eventLog = log.get();
        s.registerReceipt = [this](const data::TWareCheck& check, std::int32_t payment, bool isReturn,
                                   std::string& error) {
            ++wareReceipts;
            return RegisterCheckOnEcr(*ecr, *storage, check, payment, isReturn, true, error);
        };
        s.showError = [this](const std::string& t, const std::string&) { errors.push_back(t); };
        s.showBigError = [this](const std::string& t, const std::string&) { errors.push_back(t); };
        s.journalChanged = [this] { evts->FuelSellJournalChanged.Signal(nullptr); };
        return TWareSellJournalLogic(*storage, *connection, data->Wsid(), s);
    }

    // The fuel journal's ports as the workstation gives them.
    TFuelSellJournalLogic FuelJournal()
    {
        TFuelJournalSettings settings;
        settings.pumpCount = data->Forecourt().pumps.Count();
        settings.ecrCapabilities = ecr->GetCapabilities();
        TFuelJournalServices s;
        s.option = [this](std::uint32_t code) { return optionsOn.count(code) != 0; };
        s.shiftOpen = [this] { return data->IsRelayInProgress(); };
        s.adminMode = [] { return false; };
        s.pump = [this](std::int32_t no, std::int32_t& side, std::string& product) {
            pumps::TPump* pump = data->Forecourt().pumps.Find(no);
            if (!pump) return false;
            side = pump->FpID();
            product = pump->GetProductName();
            return true;
        };
        s.accountCarNumber = [this](std::int32_t id) { return data->GetListAccountCarNumber(id); };
        s.accountClientName = [this](std::int32_t id) { return data->GetListAccountClientName(id); };
        s.showError = [this](const std::string& t, const std::string&) { errors.push_back(t); };
        s.showInfo = [this](const std::string& t, const std::string&) { errors.push_back(t); };
        s.confirm = [](const std::string&, const std::string&) { return true; };
        s.journalChanged = [this] { evts->FuelSellJournalChanged.Signal(nullptr); };
        s.changer = &changer;
        fuelAccounts = StationFuelJournalAccounts(*data);
        s.accounts = fuelAccounts.get();
        BindStationFuelJournalModels(*data, s);
        s.paymentCategory = [this](std::int32_t type) { return data->PaymentRules().GetPaymentCategory(type, -1); };
        s.isFiscal = [this](std::int32_t type) {
            return data->PaymentRules().IsFiscalPaymentType(type, -1, false) &&
                   !data->PaymentRules().IsNonFiscalPaymentType(type, -1);
        };
        s.logPaymentTypeChange = [this](const TFuelJournalRow& before, const TFuelJournalRow& after) {
            data::TPaymentTypeChangeRec rec;
            FillPaymentTypeChangeRecord(before, after, rec);
            rec.SetTime(rtl::Now());
            log->LogPaymentTypeChange(rec, before.eventGroupId);
        };
        s.registerFuelReceipt = [this](const TFuelJournalRow& row, bool isReturn, std::string& error) {
            pumps::TFuelReceipt r;
            FillFuelJournalReceipt(row, r);
            const std::int32_t id = isReturn ? ecr->RegisterFuelReturn(r) : ecr->RegisterFuelSale(r);
            receipts.push_back(id);
            if (id < 0) error = ecr->LastError();
            return id >= 0;
        };
        return TFuelSellJournalLogic(*connection, data->Wsid(), settings, s);
    }

    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    devices::testing::ScopedDispatcher dispatcher;
    TNotedBoxes boxes;
    core::IDialogService* previousDialogs = nullptr;
    std::string folder;
    data::stationdb::TDemoStation station;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<TEvts> evts;
    std::unique_ptr<TData> data;
    std::unique_ptr<data::TRudEventLog> log;
    devices::TEcrEvents ecrEvents;
    std::unique_ptr<devices::TEcr> ecr;
    std::unique_ptr<data::TShopStorage> storage;
    TShopSaleContext context;
    std::unique_ptr<TShopPendingRecords> pending;
    std::unique_ptr<TWareEntry> entry;
    std::unique_ptr<TShopSaleFinisher> finisher;
    std::unique_ptr<IJournalAccounts> wareAccounts;
    std::unique_ptr<IShopAccount> shopAccount;
    int wareReceipts = 0;
    std::unique_ptr<IFuelJournalAccounts> fuelAccounts;
    TAnsweringChanger changer;
    std::set<std::uint32_t> optionsOn;
    std::vector<std::string> errors;
    std::vector<std::int32_t> receipts;  // the register's transactions
};

TEST_F(ShopDemoScenario, AFuellingSoldForCashIsChangedToAStatementAccountAndBack)
{
    pumps::TPump& pump = *data->Forecourt().pumps.Find(1);
    ASSERT_EQ(pump.GetCtlState(), pumps::psIdle);
    const Currency price = pump.GetPrice();
    const Currency cost = Currency::FromDouble(10 * price.ToDouble());
    SellFuel(pump, 10000);
    ASSERT_EQ(Num("SELECT COUNT(*) FROM output"), 1);
    {
        // The fuelling's own cash receipt, as the pump's sale prints it: the
        // register then holds the cash a return pays out.
        TFuelSellJournalLogic before = FuelJournal();
        before.Show();
        ASSERT_EQ(before.Rows().size(), 1u);
        pumps::TFuelReceipt r;
        FillFuelJournalReceipt(before.Rows()[0], r);
        ASSERT_GE(ecr->RegisterFuelSale(r), 0) << ecr->LastError();
        const std::string saleReceipt = Printed("КАССОВЫЙ ЧЕК/ПРИХОД\n", 0);
        ASSERT_NE(saleReceipt.find("ТРК 1: АИ-92"), std::string::npos) << saleReceipt;
        connection->Exec("UPDATE output SET CheckPrinted = 1");
    }
    const double cashVolume = pump.Shift.cashVolume;
    const Currency cash = data->OwnCash().GetCashInDrawer();
    EXPECT_DOUBLE_EQ(cashVolume, 10);

    int changes = 0;
    core::TDependent listener;
    listener.OnUpdate = [&](core::TDependent*, void*) { ++changes; };
    listener.SetModel(&evts->FuelSellJournalChanged);

    optionsOn = {kOptCorrectionReceipts, kOptShowClient};
    TFuelSellJournalLogic journal = FuelJournal();
    journal.Show();
    ASSERT_EQ(journal.Rows().size(), 1u);
    EXPECT_EQ(journal.Rows()[0].paymentName, "Нал");
    EXPECT_TRUE(journal.MayChangePayment(journal.Rows()[0]));

    // Cash to the account with a waybill: the row, the pump's and the
    // product's figures, the account's debit, the register's return of the
    // cash receipt and the change's record.
    std::size_t tape = Tape().size();
    receipts.clear();
    changer.answers = {{kAccount12, "ПЛ-15"}};
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Num("SELECT PaymentType FROM output"), kAccount12);
    EXPECT_EQ(rtl::VarToStr(connection->Query("SELECT WayBillNumber FROM output").Rows.at(0).at(0)), "ПЛ-15");
    EXPECT_EQ(Num("SELECT EcrSection FROM output"), pump.GetEcrSection(kAccount12, -1));
    EXPECT_DOUBLE_EQ(pump.Shift.cashVolume, 0) << "the cash sale taken out of the pump's figures";
    EXPECT_DOUBLE_EQ(AccountDebit(), cost.ToDouble());
    EXPECT_EQ(data->OwnCash().GetCashInDrawer(), cash - cost) << "the cash went out of the drawer";
    ASSERT_EQ(receipts.size(), 1u) << "the register's return of the cash receipt";
    const std::string returned = Printed("КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА", tape);
    EXPECT_NE(returned.find("КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА"), std::string::npos) << returned;
    EXPECT_NE(returned.find("ТРК 1: АИ-92"), std::string::npos) << returned;
    EXPECT_NE(returned.find("10,000 X "), std::string::npos) << returned;
    EXPECT_EQ(Records(data::TypeCode(data::TPaymentTypeChangeRec::kType)), 1);
    EXPECT_GE(changes, 1) << "FuelSellJournalChanged";
    EXPECT_EQ(journal.Rows()[0].clientName, "ООО Ромашка");

    // And back to cash: the account credited, the cash back, a sale receipt.
    tape = Tape().size();
    changes = 0;
    changer.answers = {{0, ""}};
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(Num("SELECT PaymentType FROM output"), 0);
    EXPECT_DOUBLE_EQ(pump.Shift.cashVolume, 10);
    EXPECT_DOUBLE_EQ(AccountDebit(), 0) << "credited back";
    EXPECT_EQ(data->OwnCash().GetCashInDrawer(), cash);
    ASSERT_EQ(receipts.size(), 2u) << "the register's sale for cash";
    const std::string sold = Printed("КАССОВЫЙ ЧЕК/ПРИХОД\n", tape);
    EXPECT_NE(sold.find("КАССОВЫЙ ЧЕК/ПРИХОД"), std::string::npos) << sold;
    EXPECT_EQ(sold.find("ВОЗВРАТ"), std::string::npos) << sold;
    EXPECT_EQ(Records(data::TypeCode(data::TPaymentTypeChangeRec::kType)), 2);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The by-client statement choice of a ware sale: the organization typed,
// the plate, the waybill; the sale is debited on the station's account.
TEST_F(ShopDemoScenario, AStatementSaleChosenByClientWithAWaybillDebitsTheAccount)
{
    MakeFinisher();
    TListByClientSelection choice(TStatementStep{0}, TStatementOptions{}, true);
    choice.Load(*connection);
    TTypedWaybill dialogs;
    using R = TListByClientSelection::TResult;
    R result = R::Stay;
    for (const char* key : {"р", "о", "м", "\n", "А", "1", "\n", "П", "Л", "-", "1", "5", "\n"})
        result = std::string(key) == "\n" ? choice.Advance(dialogs) : (choice.Type(key, dialogs), R::Stay);
    ASSERT_EQ(result, R::Ok) << "step " << choice.Step() << ", bells " << dialogs.bells;
    EXPECT_EQ(choice.ChosenAccount(), 12);
    EXPECT_EQ(choice.WaybillText(), "ПЛ-15");

    ASSERT_TRUE(entry->AddHotKeyWare(2)) << "coffee by F2";
    const Currency total = entry->Total();
    finisher->paymentType = 0x20000000 + choice.ChosenAccount();
    finisher->waybillNumber = choice.WaybillText();
    TStatementAccountChoice chosen = ChooseStatementAccount(*data, finisher->paymentType);
    ASSERT_FALSE(chosen.refusal) << chosen.refusal->text;
    ASSERT_TRUE(chosen.account);
    shopAccount = std::move(chosen.account);
    EXPECT_EQ(shopAccount->ClientName(), "ООО Ромашка");
    EXPECT_EQ(shopAccount->ClientInn(), "7701234567");
    EXPECT_EQ(shopAccount->CarNumber(), "А123ВС");
    context.account = shopAccount.get();
    const std::size_t tape = Tape().size();
    ASSERT_TRUE(FinishSale()) << (errors.empty() ? "" : errors.back());
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The receipt's buyer is the account's client, by name and tax number.
    const std::string receipt = Printed("КАССОВЫЙ ЧЕК/ПРИХОД\n", tape);
    EXPECT_NE(receipt.find("ООО Ромашка"), std::string::npos) << receipt;
    EXPECT_NE(receipt.find("ИНН покупателя: 7701234567"), std::string::npos) << receipt;
    EXPECT_DOUBLE_EQ(AccountDebit(), total.ToDouble()) << "the account debited with the sale";
    const auto check = storage->LoadWareCheck(finisher->LastCheckId());
    ASSERT_TRUE(check);
    EXPECT_EQ(check->paymentId, kAccount12);
    EXPECT_EQ(check->waybillNumber, "ПЛ-15");
    EXPECT_EQ(data->OwnCash().shopCashSales, Currency()) << "no cash taken";

    // An account the station does not know is refused, with no account.
    const TStatementAccountChoice unknown = ChooseStatementAccount(*data, 0x20000000 + 99);
    EXPECT_TRUE(unknown.refusal);
    EXPECT_FALSE(unknown.account);
}

// A shop receipt sold for cash on the demo register, changed in the ware
// journal to the account and back: the receipt's payment, the account,
// the drawer and the register's receipts of each direction.
// The plug-ins see a shop receipt before it is printed: its lines with the
// unit price before the discount and the amount after it, the payment and
// the cash given; the lines of their text are printed among the receipt's
// extra lines.
TEST_F(ShopDemoScenario, ThePluginsSeeAReceiptBeforeItIsPrintedAndAddTheirLines)
{
    struct TSeen {
        bool isReturn = true;
        std::int32_t payment = -1;
        double cash = -1;
        std::vector<TShopSaleContext::TPluginReceiptLine> lines;
    } seen;
    context.receiptPlugins = [&seen](bool isReturn, std::int32_t payment, double cash,
                                     const std::vector<TShopSaleContext::TPluginReceiptLine>& lines) {
        seen = {isReturn, payment, cash, lines};
        return std::string("Бонусов начислено: 5\r\nСпасибо за покупку");
    };
    MakeFinisher();
    ASSERT_TRUE(entry->AddHotKeyWare(1)) << "water by F1";
    ASSERT_TRUE(entry->AddHotKeyWare(1));
    const Currency total = entry->Total();
    finisher->paidSumField = Currency::FromInt(100);
    const std::size_t tape = Tape().size();
    ASSERT_TRUE(FinishSale()) << (errors.empty() ? "" : errors.back());
    EXPECT_FALSE(seen.isReturn);
    EXPECT_EQ(seen.payment, 0);
    EXPECT_DOUBLE_EQ(seen.cash, 100);
    double amounts = 0;
    for (const auto& l : seen.lines) {
        EXPECT_DOUBLE_EQ(l.unitPrice, 45) << l.wareCode;
        amounts += l.amount;
    }
    ASSERT_FALSE(seen.lines.empty());
    EXPECT_DOUBLE_EQ(amounts, total.ToDouble());
    const std::string printed = Printed("КАССОВЫЙ ЧЕК/ПРИХОД\n", tape);
    EXPECT_NE(printed.find("Бонусов начислено: 5"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Спасибо за покупку"), std::string::npos) << printed;
}

TEST_F(ShopDemoScenario, AShopReceiptSoldForCashIsChangedToAStatementAccountAndBack)
{
    MakeFinisher();
    ASSERT_TRUE(entry->AddHotKeyWare(1)) << "water by F1";
    const Currency total = entry->Total();
    finisher->paidSumField = total;
    ASSERT_TRUE(FinishSale()) << (errors.empty() ? "" : errors.back());
    const std::int32_t checkId = finisher->LastCheckId();
    const Currency cash = data->OwnCash().shopCashSales;
    EXPECT_EQ(cash, total);

    int changes = 0;
    core::TDependent listener;
    listener.OnUpdate = [&](core::TDependent*, void*) { ++changes; };
    listener.SetModel(&evts->FuelSellJournalChanged);
    optionsOn = {kOptCorrectionReceipts, kOptListSales, kOptListWares};
    TWareSellJournalLogic journal = WareJournal();
    journal.RefreshData();
    ASSERT_EQ(journal.Rows().size(), 1u);
    journal.SetCurrent(0);
    ASSERT_TRUE(journal.PaymentEnabled());

    std::size_t tape = Tape().size();
    changer.answers = {{kAccount12, "ПЛ-16"}};
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(storage->LoadWareCheck(checkId)->paymentId, kAccount12);
    EXPECT_DOUBLE_EQ(AccountDebit(), total.ToDouble());
    EXPECT_EQ(data->OwnCash().shopCashSales, Currency()) << "the receipt's cash went out of the drawer";
    EXPECT_EQ(wareReceipts, 1) << "the cash receipt returned";
    const std::string returned = Printed("КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА", tape);
    EXPECT_NE(returned.find("Вода питьевая 0,5 л"), std::string::npos) << returned;
    EXPECT_GE(changes, 1) << "FuelSellJournalChanged";

    tape = Tape().size();
    changes = 0;
    changer.answers = {{0, ""}};
    journal.SetCurrent(0);
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(storage->LoadWareCheck(checkId)->paymentId, 0);
    EXPECT_DOUBLE_EQ(AccountDebit(), 0) << "credited back";
    EXPECT_EQ(data->OwnCash().shopCashSales, cash);
    EXPECT_EQ(wareReceipts, 2) << "the cash sale again";
    const std::string sold = Printed("КАССОВЫЙ ЧЕК/ПРИХОД\n", tape);
    EXPECT_NE(sold.find("Вода питьевая 0,5 л"), std::string::npos) << sold;
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A shop sale cut off by a kill between its stock step and its recording:
// the window and its chain die with the program while the register hangs
// in the receipt (its hang-up box up) or after the receipt printed but
// before its event was taken. The next start settles what is open: without
// a printed receipt the ware's stock comes back and nothing else stays of
// the sale (before, the stock stayed one lower with no sale, no check and
// no receipt); with one the wares stay sold and the operator is told. A
// sale recorded leaves nothing open.
TEST_F(ShopDemoScenario, ASaleCutOffByAKillIsSettledAtTheNextStart)
{
    struct Row {
        const char* name;
        bool hang;       // the register hangs in the receipt
        bool recorded;   // the chain ran to its recording before the end
        bool restored;   // the start gives the stock back
        bool told;       // the start tells the operator
    } rows[] = {
        {"killed while its receipt prints", true, false, true, false},
        {"killed after the receipt printed, before its recording", false, false, false, true},
        {"recorded before the end: nothing is open", false, true, false, false},
    };
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
    ASSERT_TRUE(demo);
    const std::string openFolder = folder + "/pending";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MakeFinisher();
        TShopOpenSales open(openFolder);
        context.openSales = &open;
        ASSERT_TRUE(entry->AddHotKeyWare(1)) << "water by F1";
        const std::int32_t code = entry->Lines().at(0).Code;
        const auto stock = [&] { return Num("SELECT Amount FROM Wares WHERE Code = ?", {Variant(code)}); };
        const double before = stock();
        const double checksBefore = Num("SELECT COUNT(*) FROM WareChecks");
        finisher->paidSumField = entry->Total();
        demo->Tape()->SetHangUp(r.hang);
        finisher->Accept(entry->Lines());
        auto* receipt = dynamic_cast<TReceiptStateHandler*>(finisher->Current());
        ASSERT_TRUE(receipt && receipt->EcrTranId() >= 0) << (errors.empty() ? "" : errors.back());
        const std::int32_t tid = receipt->EcrTranId();
        EXPECT_DOUBLE_EQ(stock(), before - 1) << "the stock step ran";
        if (r.recorded)
            ASSERT_TRUE(DeliverReceipts());
        else if (!r.hang) {
            ASSERT_TRUE(dispatcher->WaitUntil([&] { return ecrEvents.Find(tid) != nullptr; }, 20000));
        }
        EXPECT_EQ(open.IsOpen(), !r.recorded);
        // The program ends without a word: its window and chain are gone.
        finisher.reset();
        entry.reset();
        context.openSales = nullptr;

        // The next start, the register still hung where it hangs.
        std::vector<std::string> told;
        TOpenSaleSettling settling;
        settling.perform = [&](const std::vector<data::TWareForOp>& back, std::string& error) {
            data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
            op.lines = back;
            const data::TWareOpResult result = storage->Perform(op, 0);
            error = result.errorText;
            return result.ok;
        };
        settling.printed = [&](std::int32_t t, rtl::TDateTime since) {
            auto records = log->Enumeration();
            return records && ShopReceiptPrinted(*records, 0, t, since);
        };
        settling.tell = [&](const std::string& text) { told.push_back(text); };
        const TShopOpenSales next(openFolder);
        EXPECT_EQ(SettleOpenShopSales(next, settling), r.restored ? 1 : 0);
        EXPECT_DOUBLE_EQ(stock(), r.restored ? before : before - 1);
        EXPECT_EQ(Num("SELECT COUNT(*) FROM WareChecks") - checksBefore, r.recorded ? 1 : 0);
        EXPECT_EQ(told.size(), r.told ? 1u : 0u);
        EXPECT_TRUE(next.Left().empty()) << "settled once";
        EXPECT_EQ(SettleOpenShopSales(next, settling), 0) << "nothing doubled at a second start";
        EXPECT_DOUBLE_EQ(stock(), r.restored ? before : before - 1);

        demo->Tape()->SetHangUp(false);
        ASSERT_TRUE(dispatcher->WaitUntil([&] { return ecr->IsIdle(); }, 20000));
        dispatcher->ProcessPending();
        errors.clear();
    }
}

// A discounted receipt changed to a statement account and back to cash:
// the receipts the register prints again carry the prices paid, their
// totals the sale's and the discount beside them.
TEST_F(ShopDemoScenario, ADiscountedShopReceiptChangedToAnAccountAndBackPrintsWhatWasPaid)
{
    MakeFinisher();
    entry->linePrice = [](const TSaleLine& line) { return line.OrigPrice - Currency::FromDouble(4.5); };
    ASSERT_TRUE(entry->AddHotKeyWare(1)) << "water by F1";
    ASSERT_TRUE(entry->AddHotKeyWare(2));
    entry->linePrice = nullptr;
    const Currency total = entry->Total();
    finisher->paidSumField = total;
    ASSERT_TRUE(FinishSale()) << (errors.empty() ? "" : errors.back());
    char totalText[32];
    std::snprintf(totalText, sizeof totalText, "=%.2f", total.ToDouble());
    auto totalLine = [](const std::string& receipt) {
        const std::size_t at = receipt.find("ИТОГО (");
        return at == std::string::npos ? std::string() : receipt.substr(at, receipt.find('\n', at) - at);
    };

    optionsOn = {kOptCorrectionReceipts, kOptListSales, kOptListWares};
    TWareSellJournalLogic journal = WareJournal();
    journal.RefreshData();
    ASSERT_EQ(journal.Rows().size(), 2u) << "a row for each ware of the receipt";
    journal.SetCurrent(0);
    std::size_t tape = Tape().size();
    changer.answers = {{kAccount12, "ПЛ-17"}};
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    // A return receipt for each ware, at the price paid for it.
    const std::string returned = Printed("КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА", tape, 2);
    for (const char* paid : {"=40.50", "=1195.50"})
        EXPECT_NE(returned.find(paid), std::string::npos) << paid << "\n" << returned;

    tape = Tape().size();
    changer.answers = {{0, ""}};
    journal.SetCurrent(0);
    ASSERT_TRUE(journal.ChangePayment()) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(wareReceipts, 2);
    const std::string sold = Printed("КАССОВЫЙ ЧЕК/ПРИХОД\n", tape);
    EXPECT_NE(totalLine(sold).find(totalText), std::string::npos) << sold;
    EXPECT_NE(sold.find("Общая скидка =9.00"), std::string::npos) << "4.50 off each ware\n" << sold;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The station database as the bank terminal's driver reads it.
class TStationHostDatabase final : public terminals::IPluginHostDatabase {
public:
    explicit TStationHostDatabase(db::IDeskConnection& c) : c_(c) {}
    std::int32_t Version() override { return 18; }
    std::int32_t WorkstationId() override { return 0; }
    std::vector<data::TDataRow> Query(const std::string& sql) override
    {
        std::vector<data::TDataRow> rows;
        const db::TDeskRows r = c_.Query(sql);
        for (const auto& values : r.Rows) {
            data::TDataRow row;
            for (std::size_t i = 0; i < r.Columns.size(); ++i) row.Set(r.Columns[i], values[i]);
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    db::IDeskConnection& c_;
};

// The return's sale receipt chosen as the window "Выбор чека продажи"
// would: the newest receipt of the wares, its terminal from the card
// manager; the operator's answer to the question is the test's.
class TNewestReceiptPorts final : public IReturnSourcePorts {
public:
    TNewestReceiptPorts(data::TShopStorage& storage, TCardReaderManager& cards) : storage_(storage), cards_(cards) {}
    bool SelectReceipt(TRetWareList& wares, TReturnReceiptChoice& choice) override
    {
        TReturnReceiptSelection selection(storage_, 0, wares, std::nullopt, ReturnReceiptNamesOf(cards_, nullptr));
        selection.Load();
        if (selection.Receipts().empty() || !selection.OkEnabled()) return false;
        offered = selection.Receipts().front().paymentName;
        choice = selection.Choose(false);
        return true;
    }
    std::optional<TReturnTerminal> Terminal(std::int32_t id) override { return ReturnTerminalOf(cards_, id); }
    bool Confirm(const std::string& text, const std::string&) override
    {
        questions.push_back(text);
        return answer;
    }
    void Error(const std::string& text, const std::string&) override { errors.push_back(text); }
    bool answer = true;
    std::string offered;
    std::vector<std::string> questions, errors;

private:
    data::TShopStorage& storage_;
    TCardReaderManager& cards_;
};

constexpr std::int32_t kBankTerminal = 1;
constexpr std::int32_t kBankCardPayment = 0x50000005;

// A sale of two wares paid by bank card on the bank terminal's emulator,
// then the return of one line against its receipt: the return asks to
// return every line; no leaves the lines, yes returns the whole receipt
// through the emulator's refund.
TEST_F(ShopDemoScenario, ABankCardSaleOnTheEmulatorIsReturnedWholeAgainstItsReceipt)
{
    MakeFinisher();
    ::station::testing::Boxes cardBoxes;
    core::IDialogService* before = core::SetDialogService(&cardBoxes);
    ::setenv("NR_DB_DIR", station.DbFolder.c_str(), 1);
    std::ofstream(station.DbFolder + "pilot1.ini", std::ios::binary) << "[pilot_nt]\r\nInterCallDelay=0\r\n[debug]\r\nForceEMU=1\r\n";
    TStationHostDatabase hostDb(*connection);
    terminals::SetPluginHostDatabase(&hostDb);
    terminals::testing::ScriptedDialogs bank;
    bank.answer = [&bank](std::vector<terminals::TInputState>& s) {
        const std::string& title = bank.dialogs.back().title;
        if (title.rfind("Оплата по карте", 0) == 0) {
            s[0].checked = true;
            s[5].text = "0";
        } else if (title.rfind("Возврат", 0) == 0) {
            s[1].text = "0";
        }
        return true;
    };
    terminals::TCardReaderDriverManager drivers;
    drivers.LoadDrivers(folder + "/no-drivers");
    terminals::TCardTermDescriptor d;
    d.termID = kBankTerminal;
    d.termName = terminals::kPilotDriverName;
    d.userTermName = "Сбербанк";
    d.flags = 0x10;
    d.cashCardPaymentID = 4;  // 0x50000005
    drivers.SetTerminals({d});
    {
        ::station::testing::TStartedCardManager started(*dispatcher.operator->(), drivers, station.DbFolder,
                                                        station.StationFolder);
        TCardReaderManager& manager = started.Manager();
        ASSERT_TRUE(started.Started())
            << (cardBoxes.shown.empty() ? std::string("no box") : cardBoxes.shown.back());
        TShopCardManager cards(manager, *dispatcher.operator->());
        cards.SetResultSink([&](const TShopCardResult& r) { return finisher->HandleCardEvent(r); });
        context.cards = &cards;

        // The sale: the bank step waits for the emulator's payment.
        ASSERT_TRUE(entry->AddHotKeyWare(1)) << "water by F1";
        ASSERT_TRUE(entry->AddHotKeyWare(3)) << "chocolate by F3";
        const Currency total = entry->Total();
        finisher->paymentType = kBankCardPayment;
        finisher->terminal = kBankTerminal;
        finisher->Accept(entry->Lines());
        ASSERT_TRUE(finisher->Busy());
        EXPECT_STREQ(finisher->Current()->LogName(), "TBankCardPaymentStateHandler");
        ASSERT_TRUE(dispatcher->WaitUntil(
            [&] { return !finisher->Busy() || dynamic_cast<TReceiptStateHandler*>(finisher->Current()); }, 20000));
        ASSERT_TRUE(DeliverReceipts()) << (errors.empty() ? "" : errors.back());
        const std::int32_t sale = finisher->LastCheckId();
        const auto sold = storage->LoadWareCheck(sale);
        ASSERT_TRUE(sold);
        EXPECT_EQ(sold->paymentId, kBankCardPayment);
        EXPECT_EQ(sold->checkTotal, total);
        EXPECT_EQ(cards.PendingCount(), 0u);
        ASSERT_FALSE(bank.dialogs.empty());
        EXPECT_EQ(bank.dialogs.front().title.rfind("Оплата по карте", 0), 0u) << bank.dialogs.front().title;

        // The return of the water alone against that receipt.
        TSaleLines lines = {entry->Lines().at(0)};
        TNewestReceiptPorts ports(*storage, manager);
        ports.answer = false;
        TReturnSourceResult source;
        EXPECT_FALSE(ChooseSaleCheck(*storage, lines, ports, source)) << "no: the return does not go on";
        ASSERT_EQ(ports.questions.size(), 1u) << (ports.errors.empty() ? "" : ports.errors.back());
        EXPECT_EQ(ports.questions[0], "Продажа была оплачена по банковской карте. Можно вернуть только все позиции "
                                      "чека сразу.\r\nВыполнить возврат всех позиций?");
        EXPECT_EQ(lines.size(), 1u) << "the lines stay as they were";
        ports.answer = true;
        ASSERT_TRUE(ChooseSaleCheck(*storage, lines, ports, source));
        EXPECT_TRUE(source.linesReplaced);
        ASSERT_EQ(lines.size(), 2u) << "every line of the receipt";
        EXPECT_EQ(source.paymentType, kBankCardPayment);
        EXPECT_EQ(source.terminal, kBankTerminal);

        const std::size_t dialogsBefore = bank.dialogs.size();
        finisher->isReturn = true;
        finisher->returnSource.checkId = source.choice.receiptId;
        finisher->returnSource.cardTransId = source.choice.cardTransId;
        finisher->paymentType = source.paymentType;
        finisher->terminal = source.terminal;
        finisher->paidSumField.reset();
        finisher->Accept(lines);
        ASSERT_TRUE(finisher->Busy());
        ASSERT_TRUE(dispatcher->WaitUntil(
            [&] { return !finisher->Busy() || dynamic_cast<TReceiptStateHandler*>(finisher->Current()); }, 20000));
        ASSERT_TRUE(DeliverReceipts()) << (errors.empty() ? "" : errors.back());
        // One return receipt per line, each paid back to the card.
        const std::string tapeText = Printed("КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА", 0, 2);
        EXPECT_EQ(Count(tapeText, "КАССОВЫЙ ЧЕК/ПРИХОД\n"), 1) << tapeText;
        EXPECT_EQ(Count(tapeText, "КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА"), 2) << tapeText;
        EXPECT_EQ(Count(tapeText, "Карта № ************1234"), 3) << tapeText;
        bool refunded = false;
        for (std::size_t i = dialogsBefore; i < bank.dialogs.size(); ++i)
            refunded = refunded || bank.dialogs[i].title.rfind("Возврат", 0) == 0;
        EXPECT_TRUE(refunded) << "the emulator asked for the refund";
        const auto back = storage->LoadWareCheck(sale);
        ASSERT_TRUE(back);
        for (const data::TWareCheckPos& p : back->positions)
            EXPECT_DOUBLE_EQ(p.returnedAmount, p.amount) << p.wareCode;
        EXPECT_EQ(Num("SELECT COUNT(*) FROM WareChecks WHERE IsReturn = 1 AND PaymentID = ?", {Variant(kBankCardPayment)}),
                  1);
        context.cards = nullptr;
        manager.Shutdown();
    }
    terminals::SetPluginHostDatabase(nullptr);
    ::unsetenv("NR_DB_DIR");
    core::SetDialogService(before);
}

}  // namespace
}  // namespace station
