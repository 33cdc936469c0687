// Front device start and stop on a station database in a test folder with
// the price displays and the price sign on simulated lines: the order of
// the steps, failing devices reported while the start goes on, the modes
// and workstations, and the stop's waits.
#include "devices/station/front/front_devices.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/channels/com_port.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "devices/station/prices/price_line_simulator.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/com_table.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/tests/scoped_dispatcher.h"

namespace devices {
namespace {

using Strings = std::vector<std::string>;

// Numbers as the database holds them. The fixture gives the first three a simulated line, while 56
// gets no device path, so the display on it cannot be opened.
constexpr int kComOwn = 53;
constexpr int kComTkc = 54;
constexpr int kComSign = 55;
constexpr int kComMissing = 56;

// Records each switching in order and otherwise reports an idle controller. It holds a reference
// to the fixture's vector, so a driver must be gone before the fixture's members are; the stop in
// the fixture's destructor sees to that.
class NullCcdDriver : public ICcdDriver {
public:
    explicit NullCcdDriver(std::vector<std::pair<std::int32_t, bool>>& switches) : switches_(switches) {}
    void Init(std::int32_t) override {}
    void Poll() override {}
    bool HasPendingWork() override { return false; }
    std::uint8_t State(std::int32_t) override { return kCcdOff; }
    void SetChannel(std::int32_t output, bool on) override { switches_.push_back({output, on}); }
    std::string Error(std::int32_t) override { return {}; }
    std::uint8_t InletStatus(std::int32_t) override { return 0; }

private:
    std::vector<std::pair<std::int32_t, bool>>& switches_;
};

class RecordingCards : public ICardPriceManager {
public:
    void Init() override { ++inits; }
    void SetProductPrices(std::int32_t, const std::vector<TCardPriceEntry>&) override {}
    void SetProductPricesAll(const std::vector<TCardPriceEntry>&) override {}
    int inits = 0;
};

// Builds a station in which some devices work and others must fail, and collects what the start
// announces, shows and records. The devices live in the global FrontDevices(), outside the
// fixture, so what a test starts or changes there has to be undone in the destructor.
class StationStart : public ::testing::Test {
protected:
    StationStart()
        : folder_(os::testing::FreshTestFolder("front_devices")),
          table_("front_devices_com", kComOwn, own.SlavePath())
    {
        // Device paths are registered under the port number plus one: 54 goes in as 55, and 55 as
        // 56. Without the step, the sign's path under 55 would be taken for port 54.
        os::SetComPortDevicePath(kComTkc + 1, tkc.SlavePath());
        os::SetComPortDevicePath(kComSign + 1, sign.SlavePath());
        db_ = std::make_unique<db::TSqliteDeskConnection>(data::stationdb::StationDbPath(folder_), true);
        data::stationdb::CreateStationSchema(*db_);
        db_->Exec("update afscfg set CCDType = 1, CCDPort = 5, CCDChannel = 4, CCDLightSwitchChannel = 12, "
                  "TECSType = 0");
        db_->Exec("insert into Devices (WSID, SbcrPort, BillAcceptorType, StellaPort, StellaChannel, StellaParams, "
                  "StellaParams2, QrDispType) values (0, 2, 0, ?, 0, 'a1:3;t1:2;', 'f1:95', 0)",
                  {rtl::Variant(kComSign)});
        // The rows cover a display of own modules, a ТКЦ2 without clock frames and with a 1000 ms
        // answer time, and a display whose port is missing.
        db_->Exec("insert into PriceDisplays (PriceDispAddr, ComPort, ComChannel, Params) values (1, ?, 0, 'n1:1'), "
                  "(2, ?, 0, 'ТКЦ2;ndt;rt:1000'), (3, ?, 0, '')",
                  {rtl::Variant(kComOwn), rtl::Variant(kComTkc), rtl::Variant(kComMissing)});
        db_->Exec("insert into RestartDeviceChannels (DriverType, ComNumber, ChannelNumber, AddParams, OutletNumber, "
                  "DisplayName, PowerOffDuration) values (1, 5, 4, '', 3, 'Терминал', 0)");

        previousFactory_ = SetCcdDriverFactory([this](std::int32_t, core::TComPort&, const std::string&, std::int32_t) {
            return std::make_unique<NullCcdDriver>(switches);
        });
        FrontDevices().stellaTiming.paceMs = 0;

        context.db = db_.get();
        context.activity = [this](const std::string& text) {
            if (!text.empty()) activities.push_back(text);
        };
        context.showError = [this](const std::string& text, const std::string& caption) {
            shown.push_back(caption + ": " + text);
        };
        context.exceptionRecord = [this](const std::string& text) { records.push_back(text); };
        context.products = [] {
            return std::vector<TProductPrice>{{95, "АИ-95", rtl::Currency::FromRaw(499900)}};
        };
        context.syncPumpPrices = [] {
            PriceDisplayItem item;
            item.state = 2;
            item.price = 49.99;
            FrontDevices().priceDisplays.Update({item}, 0, nullptr);
        };
        // The 0 among the tank channels must not reach the controller; the start test expects just
        // 7 and 8 from this list.
        context.tankChannels = [] { return std::vector<std::int32_t>{7, 0, 8}; };
        context.cards = &cards;
        context.startBarcodeReader = [] { throw rtl::Exception("порт занят"); };
        context.startLevelMeters = [] {};
        context.startFiscalRegister = [] {};
        context.startBillAcceptor = [] {};
        context.stopBillAcceptor = [](IStopWaitForm&) {};
        context.stopBarcodeReader = [](IStopWaitForm&) {};
        context.stopLevelMeters = [](IStopWaitForm&) {};
        context.stopTankAutomation = [](IStopWaitForm&) {};
        context.stopFiscalRegister = [](IStopWaitForm&) {};
    }
    ~StationStart() override
    {
        // Stops first, while the context's callbacks and the recording vectors still exist. A test
        // may have stopped the devices already, so this stop must also work on an empty set.
        StopFrontDevices(context, nullptr);
        SetCcdDriverFactory(previousFactory_);
        FrontDevices().stellaTiming = TStellaTiming{};
    }

    // The lines are declared before table_ because its initialiser asks own for a path, and
    // members are initialised in declaration order. Destruction runs in reverse, so the table goes
    // before the lines it names.
    TPriceLineSimulator own;
    TPriceLineSimulator tkc;
    TPriceLineSimulator sign;
    std::string folder_;
    os::testing::ComTable table_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    CcdDriverFactory previousFactory_;
    std::vector<std::pair<std::int32_t, bool>> switches;
    RecordingCards cards;
    TFrontDeviceContext context;
    Strings activities;
    Strings shown;
    Strings records;
};

// Polls every 5 ms for up to 1000 rounds, about five seconds, and returns whatever has come by
// then. A shortfall is not reported here, so callers must check the size or the contents.
std::vector<TPriceLineSimulator::Frame> FramesAtLeast(TPriceLineSimulator& line, std::size_t count)
{
    for (int i = 0; i < 1000 && line.Frames().size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return line.Frames();
}

TEST_F(StationStart, MainComputerStartsInOrderAndGoesOnPastFailures)
{
    StartFrontDevices(context);
    EXPECT_EQ(FrontDeviceTrace(), (Strings{"barcode reader", "barcode reader failed", "level meters",
                                           "fiscal register", "card readers", "channel controllers",
                                           "restart channels", "price displays", "price sign", "QR display"}));
    EXPECT_EQ(activities, (Strings{"Инициализация считывателя штрих-кода...", "Инициализация уровнемеров...",
                                   "Инициализация кассового аппарата...", "Инициализация картридеров...",
                                   "Инициализация каналов перезапуска внешних устройств...",
                                   "Инициализация дисплеев цен...", "Инициализации Стеллы..."}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Ошибка: Ошибка инициализации считывателя штрих-кода: порт занят");
    // A prefix check: rfind from position 0 can match only at the start, so the tail with the
    // cause may vary.
    EXPECT_EQ(shown[1].rfind("Ошибка: Не удалось открыть ком-порт дисплея цен: ", 0), 0u) << shown[1];
    EXPECT_EQ(records, (Strings{"Ошибка инициализации считывателя штрих-кода: порт занят"}));
    EXPECT_EQ(cards.inits, 1);

    TFrontDevices& f = FrontDevices();
    ASSERT_EQ(f.priceDisplays.Count(), 3u);
    EXPECT_TRUE(f.priceDisplays.Active());
    EXPECT_FALSE(f.priceDisplays.At(2).IsActive());
    // The first price push reached both working displays and the sign.
    // The modules' 50 ms answer time may be retried on a loaded machine:
    // look for the first position's frame wherever it came.
    const auto ownFrames = FramesAtLeast(own, 6);
    // Six frames are the clock plus one for each of the five positions. The price 49.99 goes out
    // as 49-99 to module 1.
    bool firstPosition = false;
    for (const auto& frame : ownFrames)
        if (frame.command == 1 && frame.data == std::vector<std::uint8_t>{1, '4', '9', '-', '9', '9', 0})
            firstPosition = true;
    EXPECT_TRUE(firstPosition);
    const auto tkcFrames = FramesAtLeast(tkc, 1);
    // Exactly one: ndt drops the clock frame and only one item has a price, while the long answer
    // time keeps a slow machine from causing repeats.
    ASSERT_EQ(tkcFrames.size(), 1u);
    EXPECT_EQ(tkcFrames[0].data[3], '4');
    const auto signFrames = FramesAtLeast(sign, 2);
    ASSERT_EQ(signFrames.size(), 2u);
    EXPECT_EQ(signFrames[0].data, (std::vector<std::uint8_t>{0, '4', '9', '.', '9', '9'}));

    // One controller for port 5 serves the forecourt and the restart channel.
    ASSERT_EQ(f.controllers.size(), 1u);
    EXPECT_EQ(f.forecourtController, f.controllers.at(5));
    // Gathered from three sources: 3 is the restart outlet, 7 and 8 are the tank channels without
    // the 0, and 12 is the light switch.
    EXPECT_EQ(f.forecourtController->Channels(), (std::vector<std::int32_t>{3, 7, 8, 12}));
    EXPECT_EQ(f.lightSwitchChannel, 12);
    ASSERT_EQ(f.restartChannels.size(), 1u);
    f.restartChannels[0]->RunRestart(true);
    EXPECT_EQ(switches, (std::vector<std::pair<std::int32_t, bool>>{{3, true}, {3, false}}));
    EXPECT_EQ(f.qrDisplay, nullptr);

    StopFrontDevices(context, nullptr);
    const Strings trace = FrontDeviceTrace();
    // Guards the iterator arithmetic below: with fewer than ten entries, end() - 10 would lie
    // before the beginning.
    ASSERT_GE(trace.size(), 10u);
    EXPECT_EQ(Strings(trace.end() - 10, trace.end()),
              (Strings{"stop customer display", "stop bill acceptor", "stop price sign", "stop channel controllers",
                       "stop barcode reader", "stop level meters", "stop tank automation", "stop fiscal register",
                       "stop price displays", "stop QR display"}));
    EXPECT_EQ(f.stella, nullptr);
    EXPECT_TRUE(f.controllers.empty());
    EXPECT_EQ(f.priceDisplays.Count(), 0u);
}

// Runs two other set-ups on the same database and compares what they start. Unlike the main
// computer in the test above, neither may have price displays, a sign or an entry in controllers.
TEST_F(StationStart, ModesAndWorkstationsStartTheirOwnSet)
{
    struct Case {
        const char* name;
        bool main;
        std::int32_t mode;
        Strings trace;
    };
    const Case cases[] = {
        {"card-operations terminal", true, 4, {"fiscal register", "card readers", "QR display"}},
        {"workstation",
         false,
         0,
         {"barcode reader", "barcode reader failed", "level meters", "fiscal register", "card readers",
          "channel controllers", "QR display"}},
    };
    db_->Exec("insert into Devices (WSID, SbcrPort) values (2, 1)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.mainComputer = c.main;
        context.wsid = 2;
        context.appMode = c.mode;
        StartFrontDevices(context);
        EXPECT_EQ(FrontDeviceTrace(), c.trace);
        TFrontDevices& f = FrontDevices();
        EXPECT_EQ(f.priceDisplays.Count(), 0u);
        EXPECT_EQ(f.stella, nullptr);
        EXPECT_TRUE(f.controllers.empty());
        // A workstation must reach the forecourt through a TCCDRemote, the terminal must not. A
        // null controller satisfies the terminal's case, since dynamic_cast of null gives null.
        EXPECT_EQ(dynamic_cast<TCCDRemote*>(f.forecourtController.get()) != nullptr, !c.main);
        // Stopping in each round empties the global set, so the next case does not inherit devices
        // from this one.
        StopFrontDevices(context, nullptr);
    }
}

// LogEcrMessage writes to the record only; ReportDeviceInitError writes to the record and the
// screen, with the exception's text after a colon.
TEST(FrontDeviceErrors, RegisterMessagesAndInitErrorsReachTheEventLog)
{
    TFrontDeviceContext context;
    Strings records;
    Strings shown;
    context.exceptionRecord = [&records](const std::string& text) { records.push_back(text); };
    context.showError = [&shown](const std::string& text, const std::string& caption) {
        shown.push_back(caption + ": " + text);
    };
    LogEcrMessage(context, "ККМ не отвечает");
    ReportDeviceInitError(context, "Не удалось проинициализировать картридеры", rtl::Exception("нет драйверов"));
    // From here the recorder itself throws. Neither function may let that out, and the error must
    // still be shown: records stays at two entries while shown gains "y: z".
    context.exceptionRecord = [](const std::string&) { throw rtl::Exception("журнал недоступен"); };
    EXPECT_NO_THROW(LogEcrMessage(context, "x"));
    EXPECT_NO_THROW(ReportDeviceInitError(context, "y", rtl::Exception("z")));
    EXPECT_EQ(records, (Strings{"ККМ не отвечает", "Не удалось проинициализировать картридеры: нет драйверов"}));
    EXPECT_EQ(shown, (Strings{"Ошибка: Не удалось проинициализировать картридеры: нет драйверов", "Ошибка: y: z"}));
}

// A device thread that never ends until the test lets it.
class HangingThread {
public:
    explicit HangingThread(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
    ~HangingThread() { --alive_; }
    void RequestStop() { asked = true; }
    // Returns at once instead of waiting, so only the test's clock moves time on.
    bool WaitFor(std::int32_t) { return false; }
    bool asked = false;

private:
    std::atomic<int>& alive_;
};

class RecordingForm : public IStopWaitForm {
public:
    void SetMessageText(const std::string& text) override { texts.push_back(text); }
    void ProcessMessages() override { ++processed; }
    Strings texts;
    int processed = 0;
};

TEST(DeviceThreadStop, HangingThreadIsNotedOnceAndLetGoUnfreed)
{
    std::atomic<int> alive{0};
    auto thread = std::make_unique<HangingThread>(alive);
    HangingThread* raw = thread.get();
    RecordingForm form;
    std::int64_t now = 0;
    // The first two looks set the note limit at 35000 and the give-up limit at 70000. The fourth
    // round reads 45000 and notes; after that a round takes one look, and the ninth reads 75000
    // and gives up.
    auto clock = [&now] { return now += 5000; };  // 5 s a look
    EXPECT_FALSE(WaitAndFreeDeviceThread(thread, "стелы", form, clock));
    EXPECT_EQ(thread, nullptr);
    EXPECT_EQ(alive.load(), 1);  // let go, not freed
    EXPECT_TRUE(raw->asked);
    EXPECT_EQ(form.texts, (Strings{"Ожидание завершения обработчика стелы"}));
    EXPECT_GT(form.processed, 0);
    // The release left raw as the only way to the object, so the test frees it once the checks are
    // done.
    delete raw;
}

// The price sign's thread waits in the main thread's queue for its event
// while the stop waits for the thread: the plain wait form serves the queue.
TEST(DeviceThreadStop, ASignWaitingForTheMainThreadEnds)
{
    rtl::testing::ScopedDispatcher dispatcher;
    TPriceLineSimulator line;
    os::testing::ComTable table("stop_sign", kComSign, line.SlavePath());
    // Only counts its calls; the blocking lies in the sign's thread, which waits until the main
    // thread's queue has run the call.
    class BlockingPanel : public IStellaPanel {
    public:
        void UnitProgress(const TStellaUnit&, const std::string&, std::int32_t) override { ++calls; }
        void QueryProgress(const TStellaUnit&, const std::string&, const TStellaQueryEntry&, std::int32_t) override {}
        void RequestFinished() override { ++calls; }
        std::atomic<int> calls{0};
    } panel;
    TStellaTiming timing;
    timing.paceMs = 0;
    auto sign = std::make_unique<TStellaThread>(std::make_unique<core::TComPort>(), "a1:3;t1:2;f1:95", "", timing);
    sign->SetPanel(&panel);
    sign->OpenPort(kComSign);
    auto request = std::make_unique<TStellaRequest>();
    request->kind = 4;
    request->codes = {95};
    request->prices = {rtl::Currency::FromRaw(450000)};
    sign->PostRequest(std::move(request));
    // The thread announces its first unit and waits for the main thread.
    for (int i = 0; i < 400 && dispatcher->WaitingCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Without an event waiting in the queue, the stop below would not cover the case it is meant
    // for, so the test ends here if none came within 400 rounds of 5 ms.
    ASSERT_EQ(dispatcher->WaitingCount(), 1u);
    IStopWaitForm plain;
    EXPECT_TRUE(WaitAndFreeDeviceThread(sign, "стелы", plain));
    EXPECT_EQ(sign, nullptr);
    // At least one call proves that the queued event ran during the stop, since nothing before it
    // served the queue.
    EXPECT_GE(panel.calls.load(), 1);
}

}  // namespace
}  // namespace devices
