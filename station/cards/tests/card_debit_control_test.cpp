// The per-card debit control fed with event records as the station writes
// them, one at a time and replayed from an event file at the manager's
// start; and the card stop list.
#include "station/cards/card_debit_control.h"

#include <gtest/gtest.h>

#include "data/events/event_file_header.h"
#include "platform/db/desk_connection.h"
#include "data/events/tests/event_log_fakes.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_stop_list.h"
#include "station/cards/tests/card_records_test_util.h"

namespace station {
namespace {

namespace t = terminals;

constexpr double kNow = 46000.5;  // a day in 2025
constexpr double kSecond = 1.0 / 86400.0;
constexpr std::int32_t kFuelPayment = 0x50000001 + 5;
const std::string kCard = "7000111122223333";

// The station's log with a clock of the test's; every record it stores
// lands in `records` as its bytes.
class ClockedLog final : public data::TRudEventLog {
public:
    explicit ClockedLog(data::TEventLogServices services) : TRudEventLog(Settings(), services) {}
    static data::TRudEventLogSettings Settings()
    {
        data::TRudEventLogSettings s;
        s.wsid = 2;
        s.isMainComputer = false;
        s.dataDir = "/nonexistent/";
        s.dbDir = "/nonexistent/db/";
        return s;
    }
    rtl::TDateTime NowDT() override { return rtl::TDateTime(now); }
    double now = kNow;
};

// Writes station event records the way the station does.
class EventWriter {
public:
    EventWriter()
    {
        services.linkClient = &client;
        services.forecourt = &forecourt;
        services.stationData = &station;
        forecourt.pumps = {&pump};
        log = std::make_unique<ClockedLog>(services);
    }
    std::string PumpStart(double at, std::int32_t payment, const std::string& card, const std::string& lcn = {},
                          std::uint32_t lctid = 0)
    {
        log->now = at;
        data::TPumpStartRec v;
        v.quantity = 20000;
        v.paymentType = payment;
        v.cn = card;
        v.lcn = lcn;
        v.lctid = lctid;
        log->LogPumpStart(pump, v);
        return client.records.back();
    }
    std::string Output(double at, std::int32_t payment, const std::string& card, std::int32_t ml)
    {
        log->now = at;
        data::TOutputRec v;
        v.quantity = ml;
        v.paymentType = payment;
        v.cn = card;
        log->LogOutput(pump, v, nullptr);
        return client.records.back();
    }
    std::string Info(double at, const std::string& text)
    {
        log->now = at;
        log->LogInfo(text);
        return client.records.back();
    }
    std::string ProgStart(double at)
    {
        log->now = at;
        log->LogProgStart(1, false);
        return client.records.back();
    }

    data::testing::RecordingClient client;
    data::testing::FakePump pump;
    data::testing::FakeForecourt forecourt;
    data::testing::FakeStation station;
    data::TEventLogServices services;
    std::unique_ptr<ClockedLog> log;
};

t::TCardTermDescriptor Controlled(std::int32_t id, bool fuel, bool lnr)
{
    t::TCardTermDescriptor d;
    d.termID = id;
    d.fuelPaymentID = 5;
    d.ControlFuelDebits = fuel;
    d.ControlFuelLnrDebits = lnr;
    return d;
}

class DebitControlTest : public ::testing::Test {
protected:
    void SetUp() override { terms.SetTerminals({Controlled(1, true, true), Controlled(2, false, false)}); }
    TCardTranCounter counter{[this] { return rtl::TDateTime(now); }};
    double now = kNow;
    TCardDebitControl control{counter, [this] { return rtl::TDateTime(now); }};
    t::TCardReaderDriverManager terms;
    EventWriter events;
};

TEST_F(DebitControlTest, RecordsDecideWhenACardMayBeDebitedAgain)
{
    const std::string cancel = "Отмена дебетования карты после заправки по факту (Карта:" + kCard +
                               ";Терминал:1;Оплата:" + std::to_string(kFuelPayment) + ";Отпущено:0)";
    struct Case {
        const char* name;
        std::int32_t timeout, maxCount;
        std::function<std::vector<std::string>(EventWriter&)> records;
        double checkAfterSeconds;
        std::int32_t key;
        std::int32_t expected;
    } cases[] = {
        {"a pump start holds the card", 60, 0, [](EventWriter& w) { return std::vector{w.PumpStart(kNow, kFuelPayment, kCard)}; },
         0, 5, -29},
        {"timeout 1: a start does not register", 1, 0,
         [](EventWriter& w) { return std::vector{w.PumpStart(kNow, kFuelPayment, kCard)}; }, 0, 5, 0},
        {"999 ml dispensed frees the card", 60, 0,
         [](EventWriter& w) {
             return std::vector{w.PumpStart(kNow, kFuelPayment, kCard), w.Output(kNow, kFuelPayment, kCard, 999)};
         },
         0, 5, 0},
        {"1000 ml holds it for the timeout", 60, 0,
         [](EventWriter& w) {
             return std::vector{w.PumpStart(kNow, kFuelPayment, kCard), w.Output(kNow, kFuelPayment, kCard, 1000)};
         },
         30, 5, -29},
        {"and lets it go after", 60, 0,
         [](EventWriter& w) {
             return std::vector{w.PumpStart(kNow, kFuelPayment, kCard), w.Output(kNow, kFuelPayment, kCard, 1000)};
         },
         61, 5, 0},
        {"a program start shortens a day to the timeout", 60, 0,
         [](EventWriter& w) { return std::vector{w.PumpStart(kNow, kFuelPayment, kCard), w.ProgStart(kNow)}; }, 61,
         5, 0},
        {"a cancelled debit frees the card", 60, 0,
         [&](EventWriter& w) { return std::vector{w.PumpStart(kNow, kFuelPayment, kCard), w.Info(kNow, cancel)}; },
         0, 5, 0},
        {"a malformed cancel text is ignored", 60, 0,
         [&](EventWriter& w) {
             return std::vector{w.PumpStart(kNow, kFuelPayment, kCard),
                                w.Info(kNow, cancel.substr(0, cancel.size() - 1))};
         },
         0, 5, -29},
        {"a discount card on its own terminal goes under -1", 60, 0,
         [](EventWriter& w) { return std::vector{w.PumpStart(kNow, 0, "", kCard, 1)}; }, 0, -1, -29},
        {"a terminal that controls nothing", 60, 0,
         [](EventWriter& w) { return std::vector{w.PumpStart(kNow, 0, "", kCard, 2)}; }, 0, -1, 0},
        {"the daily count reached", 0, 1,
         [](EventWriter& w) {
             return std::vector{w.PumpStart(kNow, kFuelPayment, kCard), w.Output(kNow, kFuelPayment, kCard, 5000)};
         },
         0, 5, -31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        now = kNow;
        TCardTranCounter fresh{[this] { return rtl::TDateTime(now); }};
        TCardDebitControl local{fresh, [this] { return rtl::TDateTime(now); }};
        local.Configure(c.timeout, c.maxCount);
        for (const std::string& bytes : c.records(events)) EXPECT_EQ(local.DecodeEvent(bytes.data(), bytes.size(), &terms), "");
        now = kNow + c.checkAfterSeconds * kSecond;
        EXPECT_EQ(local.CheckCardDebit(c.key, kCard), c.expected);
    }
}

TEST_F(DebitControlTest, MalformedRecordsNeverRaise)
{
    control.Configure(60, 0);
    const std::string good = events.PumpStart(kNow, kFuelPayment, kCard);
    struct Case {
        const char* name;
        std::string bytes;
        bool error;
    } cases[] = {
        {"nothing", "", false},
        {"shorter than the header", std::string(5, '\x04'), true},
        {"a start cut short", good.substr(0, good.size() / 2), true},
        {"a start with a damaged length", testing::Patched(good, 0, std::string(4, '\xff')), true},
        {"another record type", std::string(40, '\x07'), false},
    };
    for (const auto& c : cases) {
        const std::string error = control.DecodeEvent(c.bytes.data(), c.bytes.size(), &terms);
        EXPECT_EQ(!error.empty(), c.error) << c.name << ": " << error;
        if (!error.empty()) {
            EXPECT_EQ(error.rfind("Ошибка при расшифровке события: ", 0), 0u) << c.name;
        }
    }
    EXPECT_EQ(control.CheckCardDebit(5, kCard), 0);
}

TEST_F(DebitControlTest, ManagerReplaysTheEventFilesAtStart)
{
    const std::string folder = testing::TestFolder("ManagerReplaysTheEventFilesAtStart");
    const double recent = rtl::Now().Value();
    const std::string file = folder + "events";
    {
        std::string bytes = data::NewEventFileHeader(data::kEventsFileResetCount, -1, rtl::TDateTime(recent)).ToBytes();
        bytes += events.PumpStart(recent, kFuelPayment, kCard);
        bytes += events.PumpStart(recent, kFuelPayment, "55");
        bytes += events.Output(recent, kFuelPayment, "55", 10);
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    rtl::HeadlessDispatcher dispatcher;
    t::SetCardDriverManager(&terms);
    {
        TCardReaderManager manager(dispatcher);
        TCardManagerStart start;
        start.settings.TermDebitTimeout = 600;
        start.dbFolder = folder;
        start.eventFiles = {folder + "prevents", file};
        manager.Init(nullptr, start);
        EXPECT_EQ(manager.CheckCardDebit(5, kCard), -29) << "the started fuelling holds its card";
        EXPECT_EQ(manager.CheckCardDebit(5, "55"), 0) << "10 ml dispensed: no fuelling";
        EXPECT_EQ(manager.DebitControl().Count(5), 1u);
        const std::string end = events.Output(recent, kFuelPayment, kCard, 0);
        manager.DecodeEvent(end.data(), end.size());
        EXPECT_EQ(manager.CheckCardDebit(5, kCard), 0) << "fed as the log stores records";
    }
    t::SetCardDriverManager(nullptr);
}

TEST(CardStopList, RefusedWinsAndUidFormMatches)
{
    TNrCardStopList list;
    const std::int32_t uidOf123 = static_cast<std::int32_t>(UidWithCheckByte(123));
    list.Load({{100, true}, {100, false}, {200, true}, {uidOf123, false}, {static_cast<std::int32_t>(UidWithCheckByte(300)), true}});
    struct Case {
        const char* name;
        std::int32_t number;
        int check;
        std::int32_t error;
    } cases[] = {
        {"listed both ways is refused, not seized", 100, 1, -10},
        {"to be seized", 200, 2, -11},
        {"refused through its UID form", 123, 1, -10},
        {"seized through its UID form", 300, 2, -11},
        {"not listed", 400, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.Check(c.number), c.check) << c.name;
        EXPECT_EQ(StopListError(list.Check(c.number)), c.error) << c.name;
    }
    list.Load({});
    EXPECT_EQ(list.Check(100), 0) << "a reload replaces the list";
}

class StopListRows final : public db::IDeskConnection {
public:
    db::TDeskRows Query(const std::string&, const std::vector<rtl::Variant>&) override { return rows; }
    db::TDeskExecResult Exec(const std::string&, const std::vector<rtl::Variant>&) override { return {}; }
    void BeginTransaction() override {}
    void Commit() override {}
    void Rollback() override {}
    int TransactionDepth() const override { return 0; }
    db::TDeskRows rows;
};

TEST(CardStopList, RowsFromTheTable)
{
    StopListRows db;
    db.rows.Rows = {{rtl::Variant(1), rtl::Variant(true)},
                    {rtl::Variant(2), rtl::Variant::Null()},
                    {rtl::Variant::Null(), rtl::Variant(true)},
                    {rtl::Variant(3), rtl::Variant(false)}};
    const auto rows = ReadStopList(db);
    ASSERT_EQ(rows.size(), 3u) << "a row without a number is skipped";
    EXPECT_EQ(rows[0], (TNrCardStopList::Row{1, true}));
    EXPECT_EQ(rows[1], (TNrCardStopList::Row{2, false})) << "null is not seized";
}

TEST(CardManagerSettings, FromTheConfigurationRow)
{
    const TCardManagerSettings defaults = CardManagerSettingsFrom(data::TDataRow{});
    EXPECT_TRUE(defaults.CloseTermTransOnStop);
    EXPECT_EQ(defaults.finiTermsTimeout, 0);
    const TCardManagerSettings set = CardManagerSettingsFrom(data::TDataRow{
        {"TermDebitTimeout", rtl::Variant(60)},
        {"termmaxtrancount", rtl::Variant(3)},
        {"CardTermHangupTimeoutSec", rtl::Variant(90)},
        {"finiTermsTimeout", rtl::Variant(5)},
        {"CloseTermTransOnStop", rtl::Variant(false)},
        {"AskBonusesPaidAmount", rtl::Variant(true)},
    });
    EXPECT_EQ(set.TermDebitTimeout, 60);
    EXPECT_EQ(set.TermMaxTranCount, 3) << "names without regard to case";
    EXPECT_EQ(set.CardTermHangupTimeoutSec, 90);
    EXPECT_EQ(set.finiTermsTimeout, 5);
    EXPECT_FALSE(set.CloseTermTransOnStop);
    EXPECT_TRUE(set.AskBonusesPaidAmount);
}

}  // namespace
}  // namespace station
