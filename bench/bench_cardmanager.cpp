// Card transaction manager: its start on a month of a busy station's event
// files (1,000,000 records: pump starts and outputs of card fuellings)
// replayed into the per-card debit control, beside reading the same file
// with the bare event reader (the floor); and its shutdown with one driver
// hanging in a transaction, beside the finiTermsTimeout it is bounded by.
//
//   bench_cardmanager [records]   (default 1000000)
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "bench/bench_scratch.h"
#include "bench/bench_timing.h"
#include "core/base/system/buffered_stream.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_file_header.h"
#include "data/events/pump_records.h"
#include "data/events/rud_event_log.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/os/file_stream.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/cards/card_reader_manager.h"

namespace {

// The month ends now, so the cards of its last minutes are still held.
const double kFirstDay = rtl::Now().Value() - 30.0;
// The 5 added here has to agree with fuelPaymentID in Terminal and with the Count(5) asked of the
// debit control.
constexpr std::int32_t kFuelPayment = 0x50000001 + 5;

// The station's log writing into one buffer, with a clock of its own.
class BufferLog final : public data::TRudEventLog {
public:
    BufferLog() : TRudEventLog(Settings()) {}
    // Static because the constructor calls it to build the base class, before this object's own
    // members exist.
    static data::TRudEventLogSettings Settings()
    {
        data::TRudEventLogSettings s;
        s.isMainComputer = false;
        s.dataDir = "/nonexistent/";
        s.dbDir = "/nonexistent/db/";
        return s;
    }
    // Collects the records back to back in memory; WriteEventFile writes them out and empties the
    // buffer.
    void StoreDataRec(const void* record, std::size_t size) override
    {
        bytes.append(static_cast<const char*>(record), size);
    }
    // Answers with the simulated time, which the writer moves forward before each pair of records.
    rtl::TDateTime NowDT() override { return rtl::TDateTime(now); }
    std::string bytes;
    double now = kFirstDay;
};

struct Pump final : data::IEventPump {
    std::uint8_t Number() const override { return 1; }
    data::IEventTank* Tank() override { return nullptr; }
    std::uint8_t ProductCode() const override { return 2; }
    std::int32_t FpID() const override { return 1; }
    std::int64_t GetJobId() override { return 1; }
    bool IsStartRequested() override { return false; }
    std::int64_t GetCounterMl() override { return 0; }
    bool GetPendingCounter(std::int64_t&) override { return false; }
    std::int64_t GetInitialCounter() override { return 0; }
    std::int64_t GetThirdCounter() override { return 0; }
    bool GetIsEnabled() override { return true; }
    data::TPumpFigures Figures() override { return {}; }
};

// Half the records start a fuelling, half end it; 20,000 cards over 30 days.
void WriteEventFile(const std::string& path, int records)
{
    BufferLog log;
    Pump pump;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The header goes in front of the records, because the reader takes the stream version from it
    // before walking them.
    const std::string header = data::NewEventFileHeader(data::kEventsFileResetCount, -1, rtl::TDateTime(kFirstDay)).ToBytes();
    std::fwrite(header.data(), 1, header.size(), f);
    // Each turn writes a start and its output, so 1,000,000 records make 500,000 fuellings; an odd
    // count is rounded up by one record.
    for (int i = 0; i < records; i += 2) {
        log.now = kFirstDay + 30.0 * i / records;
        // Cards come round again after 20,000 fuellings, so the default run uses each one 25
        // times; i = 40,000 is back at 7000100000.
        const std::string card = "7000" + std::to_string(100000 + (i / 2) % 20000);
        data::TPumpStartRec start;
        start.quantity = 40000;
        start.paymentType = kFuelPayment;
        start.cn = card;
        log.LogPumpStart(pump, start);
        data::TOutputRec out;
        // Stays between 35000 and 39998, below the 40000 of the start record.
        out.quantity = 35000 + i % 5000;
        out.paymentType = kFuelPayment;
        out.cn = card;
        log.LogOutput(pump, out, nullptr);
        // Writes out about a megabyte at a time, so the buffer stays small however many records
        // are asked for; the rest follows after the loop.
        if (log.bytes.size() > (1 << 20)) {
            std::fwrite(log.bytes.data(), 1, log.bytes.size(), f);
            log.bytes.clear();
        }
    }
    std::fwrite(log.bytes.data(), 1, log.bytes.size(), f);
    std::fclose(f);
}

// The extra arguments go between the path and the open mode, which is how the buffered stream
// receives its block size.
template <class Stream, class... Args>
std::int64_t ReadBare(const std::string& path, Args... args)
{
    Stream file(path, args..., os::fmOpenRead | os::fmShareDenyNone);
    data::TEventFileHeader header;
    data::ReadEventStreamHeader(file, header, true);
    // The header has been read by now, so size minus position is the length of the records alone.
    data::TSimpleEventStreamEnumeration walk(&file, false, file.Size() - file.Position(), header.streamVersion);
    std::int64_t n = 0;
    while (walk.Next()) ++n;
    return n;
}

// A built-in driver whose debit hangs until released.
std::mutex gLock;
// Serves both directions: the driver announces that it has entered the debit, and main announces
// the release.
std::condition_variable gChanged;
// Both flags are read and written under gLock.
bool gHanging = false, gRelease = false;

int32_t Info(int32_t, NrCardDriverInfo* info)
{
    std::snprintf(info->name, sizeof info->name, "bench");
    info->version = 0x0130;
    return -1;
}
// Reports that the debit has begun, then sleeps until gRelease is set. The wait gives up gLock, so
// main can take it to see gHanging and later to set the release.
int32_t HangingDebit(NrCardInterface*, int32_t, int32_t, int32_t, int32_t, NrCardTranResult*, double*, double*,
                     int32_t)
{
    std::unique_lock lock(gLock);
    gHanging = true;
    gChanged.notify_all();
    gChanged.wait(lock, [] { return gRelease; });
    return 0;
}
// Fills in the debit entry alone, the one call the shutdown test makes.
int32_t InitTerm(int32_t, NrCardInterface* t, const char*, char*, int32_t)
{
    t->DebitFuelByQty = HangingDebit;
    return 0;
}

// The name "bench" is the one Info reports; the replay run passes "none", which no built-in driver
// here reports.
terminals::TCardTermDescriptor Terminal(std::int32_t id, const char* driver)
{
    terminals::TCardTermDescriptor d;
    d.termID = id;
    d.userTermName = "T" + std::to_string(id);
    d.termName = driver;
    d.flags = terminals::kTermFuelCard;
    d.fuelPaymentID = 5;
    d.ControlFuelDebits = true;
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    bench::TScratchRun scratch("cardmanager");
    const std::string folder = scratch.Folder() + "/";
    const std::string events = folder + "events";
    const double writeMs = bench::Millis([&] { WriteEventFile(events, records); });
    std::printf("event file: %d records, %.1f MB, written in %.0f ms\n", records,
                std::filesystem::file_size(events) / 1e6, writeMs);

    std::int64_t read = 0;
    const double bareMs = bench::Millis([&] { read = ReadBare<core::TBufFileStream>(events, 1 << 20); });

    rtl::HeadlessDispatcher& dispatcher = scratch.Dispatcher();
    terminals::TCardReaderDriverManager drivers;
    drivers.SetBuiltinDrivers({{Info, nullptr, nullptr, nullptr, nullptr, InitTerm, nullptr}});
    drivers.LoadDrivers(folder + "drivers");
    drivers.SetTerminals({Terminal(1, "none")});
    // The global keeps a bare pointer to a local, so it is switched to the second manager below
    // and cleared before main returns.
    terminals::SetCardDriverManager(&drivers);
    station::TCardManagerStart start;
    start.settings.TermDebitTimeout = 600;
    start.settings.TermMaxTranCount = 5;
    start.dbFolder = folder;
    start.eventFiles = {events};
    std::size_t live = 0;
    // The manager lives inside the lambda, so the time covers its construction, the replay in Init
    // and its destruction; the count is taken before it goes.
    const double startMs = bench::Millis([&] {
        station::TCardReaderManager manager(dispatcher);
        manager.Init(nullptr, start);
        live = manager.DebitControl().Count(5);
    });
    std::printf("%-52s %10s %12s\n", "", "ms", "records/s");
    std::printf("%-52s %10.0f %12.0f\n", "bare event reader, 1 MB blocks (floor)", bareMs, read / bareMs * 1000);
    // Uses the count from the bare reader, so both rows divide the same number of records:
    // 1,000,000 in 500 ms would show 2,000,000 per second.
    std::printf("%-52s %10.0f %12.0f\n", "manager start, replay into the debit control", startMs,
                read / startMs * 1000);
    std::printf("(%lld records read; %zu cards held at the end of the month)\n", static_cast<long long>(read), live);

    // Shutdown with one hung driver.
    terminals::TCardReaderDriverManager hung;
    hung.SetBuiltinDrivers({{Info, nullptr, nullptr, nullptr, nullptr, InitTerm, nullptr}});
    hung.LoadDrivers(folder + "drivers");
    hung.SetTerminals({Terminal(1, "bench"), Terminal(2, "bench")});
    terminals::SetCardDriverManager(&hung);
    // Two limits show whether the shutdown time follows the setting.
    for (const std::int32_t timeoutSec : {1, 2}) {
        {
            // Cleared before each round; a release left over from the first one would let the
            // second debit return at once.
            std::lock_guard lock(gLock);
            gHanging = gRelease = false;
        }
        station::TCardReaderManager manager(dispatcher);
        station::TCardManagerStart s;
        s.dbFolder = folder;
        s.settings.finiTermsTimeout = timeoutSec;
        manager.Init(nullptr, s);
        dispatcher.WaitUntil([&] { return manager.IsTermReady(1) && manager.IsTermReady(2); }, 5000);
        terminals::TOpData op;
        manager.DebitFuel(false, 1, op, 0, 1, kFuelPayment);
        {
            std::unique_lock lock(gLock);
            // Waits until the driver is really inside the debit, so the shutdown is measured
            // against a transaction under way and not one still queued.
            gChanged.wait(lock, [] { return gHanging; });
        }
        // Fetched before Shutdown, because the worker has to be waited for after it.
        station::TCardReaderWrapper* left = manager.FindWrapper(1);
        const double shutdownMs = bench::Millis([&] { manager.Shutdown(); });
        std::printf("%-52s %10.0f   (finiTermsTimeout %d000 ms)\n", "shutdown, one driver hanging", shutdownMs,
                    timeoutSec);
        {
            // The release comes only after the timing, so the driver hangs through the whole
            // measured shutdown.
            std::lock_guard lock(gLock);
            gRelease = true;
        }
        gChanged.notify_all();
        // The worker left behind finishes its transaction before the
        // manager it reports to goes.
        left->WaitExited(5000);
        // Handles what is still queued for the main thread while this round's manager is alive.
        dispatcher.ProcessPending();
    }
    terminals::SetCardDriverManager(nullptr);
    return 0;
}
