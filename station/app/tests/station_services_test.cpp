// The station services joined to a demo station, headless: the event log,
// the demo register and the card manager (no terminals) are started over
// the data module, a cash fuelling runs to its end on the test's thread and
// clock, the shift opens, closes and opens again, and the end takes every
// service back in order.
#include <gtest/gtest.h>

#include "data/events/application_records.h"
#include "data/report/prepared_report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/relay_state.h"
#include "data/db/station_demo.h"
#include "data/events/event_enumeration.h"
#include "data/events/record_type_codes.h"
#include "data/events/rud_event_log.h"
#include "data/modules/rud_db_adapter.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/shell_services.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/ecr_operations.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/card_host_services.h"
#include "platform/abi/host_callbacks_abi.h"
#include "station/data/app_mode.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/power_events.h"
#include "station/app/pump_grid.h"
#include "station/app/station_services.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_requests.h"
#include "station/cards/host_callbacks.h"
#include "station/plugins/plugin_host.h"
#include "station/data/data_timers.h"
#include "station/data/evts.h"
#include "station/data/start_work.h"
#include "station/data/station_data.h"
#include "station/data/station_log_view.h"

namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;

constexpr std::uint32_t kOptWaitReceiptAtStart = 0x00800000;

// Passes the card readers' shift calls on to the services' hooks and notes
// them.
class TRecordingHooks final : public station::TNoShiftHooks {
public:
    explicit TRecordingHooks(station::IShiftHooks& inner) : inner_(inner) {}
    void CardReadersShiftStarted(bool main, std::int32_t order, rtl::TDateTime start) override
    {
        calls.push_back("started");
        inner_.CardReadersShiftStarted(main, order, start);
    }
    void CardReadersShiftEnded(std::int32_t order, rtl::TDateTime end, rtl::TDateTime start) override
    {
        calls.push_back("ended");
        inner_.CardReadersShiftEnded(order, end, start);
    }
    void ShiftReportMade(const std::string& pageModel) override { inner_.ShiftReportMade(pageModel); }
    std::vector<std::string> calls;

private:
    station::IShiftHooks& inner_;
};

class StationServicesRun : public station::testing::ServicesFixture {
protected:
    // The register must be there.
    void SettleRegister()
    {
        ASSERT_TRUE(services->Ecr());
        ServicesFixture::SettleRegister();
    }
};

TEST_F(StationServicesRun, CashFuellingShiftsAndOrderlyEnd)
{
    pumps::TForecourt& fc = data->Forecourt();
    // Everything is joined.
    devices::TEcr* ecr = services->Ecr();
    ASSERT_TRUE(ecr) << "the demo station has the demo register";
    ASSERT_TRUE(ecr->IsPresent()) << ecr->LastError();
    ASSERT_TRUE(dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver()));
    station::TCardReaderManager* cards = &services->Cards();
    data::TRudEventLog* log = &services->EventLog();
    struct Joint {
        const char* name;
        const void* is;
        const void* expected;
    } joints[] = {
        {"pumps' event log", fc.services.eventLog, log},
        {"pumps' register", fc.services.fiscal, static_cast<pumps::IFiscalRegister*>(ecr)},
        {"pumps' cards", fc.services.cards, static_cast<pumps::ICardTransactions*>(cards)},
        {"log's register", log->Services().ecr, static_cast<data::IEventEcr*>(ecr)},
        {"log's card readers", log->Services().cardReaders, static_cast<data::ICardReaderManager*>(cards)},
        {"register operations", devices::EcrOperations().Ecr, ecr},
        {"drivers' port services", station::GetRudTermInterface()->serialPorts,
         static_cast<const void*>(station::GetPluginCallbackTable())},
    };
    for (const Joint& j : joints)
        EXPECT_EQ(j.is, j.expected) << j.name;
    EXPECT_TRUE(cards->TermIds().empty()) << "no terminals, no workers";
    ASSERT_TRUE(data->ShiftServices().hooks);
    TRecordingHooks hooks(*data->ShiftServices().hooks);
    data->ShiftServices().hooks = &hooks;

    // A cash fuelling of 2.5 l on the first dispenser; its start waits for
    // the receipt, so the job goes on only once the receipt's event has
    // reached the pump.
    pumps::testing::OptionGuard waitForTheReceipt(kOptWaitReceiptAtStart, true);
    ASSERT_TRUE(core::WaitReceiptPrintOnPumpStart());
    pumps::TPump* pump = fc.fuelingPoints.Items().front()->EnabledPumps().front();
    for (int i = 0; i < 50 && pump->GetCtlState() != pumps::psIdle; ++i) Turn();
    ASSERT_EQ(pump->GetCtlState(), pumps::psIdle);
    auto* demo = dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver());
    const std::int32_t documentsBefore = demo->DocCounter();
    ASSERT_EQ(station::StartCashFuelling(fc, 1, 2.5, false), "");
    const std::int64_t jobId = pump->Job.JobId;
    ASSERT_NE(jobId, 0);
    std::vector<int> startStages;
    // Subscribed after the services: by the time the receipt's event gets
    // here the services have handed it to the pump.
    int receipts = 0;
    bool startWentOn = false, waitedAtReceipt = false;
    ecr->Events()->Subscribe(&startStages, [&](const devices::TEcrEvent& e) {
        if (e.Result != core::TEcrOperationResult::EorCheckPrinted || e.Tid != pump->EcrTranId)
            return;
        ++receipts;
        // The stage the receipt found the start in: a fast register may
        // print within one turn, before the sampling below sees it.
        waitedAtReceipt = pump->StartStage == 4 || pump->PrevStartStage == 4;
        startWentOn = pump->StartStage != 4;
    });
    // A failed assertion below must not leave this test's locals subscribed
    // for the next test's register events.
    struct Unsubscribe {
        devices::TEcr* ecr;
        const void* key;
        ~Unsubscribe()
        {
            if (ecr) ecr->Events()->Unsubscribe(key);
        }
    } unsubscribe{ecr, &startStages};
    int turns = 0;
    for (; turns < 3000 && (pump->HasJob() || pump->GetCtlState() != pumps::psIdle); ++turns) {
        Turn();
        if (pump->HasJob() && (startStages.empty() || startStages.back() != pump->StartStage))
            startStages.push_back(pump->StartStage);
        if (turns % 20 == 0)
            dispatcher.WaitUntil([&] { return ecr->IsIdle(); }, 20000);
    }
    EXPECT_LT(turns, 3000) << "the fuelling ran to its end\n" << boxes.Texts();
    const bool sampled = std::find(startStages.begin(), startStages.end(), 4) != startStages.end();
    ASSERT_TRUE(sampled || waitedAtReceipt) << "the start waited for the receipt";
    EXPECT_EQ(receipts, 1);
    EXPECT_TRUE(startWentOn) << "the printed receipt's event reached the pump and let the start go on";
    ecr->Events()->Unsubscribe(&startStages);
    unsubscribe.ecr = nullptr;
    EXPECT_EQ(demo->DocCounter(), documentsBefore + 1) << "one receipt on the demo register";
    bool onTape = false;
    for (const std::string& line : demo->Tape()->TapeLines())
        onTape |= line.find("131.00") != std::string::npos;
    EXPECT_TRUE(onTape) << "the tape shows the sale";

    const db::TDeskRows out =
        connection->Query("SELECT \"PumpNo\", \"Amount\", \"Cost\", \"PaymentType\" FROM \"output\"");
    ASSERT_EQ(out.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][0]), 1) << "the first nozzle of the first dispenser";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][1]), 2.5);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(out.Rows[0][2]), 131.0);
    EXPECT_EQ(rtl::VarToInt(out.Rows[0][3]), 0) << "cash";

    // The job's records in the station's event log, under its id.
    std::multiset<int> types;
    auto records = log->Enumeration();
    ASSERT_TRUE(records);
    while (auto rec = records->Next())
        if (rec->EventGroupID() == jobId)
            types.insert(rec->RecType());
    for (data::RecordType t : {data::RecordType::PumpStart, data::RecordType::Output, data::RecordType::EcrOperation})
        EXPECT_EQ(types.count(static_cast<int>(t)), 1u) << "record " << static_cast<int>(t);

    // The shift closes and opens twice: the manager hears every change
    // and takes each new shift of the station.
    std::vector<std::int32_t> shifts{db::StationRelayId(*connection)};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        data->CloseRelay();
        SettleRegister();
        EXPECT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
        // The close left its report's image in the event log; without a
        // windowing layer to make PDF, as a prepared report that reads back.
        int images = 0;
        for (auto all = log->Enumeration(); all;) {
            auto rec = all->Next();
            if (!rec)
                break;
            const auto* image = dynamic_cast<const data::TReportImageRec*>(rec.get());
            if (!image)
                continue;
            ++images;
            EXPECT_EQ(image->rt, data::kReportImageShift);
            ASSERT_EQ(image->rif, data::kReportImagePrepared);
            auto& kept = const_cast<rtl::TMemoryStream&>(image->image);
            rtl::TMemoryStream bytes;
            bytes.WriteBuffer(kept.Memory(), static_cast<std::size_t>(kept.Size()));
            bytes.SetPosition(0);
            EXPECT_FALSE(report::LoadPrepared(bytes).pages.empty());
        }
        EXPECT_EQ(images, 1);
        data->OpenRelay();
        SettleRegister();
        ASSERT_TRUE(data->IsRelayInProgress()) << boxes.Texts();
        shifts.push_back(db::StationRelayId(*connection));
        EXPECT_NE(shifts.back(), shifts[shifts.size() - 2]) << "a new shift";
        EXPECT_EQ(cards->Debits().RelayId(), shifts.back()) << "the opening reached the manager";
    }
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"ended", "started", "ended", "started"}));

    // The end takes every joint back.
    data->ShiftServices().hooks = nullptr;
    services->End();
    EXPECT_FALSE(services->Started());
    EXPECT_FALSE(services->Ecr()) << "register stopped and freed";
    EXPECT_EQ(fc.services.eventLog, nullptr);
    EXPECT_EQ(fc.services.fiscal, nullptr);
    EXPECT_EQ(fc.services.cards, nullptr);
    EXPECT_EQ(devices::EcrOperations().Ecr, nullptr);
    EXPECT_EQ(terminals::CardDriverManager(), nullptr);
    EXPECT_EQ(dispatcher.Publisher().SubscriberCount(station::kMsgCardTranResult), 0u);
    services->End();  // a second end is harmless
}

// Regression: every restart logged "Журнал событий станции не открыт",
// since the start took the opening's answer for "opened" while it told
// whether the office stream had to be made anew. The complaint stays for a
// log that really did not open.
// The shift opening is refused, quietly and with its reason in the log,
// while the mains have failed (power states 2 and 3) or the temperature is
// critical (2 and 3); any other state lets it open.
TEST_F(StationServicesRun, TheShiftOpensOnlyWhileThePowerAndTheTemperatureAllowIt)
{
    struct TCase {
        std::uint32_t power, temperature;
        bool opens;
        const char* logged;
    };
    const TCase cases[] = {
        {1, 1, true, nullptr},
        {2, 1, false, "Операция запрещена ввиду сбоя электропитания"},
        {3, 1, false, "Операция запрещена ввиду сбоя электропитания"},
        {4, 1, true, nullptr},
        {1, 2, false, "Операция запрещена ввиду показаний температурного датчика: критическая температура"},
        {1, 3, false, "Операция запрещена ввиду показаний температурного датчика: критическая температура"},
        {1, 4, true, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.power) + "/" + std::to_string(c.temperature));
        station::TPowerEvents power({});
        power.PowerStateMessage(c.power, 600000);
        power.TemperatureStateMessage(c.temperature | (30u << 8), 600);
        if (data->IsRelayInProgress()) {
            data->CloseRelay();
            SettleRegister();
        }
        ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
        std::vector<std::string> lines;
        core::LogLineHook previous = core::SetOnLogLine([&](const std::string& l) { lines.push_back(l); });
        services->SetPowerEvents(&power);
        boxes.Clear();
        data->OpenRelay();
        SettleRegister();
        services->SetPowerEvents(nullptr);
        core::SetOnLogLine(previous);
        EXPECT_EQ(data->IsRelayInProgress(), c.opens) << boxes.Texts();
        bool logged = false;
        for (const std::string& l : lines) logged |= c.logged && l.find(c.logged) != std::string::npos;
        EXPECT_EQ(logged, c.logged != nullptr);
        if (!c.opens) {
            EXPECT_EQ(boxes.Texts(), "") << "refused without a box";
        }
    }
    // Without the notices nothing forbids it.
    if (data->IsRelayInProgress()) {
        data->CloseRelay();
        SettleRegister();
    }
    data->OpenRelay();
    SettleRegister();
    EXPECT_TRUE(data->IsRelayInProgress());
}

TEST_F(StationServicesRun, TheEventLogComplainsOnlyWhenItDidNotOpen)
{
    const std::string dataDir = station.StationFolder + "data/";
    struct Row {
        const char* name;
        std::function<void()> prepare;
        int complaints;
    };
    const Row rows[] = {
        {"a restart over the log's files", [] {}, 0},
        {"a start without the log's files",
         [&] {
             for (const std::string& file : {dataDir + "dstream", dataDir + "events.rud", station.DbFolder + "events"})
                 std::remove(file.c_str());
         },
         0},
        // Every write to /dev/full fails with "No space left on device".
        {"a start where the office stream cannot be written",
         [&] {
             std::remove((dataDir + "dstream").c_str());
             ASSERT_EQ(symlink("/dev/full", (dataDir + "dstream").c_str()), 0);
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        timers.reset();
        services.reset();
        row.prepare();
        // The register's thread logs too, and may still be in the hook when
        // it is taken back: what it writes to is shared with it.
        struct Noted {
            std::mutex mutex;
            std::vector<std::string> lines;
        };
        const auto noted = std::make_shared<Noted>();
        const core::LogLineHook previous = core::SetOnLogLine([noted](const std::string& l) {
            std::lock_guard lock(noted->mutex);
            noted->lines.push_back(l);
        });
        station::TStationServicesOptions o;
        o.dataDir = dataDir;
        o.dbDir = station.DbFolder;
        services = std::make_unique<station::TStationServices>(*data, *connection, o);
        services->Start();
        core::SetOnLogLine(previous);
        std::lock_guard lock(noted->mutex);
        EXPECT_EQ(std::count_if(noted->lines.begin(), noted->lines.end(),
                                [](const std::string& l) {
                                    return l.find("Журнал событий станции не открыт") != std::string::npos;
                                }),
                  row.complaints);
    }
    services.reset();
    std::remove((dataDir + "dstream").c_str());
}

// The statements of a single workstation on a local database run without
// the table maintenance around them; another workstation in "Wkst" or the
// network monitors allowed keep it. The services' start decides, over the
// options the data module read.
TEST_F(StationServicesRun, TheTableMaintenanceStopsForASingleWorkstationOnALocalDatabase)
{
    constexpr std::uint32_t kOptEnableNetworkMonitors = 0x24000000;
    const struct {
        const char* name;
        bool workstationListed, monitors, needed;
    } rows[] = {
        {"alone", false, false, false},
        {"another workstation listed", true, false, true},
        {"network monitors allowed", false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        timers.reset();
        services.reset();
        connection->Exec("DELETE FROM \"Wkst\"");
        if (row.workstationListed)
            connection->Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\") VALUES (1, 'POS1')");
        core::SetProgOpt(kOptEnableNetworkMonitors, row.monitors);
        data::SetTableSyncEnabled(!row.needed);
        station::TStationServicesOptions o;
        o.dataDir = station.StationFolder + "data/";
        o.dbDir = station.DbFolder;
        services = std::make_unique<station::TStationServices>(*data, *connection, o);
        services->Start();
        EXPECT_EQ(data::TableSyncEnabled(), row.needed);
    }
    core::SetProgOpt(kOptEnableNetworkMonitors, false);
    data::SetTableSyncEnabled(true);
}

// The program's information record names the user's mode and whether the
// program is the session's shell: the started services' event log asks the
// station for both, as they stand when it asks.
TEST_F(StationServicesRun, TheEventLogHearsTheAdministratorModeAndTheShell)
{
    data::IStationData* station = services->EventLog().Services().stationData;
    ASSERT_NE(station, nullptr);
    const bool shellBefore = core::RunsAsShell();
    const struct {
        bool admin, shell;
    } rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.admin) + "/" + std::to_string(row.shell));
        data->Forecourt().site.adminMode = row.admin;
        core::SetRunsAsShell(row.shell);
        EXPECT_EQ(station->AdministratorMode(), row.admin);
        EXPECT_EQ(station->RunsAsShell(), row.shell);
    }
    core::SetRunsAsShell(shellBefore);
    data->Forecourt().site.adminMode = false;
}

// The poller's pauses (a line exchange, the gap between requests) let the
// workstation's main thread follow the pumps, as it does while a real
// poller thread waits on its line: so the main thread also sees a start the
// poller has taken from the slot and not yet answered.
class TMainThreadInPauses final : public FakePacing {
public:
    explicit TMainThreadInPauses(std::function<void()> mainThread) : mainThread_(std::move(mainThread)) {}
    void Sleep(std::uint32_t ms) override
    {
        FakePacing::Sleep(ms);
        if (inside_)
            return;
        inside_ = true;
        mainThread_();
        inside_ = false;
    }

private:
    std::function<void()> mainThread_;
    bool inside_ = false;
};

// Every kind of start through the demo pump and its poller is booked as a
// start: the order, the start and the output records, never a pump error
// or a failed start, and the start's follow-ups run.
TEST_F(StationServicesRun, StartsAnsweredByThePollerAreBookedAsStarts)
{
    pumps::TForecourt& fc = data->Forecourt();
    devices::TEcr* ecr = services->Ecr();
    ASSERT_TRUE(ecr);
    data::TRudEventLog* log = &services->EventLog();
    pumps::TPump* pump = fc.fuelingPoints.Items().front()->EnabledPumps().front();
    bool sawStartInFlight = false;
    TMainThreadInPauses interleaved([&] {
        pumps::PumpStatus status;
        pump->Controller()->GetStatus(status);
        if (pump->StartStage == 6 && (status.flags & pumps::kSfStartPending) && !pump->Controller()->HasRequest())
            sawStartInFlight = true;
        data->PollPumps();
    });

    struct Row {
        const char* name;
        bool prepaid;
        bool byMoney;
        double quantity;  // litres, or money when byMoney
        double discountPerLitre;
    } rows[] = {
        {"prepaid litres", true, false, 2.5, 0},
        {"prepaid money", true, true, 100, 0},
        {"post-paid", false, false, 2, 0},
        {"prepaid with a discount", true, false, 2, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < 50 && (pump->HasJob() || pump->GetCtlState() != pumps::psIdle); ++i)
            Turn();
        ASSERT_EQ(pump->GetCtlState(), pumps::psIdle);
        const std::size_t rowsBefore = connection->Query("SELECT \"PumpNo\" FROM \"output\"").Rows.size();
        pumps::TJobOrder order;
        order.prepaid = r.prepaid;
        order.receiptMode = 1;
        if (r.byMoney) {
            order.moneyDose = true;
            order.moneyAmount = r.quantity;
            order.dose = pump->AmountToDose(fc.site.roundingType, rtl::Currency::FromDouble(r.quantity));
        } else {
            order.dose = static_cast<std::int32_t>(std::llround(r.quantity * 1000));
        }
        if (r.discountPerLitre != 0) {
            order.discounts = terminals::NewDiscountList(nullptr);
            order.discounts->AddNew(1, pumps::kDiscountClassDiscountCard, r.discountPerLitre, nullptr);
        }
        sawStartInFlight = false;
        ASSERT_TRUE(pump->StartByTerminal(order)) << boxes.Texts();
        const std::int64_t jobId = pump->Job.JobId;
        bool started = false, paid = false;
        int turns = 0;
        for (; turns < 3000 && (pump->HasJob() || pump->GetCtlState() != pumps::psIdle); ++turns) {
            Turn();
            started |= pump->StartTime != 0 && pump->OutputPending;
            if (!r.prepaid && !paid && pump->GetCtlState() == pumps::psOutputComplete) {
                pump->PayPostpaidOutput(0, 0, pump->GetJobOutputAmount(), "");
                paid = true;
            }
            if (turns % 20 == 0)
                dispatcher.WaitUntil([&] { return ecr->IsIdle(); }, 20000);
        }
        EXPECT_LT(turns, 3000) << "the fuelling ran to its end\n" << boxes.Texts();
        EXPECT_TRUE(sawStartInFlight) << "the main thread looked while the poller served the start";
        EXPECT_TRUE(started) << "the start's follow-ups ran: start time and pending output";
        EXPECT_EQ(r.prepaid, !paid);

        std::vector<int> types;
        auto records = log->Enumeration();
        ASSERT_TRUE(records);
        while (auto rec = records->Next()) {
            const auto t = static_cast<data::RecordType>(rec->RecType());
            if (rec->EventGroupID() == jobId &&
                (t == data::RecordType::StartPumpJob || t == data::RecordType::PumpStart ||
                 t == data::RecordType::PumpError || t == data::RecordType::ApplicationException ||
                 t == data::RecordType::Output))
                types.push_back(rec->RecType());
        }
        EXPECT_EQ(types, (std::vector<int>{77, 4, 1}));
        EXPECT_EQ(connection->Query("SELECT \"PumpNo\" FROM \"output\"").Rows.size(), rowsBefore + 1)
            << "one output row";
    }
}

// What the card workers ask of the running workstation: the drivers' product
// list is the forecourt's products (through the host table, as a driver
// reads it), error boxes only while someone attends the workstation, and the
// operator's administrator mode as it is switched.
TEST_F(StationServicesRun, TheCardWorkersSeeTheWorkstationsProductsModesAndAdministrator)
{
    std::vector<std::int32_t> products;
    for (const pumps::TProductState* product : data->Forecourt().products.Items())
        products.push_back(product->Code32());
    ASSERT_FALSE(products.empty()) << "the demo station sells fuel";

    terminals::ICardHostServices& host = terminals::CardHostServices();
    EXPECT_EQ(host.ProductCodes(), products);
    EXPECT_EQ(terminals::ProductCodeList(), products) << "the card manager's start filled the drivers' table";
    const NrHostCallbacks* callbacks = station::GetRudTermInterface()->callbacks;
    void* items = nullptr;
    std::int32_t count = -1;
    ASSERT_EQ(callbacks->GetProductList(0, &items, &count), 0);
    ASSERT_EQ(count, static_cast<std::int32_t>(products.size()));
    const auto* codes = static_cast<const std::int32_t*>(items);
    EXPECT_EQ(std::vector<std::int32_t>(codes, codes + count), products);

    struct TCase {
        std::uint8_t mode;
        bool automatic;
        bool attended;
    };
    const std::uint8_t before = station::GetAppMode();
    for (const TCase& c : {TCase{station::kAppModeClassic, false, true}, TCase{station::kAppModeClassic, true, false},
                           TCase{station::kAppModePaymentTerminal, false, false}, TCase{station::kAppModeCardTerminal, false, false},
                           TCase{station::kAppModeManager, false, true}}) {
        station::SetAppMode(c.mode);
        station::SetAutomaticMode(c.automatic);
        EXPECT_EQ(host.IsAttendedMode(), c.attended) << "mode " << int(c.mode) << " automatic " << c.automatic;
    }
    station::SetAutomaticMode(false);
    station::SetAppMode(before);

    EXPECT_FALSE(host.IsAdministratorMode()) << "the start chose operator mode";
    services->SetAdminMode(true);
    EXPECT_TRUE(host.IsAdministratorMode());
    services->SetAdminMode(false);
    EXPECT_FALSE(host.IsAdministratorMode());
}

// The administrator mode the start chose is what the card workers see first.
class StationServicesAdministrator : public station::testing::ServicesFixture {
protected:
    void Options(station::TStationServicesOptions& o) override { o.adminMode = true; }
};

TEST_F(StationServicesAdministrator, TheCardWorkersSeeTheStartsAdministratorMode)
{
    EXPECT_TRUE(terminals::CardHostServices().IsAdministratorMode());
}

// The bonus requests of the card drivers on the running workstation: the
// charge record names the tank of the product only when one tank alone
// holds it (a second tank of АИ-95 here), and points are charged at once
// while the pumps keep their link on a classic workplace.
class StationServicesTwoTanks : public station::testing::ServicesFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("INSERT INTO \"tanks\" (\"TankNo\", \"ProductCode\", \"LmChannelNo\", \"TankType\", "
               "\"CollectGradData\", \"DisableManualInput\", \"DefaultWaterLevel\", \"DeadRemainder\") "
               "VALUES (7, 95, 0, 0, 0, 0, 0, 0)");
        c.Exec("INSERT INTO \"tankstat\" (\"TankNo\", \"InitialLevel\", \"InitialRemainder\", "
               "\"InitialBookRemainder\", \"Incoming\", \"Outcoming\", \"Realization\", \"Density\", "
               "\"ReserveRemainder\", \"FuelClass\") VALUES (7, 0, 0, 0, 0, 0, 0, 0.755, 0, 0)");
    }
};

TEST_F(StationServicesTwoTanks, BonusRequestsSeeTheStationsTanksAndPumps)
{
    station::TCardRequestContext& context = station::CardRequests().Context();
    ASSERT_TRUE(context.tankOfProduct);
    ASSERT_TRUE(context.pumpWaitsForCard);
    const struct {
        const char* name;
        std::int32_t product;
        std::int32_t tank;
    } cases[] = {
        {"АИ-92 in tank 1 alone", 92, 1},
        {"ДТ in tank 3 alone", 50, 3},
        {"АИ-95 in tanks 2 and 7", 95, -1},
        {"a product no tank holds", 77, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(context.tankOfProduct(c.product), c.tank) << c.name;
    for (const pumps::TFuelingPoint* point : data->Forecourt().fuelingPoints.Items())
        EXPECT_FALSE(context.pumpWaitsForCard(point->ID())) << "point " << point->ID() << " keeps its link";
    EXPECT_FALSE(context.pumpWaitsForCard(999)) << "no such point";
    EXPECT_FALSE(context.cardTerminalWorkplace);

    services->ShutdownCards();
    EXPECT_FALSE(context.tankOfProduct) << "the stopped cards leave nothing behind";
    EXPECT_FALSE(context.pumpWaitsForCard);
}

// The register a workstation's "Devices" row names; no row or kind 0 is
// none.
TEST(StationServicesSettings, RegisterFromTheDevicesRow)
{
    const auto st = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("ecr_settings"));
    db::TSqliteDeskConnection connection(st.DbPath);
    station::TData data(connection);
    station::TStationLogView view(data);
    connection.Exec("INSERT INTO \"Devices\" (\"WSID\", \"EcrType\", \"EcrPort\", \"EcrChannel\", \"EcrParams\") "
                    "VALUES (2, 0, 0, 0, NULL), (3, 7, 4, 2, 'baud=9600'), (4, 300, 1, 1, 'x')");
    struct Case {
        const char* name;
        std::int32_t wsId;
        int kind;
        const char* params;
        std::int32_t port, channel;
    } cases[] = {
        {"demo register of the main workstation", 0, 1, "", 0, 0},
        {"kind 0 is no register", 2, 0, "", 0, 0},
        {"a serial register", 3, 7, "baud=9600", 4, 2},
        {"an unknown kind is no register", 4, 0, "x", 1, 1},
        {"no row, no register", 9, 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const station::TEcrSettings s = station::ReadEcrSettings(view, c.wsId);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.params, c.params);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.channel, c.channel);
    }
}

}  // namespace
